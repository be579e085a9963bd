#pragma once

#include <imgui.h>

#include <vector>

namespace kavri {

// The toolkit's GLFW backend records keys as a down/up state that a frame samples. A key pressed
// and released between two frames (a quick tap, or input injected by assistive tools) would never
// be seen down, so such a release is held back until a frame has seen the key pressed.
class KeyTaps {
  public:
    // Called for every key event before the backend applies it; a new batch starts after each
    // frame.
    void on_key(int key, int action);
    // Restores the keys whose press and release both fell into this batch.
    void before_frame(ImGuiIO& io);
    // Applies the held-back releases; true when another frame is needed to show them.
    bool after_frame(ImGuiIO& io);

  private:
    std::vector<int> pressed_;
    std::vector<int> held_;
};

}  // namespace kavri
