/* Plays the desktop's X system tray until an icon asks to dock: owns the selection _NET_SYSTEM_TRAY_S<screen>,
 * announces itself to the icons with the ClientMessage MANAGER on the root window (an icon shown before the tray
 * came docks then), and waits for SYSTEM_TRAY_REQUEST_DOCK. It embeds nothing: the request shows that an icon is
 * shown and looks for a tray.
 *
 *   fake_system_tray SECONDS   exit 0: an icon asked to dock (its window id on standard output),
 *                              1: none asked within SECONDS, 2: usage, no display or another tray
 */
#include <X11/Xlib.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#define SYSTEM_TRAY_REQUEST_DOCK 0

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

int main(int argc, char** argv)
{
    double const seconds = argc == 2 ? atof(argv[1]) : 0;
    if (seconds <= 0) {
        fprintf(stderr, "usage: fake_system_tray SECONDS\n");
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

    double const deadline = seconds_now() + seconds;
    while (wait_for_event(display, deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == SYSTEM_TRAY_REQUEST_DOCK) {
            printf("0x%lx\n", (unsigned long)event.xclient.data.l[2]);
            XCloseDisplay(display);
            return 0;
        }
    }
    fprintf(stderr, "fake_system_tray: no icon asked to dock within %g s\n", seconds);
    XCloseDisplay(display);
    return 1;
}
