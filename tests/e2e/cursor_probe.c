/* Reads the pointer's cursor image from the X server (XFixes) and prints a fingerprint of it:
 * width, height, hot spot and a hash of the pixels.
 *   cursor_probe current   the cursor shown now, wherever the pointer is
 *   cursor_probe watch     the "watch" busy cursor as this display shows it: a window of the
 *                          probe's own, under the pointer for a moment, shows it
 * The busy cursor's image has no name here (neither the server nor libXcursor names font
 * cursors), so a journey compares fingerprints instead. */
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static void print_fingerprint(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == NULL) {
        printf("none\n");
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
    printf("%ux%u+%u+%u:%08x\n", image->width, image->height, image->xhot, image->yhot, hash);
    XFree(image);
}

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

static int show_watch(Display* display) {
    const Window root = DefaultRootWindow(display);
    Window unused_window;
    int root_x = 0, root_y = 0, unused;
    unsigned int mask;
    XQueryPointer(display, root, &unused_window, &unused_window, &root_x, &root_y, &unused, &unused,
                  &mask);

    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.cursor = XCreateFontCursor(display, XC_watch);
    const Window window = XCreateWindow(display, root, 0, 0, 32, 32, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
    XMapRaised(display, window);
    XWarpPointer(display, None, window, 0, 0, 0, 0, 16, 16);
    XSync(display, False);
    pause_ms(100);
    print_fingerprint(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, root_x, root_y);
    XDestroyWindow(display, window);
    XFreeCursor(display, attributes.cursor);
    XSync(display, False);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2 || (strcmp(argv[1], "current") != 0 && strcmp(argv[1], "watch") != 0)) {
        fprintf(stderr, "usage: %s current|watch\n", argv[0]);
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
    if (strcmp(argv[1], "watch") == 0) {
        show_watch(display);
    } else {
        print_fingerprint(display);
    }
    XCloseDisplay(display);
    return 0;
}
