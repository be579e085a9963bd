#pragma once

// Hands the program's accessibility tree (ui/shell/accessibility.h) to the platform's screen
// readers: on Linux as ATK objects exported over AT-SPI by the at-spi2-atk bridge, on Windows as UI
// Automation providers that the window hands out when asked (WM_GETOBJECT).

#include <functional>

struct GLFWwindow;

namespace kavri::platform {

// Starts the export for `window`, before GTK starts (which would otherwise take the tree's place).
// On Linux off when NO_AT_BRIDGE is set to 1 or the accessibility bus cannot be reached; on Windows
// always on (it costs nothing until a screen reader asks). `wake` is called when a screen reader
// has asked for something (a frame should follow). Returns whether it runs.
bool start_accessibility_export(GLFWwindow* window, std::function<void()> wake);
void stop_accessibility_export();
bool accessibility_export_running();

// A native dialog (GTK's AtkObject of its window) joins the program's tree while it is open: GTK
// does not hang it under the program's application object, so a screen reader would not find it.
void adopt_native_dialog(void* accessible);
void release_native_dialog(void* accessible);

// The window gained or lost the keyboard.
void accessibility_window_focus(bool focused);

// Sleeps until the window system or, while the export runs, a screen reader has something for
// the program (glfwWaitEvents otherwise).
void wait_for_events();

}  // namespace kavri::platform
