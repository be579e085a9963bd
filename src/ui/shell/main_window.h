#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "logic/common/result.h"
#include "ui/fonts/font_texture.h"
#include "ui/shell/app.h"
#include "ui/shell/renderer.h"
#include "ui/shell/window_icon.h"
#include "ui/shell/window_input.h"

struct GLFWwindow;
struct ImGuiContext;

namespace kavri {

inline constexpr const char* kAppName = "Kavri CSR Assistant";
// In points: at a content scale of 2 the window opens at 1800 x 1760 pixels.
inline constexpr int kInitialWidth = 900;
inline constexpr int kInitialHeight = 880;

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The usable area of one monitor, in points.
struct WorkArea {
    int width = 0;
    int height = 0;
};

// The initial size, reduced to fit the largest monitor's work area when it is larger.
WindowSize clamp_to_largest_monitor(WindowSize wanted, std::span<const WorkArea> monitors);

// A rectangle of the screen in pixels, e.g. a monitor's work area (without the task bar).
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the window system puts around the client area (title bar, borders), in pixels.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The client area in pixels for a window of `wanted` points at `scale` whose outer frame must fit
// `work_area`: the wanted size wherever it fits, else as much of it as fits. An unknown (empty)
// work area leaves the wanted size.
WindowSize fit_frame_to_work_area(WindowSize wanted, float scale, FrameExtents frame,
                                  ScreenRect work_area);

// Where the client area of `client` pixels goes so that its frame lies inside `work_area`: where it
// is when the frame is inside already, else moved by as little as keeps it inside (the top left
// corner first when the frame is larger than the area).
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint keep_frame_on_work_area(ScreenPoint client_pos, WindowSize client, FrameExtents frame,
                                    ScreenRect work_area);

// The program's one window. It owns GLFW, the window with its OpenGL context, the ImGui context
// and the toolkit's two backends, and tears down whatever it set up once, in reverse order, when
// it goes.
class MainWindow {
  public:
    MainWindow() = default;
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Starts GLFW without any window, so that the program can do so while it decodes its logo.
    Result<void> start();
    // Starts GLFW unless start() did, opens the window with the decoded `logo` as its icon (at the
    // sizes of window_icons, the full image released) and sets up ImGui; the error names what
    // failed.
    Result<void> open(RgbaImage&& logo);
    // Draws frames of `app` until the window is asked to close, rendering only while events
    // arrive.
    void run(KavriCsrApp& app);
    // What draws the window, once it is open.
    Renderer renderer() const { return renderer_.renderer(); }

  private:
    static MainWindow& of(GLFWwindow* window);
    static void on_event(GLFWwindow* window);
    static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void on_drop(GLFWwindow* window, int count, const char** paths);
    static void on_content_scale(GLFWwindow* window, float x_scale, float y_scale);
    Result<void> create_window(Renderer& chosen);
    void fit_to_work_area();
    void install_event_callbacks();
    void draw_frame(KavriCsrApp& app);

    bool glfw_started_ = false;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool platform_backend_ = false;
    RendererBackend renderer_;
    bool event_seen_ = false;
    WindowInput input_;
    // Files dropped onto the window since the last frame.
    std::vector<std::filesystem::path> dropped_files_;
    FontTexture font_texture_;
    float new_scale_ = 0.0f;  // a content scale to change to before the next frame
};

}  // namespace kavri
