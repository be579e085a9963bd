/* Reads the pointer's cursor image from the X server (XFixes) and prints a fingerprint of it:
 * width, height, hot spot and a hash of the pixels.
 *   cursor_probe current   the cursor shown now, wherever the pointer is
 *   cursor_probe watch     the "watch" busy cursor as this display shows it, every frame of
 *                          its animation, comma-separated: a window of the probe's own, under
 *                          the pointer for two seconds, shows it
 *   cursor_probe listen <fingerprints> <file> <seconds> [first]
 *                          listens for every change of the cursor (XFixes cursor-change events)
 *                          from the moment it prints "listening" until <file> exists and is not
 *                          empty, or <seconds> pass, or with "first" until one of the
 *                          comma-separated <fingerprints> shows; exits 0 when one of them was
 *                          shown meanwhile, 1 when not (and prints the cursors it saw)
 * The busy cursor's image has no name here (neither the server nor libXcursor names font
 * cursors), so a journey compares fingerprints instead. Listening sees a busy period of any
 * length: each change arrives as an event, however short the cursor stayed. */
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

/* The fingerprint of the cursor shown now into `text` ("none" without one); its serial, which
 * names the cursor object and changes with it, into `serial`. */
static void fingerprint(Display* display, char* text, size_t size, unsigned long* serial) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    *serial = 0;
    if (image == NULL) {
        snprintf(text, size, "none");
        return;
    }
    uint32_t hash = 2166136261u;
    const size_t count = (size_t)image->width * (size_t)image->height;
    for (size_t i = 0; i < count; ++i) {
        /* XFixes hands 32-bit ARGB pixels in longs. */
        const uint32_t pixel = (uint32_t)image->pixels[i];
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xffu;
            hash *= 16777619u;
        }
    }
    snprintf(text, size, "%ux%u+%u+%u:%08x", image->width, image->height, image->xhot, image->yhot,
             hash);
    *serial = image->cursor_serial;
    XFree(image);
}

static void print_fingerprint(Display* display) {
    char text[64];
    unsigned long serial = 0;
    fingerprint(display, text, sizeof text, &serial);
    printf("%s\n", text);
}

static int file_written(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && st.st_size > 0;
}

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Whether `text` is one of the comma-separated fingerprints in `list`. */
static int in_list(const char* list, const char* text) {
    const size_t length = strlen(text);
    for (const char* at = list; (at = strstr(at, text)) != NULL; at += length) {
        const int starts = at == list || at[-1] == ',';
        const int ends = at[length] == '\0' || at[length] == ',';
        if (starts && ends) return 1;
    }
    return 0;
}

/* Cursor themes animate their busy cursor, each frame an image of its own: a window of the probe's
 * own shows the watch under the pointer for a while, and every frame it shows is listed. */
static int show_watch(Display* display) {
    const Window root = DefaultRootWindow(display);
    Window unused_window;
    int root_x = 0, root_y = 0, unused;
    unsigned int mask;
    XQueryPointer(display, root, &unused_window, &unused_window, &root_x, &root_y, &unused, &unused,
                  &mask);
    int event_base = 0, error_base = 0;
    XFixesQueryExtension(display, &event_base, &error_base);
    XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
    /* The cursor shown before (the root window's) is never taken for a frame of the watch. */
    char before[64];
    unsigned long serial = 0;
    fingerprint(display, before, sizeof before, &serial);

    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.cursor = XCreateFontCursor(display, XC_watch);
    const Window window = XCreateWindow(display, root, 0, 0, 32, 32, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
    XMapRaised(display, window);
    XWarpPointer(display, None, window, 0, 0, 0, 0, 16, 16);
    XSync(display, False);

    char frames[4096] = "";
    char text[64];
    const double deadline = seconds_now() + 2.0;
    while (seconds_now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XFixesCursorNotify) continue;
            fingerprint(display, text, sizeof text, &serial);
            if (strcmp(text, before) != 0 && !in_list(frames, text) &&
                strlen(frames) + strlen(text) + 2 < sizeof frames) {
                if (frames[0] != '\0') strcat(frames, ",");
                strcat(frames, text);
            }
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    printf("%s\n", frames);
    XWarpPointer(display, None, root, 0, 0, 0, 0, root_x, root_y);
    XDestroyWindow(display, window);
    XFreeCursor(display, attributes.cursor);
    XSync(display, False);
    return 0;
}

/* Every cursor change on the display arrives as an event. Its image is read at once; should the
 * cursor have changed again before that (the image's serial is not the event's), the cursor object
 * is still known by its serial, and a serial once seen with the wanted image counts again. */
static int listen_for(Display* display, const char* wanted, const char* until_file, double seconds,
                      int first_only) {
    const Window root = DefaultRootWindow(display);
    XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
    XSync(display, False);
    printf("listening\n");
    fflush(stdout);

    int event_base = 0, error_base = 0;
    XFixesQueryExtension(display, &event_base, &error_base);
    const double deadline = seconds_now() + seconds;
    unsigned long wanted_serial = 0;
    int seen = 0, changes = 0, unread = 0, last_round = 0;
    char seen_list[1024] = "";
    for (;;) {
        /* Once the file is there, one more round takes the changes the server sent before. */
        if (!last_round && file_written(until_file)) {
            last_round = 1;
            XSync(display, False);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XFixesCursorNotify) continue;
            const XFixesCursorNotifyEvent* change = (const XFixesCursorNotifyEvent*)&event;
            ++changes;
            char text[64];
            unsigned long serial = 0;
            fingerprint(display, text, sizeof text, &serial);
            if (serial == change->cursor_serial) {
                if (in_list(wanted, text)) {
                    seen = 1;
                    wanted_serial = serial;
                }
                if (strlen(seen_list) + strlen(text) + 2 < sizeof seen_list) {
                    strcat(seen_list, " ");
                    strcat(seen_list, text);
                }
            } else if (wanted_serial != 0 && change->cursor_serial == wanted_serial) {
                seen = 1;
            } else {
                ++unread;
            }
        }
        if ((seen && first_only) || last_round || seconds_now() >= deadline) break;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    if (seen) {
        printf("seen after %d changes, cursors:%s\n", changes, seen_list);
        return 0;
    }
    printf("not seen: %d changes, %d too short to read, cursors:%s\n", changes, unread, seen_list);
    return 1;
}

int main(int argc, char** argv) {
    const int listen = argc >= 5 && argc <= 6 && strcmp(argv[1], "listen") == 0 &&
                       (argc == 5 || strcmp(argv[5], "first") == 0);
    if (!listen &&
        (argc != 2 || (strcmp(argv[1], "current") != 0 && strcmp(argv[1], "watch") != 0))) {
        fprintf(stderr,
                "usage: %s current|watch\n"
                "       %s listen <fingerprint> <file> <seconds> [first]\n",
                argv[0], argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 4, minor = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base) ||
        !XFixesQueryVersion(display, &major, &minor)) {
        fprintf(stderr, "the X server has no XFixes\n");
        XCloseDisplay(display);
        return 1;
    }
    int status = 0;
    if (listen) {
        status = listen_for(display, argv[2], argv[3], atof(argv[4]), argc == 6);
    } else if (strcmp(argv[1], "watch") == 0) {
        show_watch(display);
    } else {
        print_fingerprint(display);
    }
    XCloseDisplay(display);
    return status;
}
