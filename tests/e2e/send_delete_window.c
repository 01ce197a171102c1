/* Asks a top-level window to close as a window manager does: finds it by its title (_NET_WM_NAME, else WM_NAME)
 * among the shown children of the root window and of their children (where a reparenting window manager puts
 * frames), and sends it the ClientMessage WM_PROTOCOLS / WM_DELETE_WINDOW. Only a shown window counts: GTK gives
 * its hidden client-leader window the application's name too.
 *
 *   send_delete_window TITLE      exit 0: sent, 1: no shown window so titled, 2: usage or no display
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int is_shown(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

static int has_title(Display* display, Window window, char const* title)
{
    Atom const net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom const utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* value = NULL;
    int matches = 0;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8_string, &type, &format, &count,
                           &remaining, &value) == Success &&
        value != NULL) {
        matches = type == utf8_string && strcmp((char const*)value, title) == 0;
        XFree(value);
        if (type == utf8_string) {
            return matches;
        }
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        matches = strcmp(name, title) == 0;
        XFree(name);
    }
    return matches;
}

/* The first window with the title in the tree below `parent`, `depth` levels deep at most; None when absent. */
static Window find_titled(Display* display, Window parent, char const* title, int depth)
{
    Window root = None;
    Window parent_of = None;
    Window* children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) {
        return None;
    }
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        if (is_shown(display, children[i]) && has_title(display, children[i], title)) {
            found = children[i];
        } else if (depth > 1) {
            found = find_titled(display, children[i], title, depth - 1);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: send_delete_window TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "send_delete_window: cannot open the display\n");
        return 2;
    }
    Window const window = find_titled(display, DefaultRootWindow(display), argv[1], 2);
    if (window == None) {
        fprintf(stderr, "send_delete_window: no shown window titled \"%s\"\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
