#include "ui/shell/window_input.h"

#include <GLFW/glfw3.h>

#include <bitset>
#include <cstddef>

#include "ui/platform/busy_cursor.h"
#include "ui/shell/blocking_action.h"

namespace kavri {

WindowInput::WindowInput() = default;

WindowInput::~WindowInput() {
    detach();
}

void WindowInput::attach(GLFWwindow* window) {
    window_ = window;
    busy_cursor_ = std::make_unique<platform::BusyCursor>(window);
    set_blocking_handlers({
        .begin = [this](BlockingKind kind) { begin_blocking(kind == BlockingKind::Work); },
        .end = [this] { end_blocking(); },
    });
    attached_ = true;
}

void WindowInput::detach() {
    if (!attached_) return;
    set_blocking_handlers({});
    busy_cursor_.reset();
    attached_ = false;
}

void WindowInput::on_key(int key, int action) {
    // The toolkit repeats held keys itself.
    if (action == GLFW_REPEAT) return;
    queue_.key(key, action == GLFW_PRESS);
}

void WindowInput::on_char(unsigned int codepoint) {
    queue_.character(codepoint);
}

void WindowInput::on_mouse_button(int button, int action) {
    queue_.mouse_button(button, action == GLFW_PRESS);
}

void WindowInput::on_cursor_pos(double x, double y) {
    queue_.mouse_move(static_cast<float>(x), static_cast<float>(y));
}

void WindowInput::on_scroll(double dx, double dy) {
    queue_.scroll(static_cast<float>(dx), static_cast<float>(dy));
}

void WindowInput::begin_blocking(bool busy) {
    // A native dialog may run the window's message loop while it is open (Windows does): what
    // reaches the window then is dropped as it arrives.
    queue_.set_discarding(true);
    if (busy) busy_cursor_->show();
}

void WindowInput::end_blocking() {
    busy_cursor_->restore();
    queue_.discard_pending();
    // What the user did while the action ran still waits in the window system's queue: take it
    // now, still discarding. Moves, resizes, focus changes and a close request take effect.
    glfwPollEvents();
    // GLFW's key and button state saw every event, also those dropped: modifiers and buttons
    // still held stay held.
    std::bitset<InputQueue::kKeyCount> keys;
    for (const int key :
         {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT,
          GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER}) {
        keys[static_cast<std::size_t>(key)] = glfwGetKey(window_, key) == GLFW_PRESS;
    }
    std::bitset<InputQueue::kButtonCount> buttons;
    for (std::size_t button = 0; button < buttons.size(); ++button) {
        buttons[button] = glfwGetMouseButton(window_, static_cast<int>(button)) == GLFW_PRESS;
    }
    queue_.keep_held(keys, buttons);
    queue_.set_discarding(false);
}

}  // namespace kavri
