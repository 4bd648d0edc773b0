/* Asks an X window to close as a window manager does: the client message
   WM_DELETE_WINDOW of WM_PROTOCOLS (xdotool's windowclose destroys the
   window instead, which SDL programs meet with an X error).
   Usage: wm_close WINDOW_ID (decimal, as xdotool prints it). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    Display *d;
    XEvent ev;
    Window w;
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    w = (Window)strtoul(argv[1], NULL, 0);
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XCloseDisplay(d);
    return 0;
}
