#include "shell/key_taps.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace kavri {
namespace {

bool valid_key(int key) {
    return key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(ImGuiIO::KeysDown));
}

// Mirrors how the backend derives the modifier flags from the key states.
void update_modifiers(ImGuiIO& io) {
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

}  // namespace

void KeyTaps::on_key(int key, int action) {
    if (!valid_key(key)) return;
    if (action == GLFW_PRESS) {
        pressed_.push_back(key);
        // Pressed again after a tap in the same batch: the key is down for real now.
        std::erase(held_, key);
    } else if (action == GLFW_RELEASE && std::ranges::find(pressed_, key) != pressed_.end() &&
               std::ranges::find(held_, key) == held_.end()) {
        held_.push_back(key);
    }
}

void KeyTaps::before_frame(ImGuiIO& io) {
    pressed_.clear();
    if (held_.empty()) return;
    for (int key : held_) io.KeysDown[key] = true;
    update_modifiers(io);
}

bool KeyTaps::after_frame(ImGuiIO& io) {
    if (held_.empty()) return false;
    for (int key : held_) io.KeysDown[key] = false;
    held_.clear();
    update_modifiers(io);
    return true;
}

}  // namespace kavri
