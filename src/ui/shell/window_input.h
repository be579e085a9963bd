#pragma once

#include <imgui.h>

#include <memory>

#include "ui/shell/input_queue.h"

struct GLFWwindow;

namespace kavri {

namespace platform {
class BusyCursor;
}

// The main window's input, between GLFW's callbacks and the toolkit: keys, characters, buttons,
// the wheel and pointer moves go through an InputQueue, so fast input reaches the frames in
// order; around a blocking action the window shows the busy cursor and drops the input that
// queued meanwhile. (The toolkit's GLFW backend is initialised without callbacks of its own; the
// window hands it focus and pointer enter/leave events itself.)
class WindowInput {
  public:
    WindowInput();
    ~WindowInput();
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    // Takes over the blocking-action handlers for `window`; `detach` gives them back, and must
    // run while the window and GLFW still exist.
    void attach(GLFWwindow* window);
    void detach();

    // From the window's GLFW callbacks.
    void on_key(int key, int action);
    void on_char(unsigned int codepoint);
    void on_mouse_button(int button, int action);
    void on_cursor_pos(double x, double y);
    void on_scroll(double dx, double dy);

    // After the backend's NewFrame and before ImGui::NewFrame: this frame's batch.
    void apply(ImGuiIO& io) { queue_.apply(io); }
    // True while queued input waits for further frames.
    bool pending() const { return !queue_.empty(); }

  private:
    void begin_blocking(bool busy);
    void end_blocking();

    InputQueue queue_;
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<platform::BusyCursor> busy_cursor_;
    bool attached_ = false;
};

}  // namespace kavri
