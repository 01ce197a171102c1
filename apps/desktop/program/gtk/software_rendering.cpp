/*
 * Asks GLX which kind of renderer the X11 display has; each check guards the next call, and a
 * failed one yields false.
 */
#include "apps/desktop/program/gtk/software_rendering.hpp"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <gdk/gdkx.h>

#include <string_view>

namespace corvantile::desktop::gtk {

namespace {

// Compares whole space-separated names, because a substring search would also accept a longer name
// that merely contains this one; a null list counts as empty.
bool has_extension(char const* extensions, std::string_view name)
{
    for (auto rest = std::string_view{extensions != nullptr ? extensions : ""}; !rest.empty();) {
        auto const end = rest.find(' ');
        if (rest.substr(0, end) == name) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return false;
}

} // namespace

bool renders_in_software(GdkDisplay* display)
{
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    auto* xdisplay = gdk_x11_display_get_xdisplay(display);
    auto const screen = DefaultScreen(xdisplay);
    if (!has_extension(glXQueryExtensionsString(xdisplay, screen), "GLX_MESA_query_renderer")) {
        return false;
    }
    // GLX may return a non-null pointer even for an unsupported function, so the extension check
    // must come first.
    auto const query = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<GLubyte const*>("glXQueryRendererIntegerMESA")));
    auto accelerated = 1U;
    return query != nullptr && query(xdisplay, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated) == True &&
           accelerated == 0;
}

} // namespace corvantile::desktop::gtk
