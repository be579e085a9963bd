/* Drops files onto a window the way a file manager does, over the XDND protocol (xdotool cannot):
 *   xdnd_drop <window id> <x> <y> <file>...
 * x and y are relative to the window. Offers the files as text/uri-list, waits for the target to
 * accept, drops, serves the selection and waits until the target reports the drop finished.
 *   xdnd_drop --vanish <window id> <x> <y>
 * starts a drag like a file manager that is closed at once: it enters and moves over the window
 * from a source window that it destroys right away, so the target answers a window that is gone.
 * Exits 0 on success, 1 with a message otherwise. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* dpy;
static Atom a_aware, a_enter, a_position, a_status, a_drop, a_finished, a_selection, a_copy,
    a_uri_list;

static void send_message(Window target, Window source, Atom type, long l1, long l2, long l3,
                         long l4) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)source;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &ev);
    XFlush(dpy);
}

/* file:// URIs, one per line, every byte outside the unreserved set percent-encoded. */
static char* uri_list(int count, char** paths) {
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += 7 + 3 * strlen(paths[i]) + 2;
    char* out = malloc(size);
    char* at = out;
    for (int i = 0; i < count; ++i) {
        at += sprintf(at, "file://");
        for (const unsigned char* p = (const unsigned char*)paths[i]; *p; ++p) {
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                strchr("/-._~", *p) != NULL) {
                *at++ = (char)*p;
            } else {
                at += sprintf(at, "%%%02X", *p);
            }
        }
        at += sprintf(at, "\r\n");
    }
    *at = '\0';
    return out;
}

/* The next event, or 0 when none arrives within the deadline. */
static int next_event(XEvent* ev, time_t deadline) {
    while (!XPending(dpy)) {
        if (time(NULL) > deadline) return 0;
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, 200);
    }
    XNextEvent(dpy, ev);
    return 1;
}

static void serve_selection(const XSelectionRequestEvent* req, const char* uris) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = req->requestor;
    reply.xselection.selection = req->selection;
    reply.xselection.target = req->target;
    reply.xselection.time = req->time;
    reply.xselection.property = None;
    if (req->target == a_uri_list && req->property != None) {
        XChangeProperty(dpy, req->requestor, req->property, a_uri_list, 8, PropModeReplace,
                        (const unsigned char*)uris, (int)strlen(uris));
        reply.xselection.property = req->property;
    }
    XSendEvent(dpy, req->requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

int main(int argc, char** argv) {
    const int vanish = argc > 1 && strcmp(argv[1], "--vanish") == 0;
    if (vanish) {
        --argc;
        ++argv;
    }
    if (argc < (vanish ? 4 : 5)) {
        fprintf(stderr,
                "usage: xdnd_drop <window id> <x> <y> <file>...\n"
                "       xdnd_drop --vanish <window id> <x> <y>\n");
        return 1;
    }
    dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return 1;
    }
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    const int x = atoi(argv[2]);
    const int y = atoi(argv[3]);
    char* uris = uri_list(argc - 4, argv + 4);

    a_aware = XInternAtom(dpy, "XdndAware", False);
    a_enter = XInternAtom(dpy, "XdndEnter", False);
    a_position = XInternAtom(dpy, "XdndPosition", False);
    a_status = XInternAtom(dpy, "XdndStatus", False);
    a_drop = XInternAtom(dpy, "XdndDrop", False);
    a_finished = XInternAtom(dpy, "XdndFinished", False);
    a_selection = XInternAtom(dpy, "XdndSelection", False);
    a_copy = XInternAtom(dpy, "XdndActionCopy", False);
    a_uri_list = XInternAtom(dpy, "text/uri-list", False);

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* version = NULL;
    if (XGetWindowProperty(dpy, target, a_aware, 0, 1, False, XA_ATOM, &type, &format, &items,
                           &after, &version) != Success ||
        items == 0) {
        fprintf(stderr, "xdnd_drop: window %s does not take drops\n", argv[1]);
        return 1;
    }
    XFree(version);

    const Window root = DefaultRootWindow(dpy);
    const Window source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, a_selection, source, CurrentTime);
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(dpy, target, root, x, y, &root_x, &root_y, &child);

    if (vanish) {
        /* Gone before the target reads the first message, so its every answer is too late. */
        XDestroyWindow(dpy, source);
        XSync(dpy, False);
    }
    send_message(target, source, a_enter, 5L << 24, (long)a_uri_list, None, None);
    send_message(target, source, a_position, 0, ((long)root_x << 16) | root_y, CurrentTime,
                 (long)a_copy);
    if (vanish) {
        XSync(dpy, False);
        free(uris);
        XCloseDisplay(dpy);
        return 0;
    }

    const time_t deadline = time(NULL) + 20;
    int dropped = 0;
    XEvent ev;
    while (next_event(&ev, deadline)) {
        if (ev.type == SelectionRequest) {
            serve_selection(&ev.xselectionrequest, uris);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == a_status && !dropped) {
            if ((ev.xclient.data.l[1] & 1) == 0) {
                fprintf(stderr, "xdnd_drop: the window refused the files\n");
                return 1;
            }
            send_message(target, source, a_drop, 0, CurrentTime, 0, 0);
            dropped = 1;
        } else if (ev.type == ClientMessage && ev.xclient.message_type == a_finished) {
            free(uris);
            XCloseDisplay(dpy);
            return 0;
        }
    }
    fprintf(stderr, "xdnd_drop: no answer from the window (%s)\n",
            dropped ? "after the drop" : "to the offer");
    return 1;
}
