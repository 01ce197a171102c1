#pragma once

// The system's file choosers (GtkFileChooserNative: the desktop portal's dialog where there is one), shown
// without a nested main loop: the reply comes from the dialog's response, once.
//
// Thread safety: main thread only.

#include "apps/desktop/program/operations/host_services.hpp"

#include <gtk/gtk.h>

namespace corvantile::desktop::gtk {

void choose_to_open(GtkWindow* parent, host::OpenDialogOptions const& options, host::PickedPathsFn reply);
void choose_to_save(GtkWindow* parent, host::SaveDialogOptions const& options, host::PickedPathsFn reply);

} // namespace corvantile::desktop::gtk
