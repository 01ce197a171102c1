/* Plays the desktop's X system tray until an icon asks to dock: owns the selection _NET_SYSTEM_TRAY_S<screen>,
 * announces itself to the icons with the ClientMessage MANAGER on the root window (an icon shown before the tray
 * came docks then), and waits for SYSTEM_TRAY_REQUEST_DOCK. By default it embeds nothing: the request shows that an
 * icon is shown and looks for a tray. With --embed-at, it embeds the icon (XEmbed) in a 32x32 window at X,Y on the
 * root window and keeps it there for KEEP seconds, so that the pointer can click it. Like a desktop's tray, it keeps the
 * icon's size itself (the icon's own resizes come to it and are answered with the tray's size) and puts the icon in
 * its save set, so that the icon goes back to the root window rather than being destroyed when the tray ends.
 *
 *   fake_system_tray SECONDS [--embed-at X Y KEEP]
 *       exit 0: an icon asked to dock (its window id on standard output),
 *       1: none asked within SECONDS, 2: usage, no display or another tray
 */
#include <X11/Xlib.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#define SYSTEM_TRAY_REQUEST_DOCK 0
#define XEMBED_EMBEDDED_NOTIFY 0
#define IconSize 32

static double seconds_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Waits until the connection has an event or the deadline passes; 0 at the deadline. */
static int wait_for_event(Display* display, double deadline)
{
    while (XPending(display) == 0) {
        double const left = deadline - seconds_now();
        if (left <= 0) {
            return 0;
        }
        int const fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval timeout = {(time_t)left, (suseconds_t)((left - (double)(time_t)left) * 1e6)};
        if (select(fd + 1, &readable, NULL, NULL, &timeout) < 0 && errno != EINTR) {
            return 0;
        }
    }
    return 1;
}

/* An icon may go before it is embedded (GTK makes its window anew); what it asked for then is gone. */
static int ignore_x_errors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

/* Takes the icon `icon` into the tray's window `socket` and shows it. */
static void embed(Display* display, Window socket, Window icon)
{
    XAddToSaveSet(display, icon);
    XReparentWindow(display, icon, socket, 0, 0);
    XResizeWindow(display, icon, IconSize, IconSize);
    XMapWindow(display, icon);

    XEvent notify;
    memset(&notify, 0, sizeof notify);
    notify.xclient.type = ClientMessage;
    notify.xclient.window = icon;
    notify.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    notify.xclient.format = 32;
    notify.xclient.data.l[0] = CurrentTime;
    notify.xclient.data.l[1] = XEMBED_EMBEDDED_NOTIFY;
    notify.xclient.data.l[3] = (long)socket;
    notify.xclient.data.l[4] = 0; /* protocol version */
    XSendEvent(display, icon, False, NoEventMask, &notify);
    XFlush(display);
}

/* An embedded icon asked for another place or size: it keeps the tray's, and is told so (with its place on the root
 * window, as a configure event that a client did not cause gives it). */
static void keep_icon_size(Display* display, XConfigureRequestEvent const* request, int x, int y)
{
    XMoveResizeWindow(display, request->window, 0, 0, IconSize, IconSize);
    XEvent configured;
    memset(&configured, 0, sizeof configured);
    configured.xconfigure.type = ConfigureNotify;
    configured.xconfigure.event = request->window;
    configured.xconfigure.window = request->window;
    configured.xconfigure.x = x;
    configured.xconfigure.y = y;
    configured.xconfigure.width = IconSize;
    configured.xconfigure.height = IconSize;
    XSendEvent(display, request->window, False, StructureNotifyMask, &configured);
    XFlush(display);
}

/* The tray's window for icons: 32x32 at x,y, above the others; its children's configure requests come to the tray. */
static Window make_socket(Display* display, Window root, int x, int y)
{
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    Window const socket = XCreateWindow(display, root, x, y, IconSize, IconSize, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(display, socket, SubstructureRedirectMask);
    XMapRaised(display, socket);
    return socket;
}

int main(int argc, char** argv)
{
    double const seconds = argc == 2 || argc == 6 ? atof(argv[1]) : 0;
    int const embedding = argc == 6 && strcmp(argv[2], "--embed-at") == 0;
    if (seconds <= 0 || (argc == 6 && !embedding)) {
        fprintf(stderr, "usage: fake_system_tray SECONDS [--embed-at X Y KEEP]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "fake_system_tray: cannot open the display\n");
        return 2;
    }
    int const screen = DefaultScreen(display);
    Window const root = RootWindow(display, screen);
    char selection_name[32];
    snprintf(selection_name, sizeof selection_name, "_NET_SYSTEM_TRAY_S%d", screen);
    Atom const selection = XInternAtom(display, selection_name, False);
    Atom const opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    Window const tray = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);

    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        fprintf(stderr, "fake_system_tray: another program is the system tray\n");
        XCloseDisplay(display);
        return 2;
    }
    XEvent manager;
    memset(&manager, 0, sizeof manager);
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = (long)selection;
    manager.xclient.data.l[2] = (long)tray;
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    XFlush(display);

    double deadline = seconds_now() + seconds;
    Window socket = None;
    while (wait_for_event(display, deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureRequest) {
            keep_icon_size(display, &event.xconfigurerequest, atoi(argv[3]), atoi(argv[4]));
            continue;
        }
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == SYSTEM_TRAY_REQUEST_DOCK) {
            Window const icon = (Window)event.xclient.data.l[2];
            printf("0x%lx\n", (unsigned long)icon);
            fflush(stdout);
            if (!embedding) {
                XCloseDisplay(display);
                return 0;
            }
            if (socket == None) {
                XSetErrorHandler(ignore_x_errors);
                socket = make_socket(display, root, atoi(argv[3]), atoi(argv[4]));
                deadline = seconds_now() + atof(argv[5]);
            }
            embed(display, socket, icon);
        }
    }
    if (socket != None) {
        XCloseDisplay(display);
        return 0;
    }
    fprintf(stderr, "fake_system_tray: no icon asked to dock within %g s\n", seconds);
    XCloseDisplay(display);
    return 1;
}
