#pragma once

#include <memory>

struct GLFWwindow;

namespace kavri::platform {

// The system's busy cursor over the program's window (X11: the cursor theme's "watch"; Windows:
// IDC_WAIT), shown while an action keeps the window from answering. `restore` takes it away again
// (Windows puts back the cursor it replaced); the window sets its own cursor with its next frame
// in any case.
class BusyCursor {
  public:
    explicit BusyCursor(GLFWwindow* window);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void show();
    void restore();

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace kavri::platform
