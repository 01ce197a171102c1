#pragma once

// Whether the display's OpenGL renderer is a software one, such as Mesa's llvmpipe on a virtual X server or a
// machine without a usable GPU.
//
// WHY
//   WebKit composites the page with OpenGL. With a software renderer every frame is drawn by the CPU and sent to
//   the X server as whole-window images: one spinning progress ring kept an X server at three quarters of a CPU,
//   and the renderer's buffers cost the web process about 90 MiB. Drawing without compositing sends only what
//   changed, so the window turns compositing off when the answer here is yes.

#include <gdk/gdk.h>

namespace corvantile::desktop::gtk {

// True only when the display says so: on X11, GLX's renderer query (GLX_MESA_query_renderer) answers that its
// renderer is not accelerated. Any other display, or one that cannot tell, keeps WebKit's own choice.
[[nodiscard]] bool renders_in_software(GdkDisplay* display);

} // namespace corvantile::desktop::gtk
