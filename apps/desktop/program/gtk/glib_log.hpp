#pragma once

// GLib's, GTK's and WebKit's log messages go through the program's own log, under their log domain as target.

namespace corvantile::desktop::gtk {

// Installs the writer; call once, after log::install().
void route_glib_log();

} // namespace corvantile::desktop::gtk
