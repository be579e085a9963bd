#include "ui/platform/desktop.h"

#include <GLFW/glfw3.h>

namespace kavri::platform {

Desktop& desktop() {
    static Desktop current = native_desktop();
    return current;
}

Result<void> copy_text_to_window_clipboard(const std::string& text) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr) return fail("no window owns the clipboard");
    // Forgets an error an earlier call left behind, so that only this call's error counts.
    (void)glfwGetError(nullptr);
    glfwSetClipboardString(window, text.c_str());
    const char* description = nullptr;
    if (glfwGetError(&description) != GLFW_NO_ERROR) {
        return fail(description != nullptr ? description : "the clipboard refused the text");
    }
    return {};
}

}  // namespace kavri::platform
