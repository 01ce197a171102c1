#pragma once

// Handing work to the program's main thread, where every GTK and WebKit call happens.
//
// Thread safety: callable from any thread; never waits for the work.

#include <glib.h>

#include <functional>

namespace corvantile::desktop::gtk {

// Runs `work` on the main loop at its next turn with the given priority (an idle priority runs after pending
// events and redraws).
void run_on_main_thread(std::function<void()> work, int priority = G_PRIORITY_DEFAULT_IDLE);

} // namespace corvantile::desktop::gtk
