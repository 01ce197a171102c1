#pragma once

// The desktop program: one GTK application with its window, the embedded interface and the shell behind it.
//
// START, in this order: the options (a bad one: exit 2; --version prints the version and exits 0 before anything
// else is read or started); the log; GLib's messages into it; the configuration, on a thread of its own with an
// 8 MiB stack; the display; then, in the first instance's first command line: the data
// folder, the window with its view, the log's forwarding to the page as "backend-log", the shell (core, event
// forwarder, browser server, commands), the links of the command line, the page.
// A later start in the same session hands its command line to the first instance and exits 0; there its links
// are applied (start_links.hpp) and the window comes forward.
//
// END: process.exit {code}, a close of the window that the page does not intercept (0), SIGINT or SIGTERM (0),
// or the view's own close (an automation session ending: 0). Commands are unbound, the shell stopped (bounded),
// the view destroyed so that WebKit writes what the page stored, and the process ends without static
// destructors. process.restart ends the same way, leaves the bus name, and starts the program again.
//
// FATAL (a text on standard error and, once the display is open, in a modal error dialog titled "Corvantile
// Downloader cannot start" that waits for the user; then exit status 1): "Failed to run the application: {}" (no
// display: standard error only), "Failed to get app data directory", and a core that cannot start, a read-only data
// folder among them (after the shell's one ERROR record, with the same text; the window is hidden first). A damaged
// database is no such case: the core sets it aside and starts empty (core.hpp). "unable to create thread with 8MiB
// stack" still aborts.

#include "apps/desktop/program/assets/asset_table.hpp"

namespace corvantile::desktop::gtk {

// Runs the program on `page_files` (the embedded interface); returns the process's exit status.
[[nodiscard]] int run_program(int argc, char** argv, host::assets::AssetTable page_files);

} // namespace corvantile::desktop::gtk
