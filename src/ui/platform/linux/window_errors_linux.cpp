#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "ui/platform/window_errors.h"

namespace kavri::platform {
namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);

XErrorHandlerFunction previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    // A message sent to a window that is gone: the other side is not there to read an answer.
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

}  // namespace

void ignore_vanished_message_targets() {
    const XErrorHandlerFunction before = XSetErrorHandler(on_x_error);
    // Installed twice, the handler must not become its own predecessor.
    if (before != on_x_error) previous_handler = before;
}

}  // namespace kavri::platform
