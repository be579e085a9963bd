/* Runs a window program and ends it as soon as its first window is mapped:
 *   first_map PROGRAM [ARG...]
 * Timed from outside, this measures the time from starting the program until its window is on the
 * screen. The X connection watches the root window for mapped children before the program starts,
 * so no map can be missed. Exit status 0 when a window was mapped, 1 otherwise. */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first_map PROGRAM [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "first_map: cannot open the display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int mapped = 0;
    int ended = 0;
    while (!mapped && !ended) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = event.type == MapNotify;
        }
        if (mapped) break;
        /* Waits for the next event, looking every 50 ms whether the program ended without a
         * window. */
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        struct timeval wait = {0, 50000};
        select(ConnectionNumber(display) + 1, &readable, NULL, NULL, &wait);
        ended = waitpid(child, NULL, WNOHANG) == child;
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
    }
    XCloseDisplay(display);
    return mapped ? 0 : 1;
}
