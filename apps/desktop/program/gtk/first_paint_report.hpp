#pragma once

// The start-up benchmark's one-off report: with --bench-first-paint the program watches its page for the first
// frame that shows download rows and prints, once, on standard output:
//   first-paint-realtime-ns=<CLOCK_REALTIME in nanoseconds>
//   first-paint-phases={"origin_ms":<the navigation's start, ms since the epoch>,"phases_ms":{<milestone>:<ms>}}
// so that a timer started before the program's exec can read how long the start took as the user sees it, and
// where the page spent it.
//
// Thread safety: main thread only.

#include <webkit2/webkit2.h>

namespace corvantile::desktop::gtk {

// Call before the page loads.
void install_first_paint_report(WebKitWebView* view);

} // namespace corvantile::desktop::gtk
