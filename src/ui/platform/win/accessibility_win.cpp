// No screen-reader export on Windows yet: the window waits on its own events.
#include <GLFW/glfw3.h>

#include <utility>

#include "ui/platform/accessibility_export.h"

namespace kavri::platform {

bool start_accessibility_export(GLFWwindow*, std::function<void()>) {
    return false;
}

void stop_accessibility_export() {}

bool accessibility_export_running() {
    return false;
}

void adopt_native_dialog(void*) {}

void release_native_dialog(void*) {}

void accessibility_window_focus(bool) {}

void wait_for_events() {
    glfwWaitEvents();
}

}  // namespace kavri::platform
