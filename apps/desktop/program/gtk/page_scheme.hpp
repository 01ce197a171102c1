#pragma once

// The interface's scheme: corvantile://app/<path> answers with the embedded file the asset rules pick
// (assets.hpp), decompressed, with its MIME type and the content-security policy. The scheme is registered as
// secure (the clipboard needs a secure context); no other host of it exists.

#include "apps/desktop/program/gtk/app_configuration.hpp"

#include <webkit2/webkit2.h>

namespace corvantile::desktop::gtk {

void register_page_scheme(WebKitWebContext* context, AppConfiguration const& configuration);

} // namespace corvantile::desktop::gtk
