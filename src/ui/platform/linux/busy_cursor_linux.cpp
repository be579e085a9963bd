#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/cursorfont.h>

#include "ui/platform/busy_cursor.h"

namespace kavri::platform {

// The window's own X connection and window; a font cursor picks up the user's cursor theme
// through libXcursor where one is set.
struct BusyCursor::Native {
    Display* display = nullptr;
    Window window = 0;
    Cursor watch = 0;
    bool shown = false;
};

BusyCursor::BusyCursor(GLFWwindow* window) : native_(std::make_unique<Native>()) {
    native_->display = glfwGetX11Display();
    native_->window = glfwGetX11Window(window);
    if (native_->display != nullptr && native_->window != 0) {
        native_->watch = XCreateFontCursor(native_->display, XC_watch);
    }
}

BusyCursor::~BusyCursor() {
    if (native_->watch != 0) XFreeCursor(native_->display, native_->watch);
}

void BusyCursor::show() {
    if (native_->watch == 0) return;
    XDefineCursor(native_->display, native_->window, native_->watch);
    // Nothing else reaches the server until the action returns.
    XFlush(native_->display);
    native_->shown = true;
}

// GLFW does not say which cursor it had set; its next frame sets it again.
void BusyCursor::restore() {
    if (!native_->shown) return;
    XUndefineCursor(native_->display, native_->window);
    XFlush(native_->display);
    native_->shown = false;
}

}  // namespace kavri::platform
