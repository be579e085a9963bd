#pragma once

#include <functional>

namespace kavri {

// How a frame asks for the main window to close ("I decline"). The real window installs a handler
// that marks the GLFW window for closing after the frame; tests install one that records the call.
void set_close_request_handler(std::function<void()> handler);
void request_main_window_close();

}  // namespace kavri
