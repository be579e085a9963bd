// The program's one window. In this file:
//   - the window's size and place: the largest monitor's work area, the frame fitted to the work
//     area and kept on it (clamp_to_largest_monitor, fit_frame_to_work_area,
//     keep_frame_on_work_area);
//   - GLFW's callbacks: any event wakes the loop; keys, dropped files, a new content scale;
//   - open(): GLFW, the window with its OpenGL context and renderer, its place and icons, the
//     ImGui context at the window's content scale and the toolkit's backends;
//   - draw_frame() and run(): frames drawn only while events arrive, until the toolkit settles;
//   - ~MainWindow(): what open() set up, torn down in reverse order.

#include "ui/shell/main_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include "logic/platform/paths.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/glyph_snap.h"
#include "ui/platform/accessibility_export.h"
#include "ui/platform/window_errors.h"
#include "ui/shell/accessibility.h"
#include "ui/shell/scale.h"
#include "ui/shell/style.h"
#include "ui/shell/widgets.h"
#include "ui/shell/window_close.h"
#include "ui/shell/window_icon.h"
#include "ui/shell/window_input.h"

namespace kavri {
namespace {

// After an event the toolkit needs a few frames to settle: a press and release that arrive
// together take two frames, a page drawn for the first time learns its height in the next frame
// and only then shows its scroll bar, which re-wraps the text once more.
constexpr int kSettleFrames = 6;

// The description of the latest GLFW error, or a general one when GLFW reported none.
Error glfw_failure() {
    const char* description = nullptr;
    if (glfwGetError(&description) != GLFW_NO_ERROR && description != nullptr &&
        *description != '\0') {
        return Error(description);
    }
    return Error("the window could not be created");
}

std::vector<WorkArea> monitor_work_areas() {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<WorkArea> areas;
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        WorkArea area;
        glfwGetMonitorWorkarea(monitors[i], &x, &y, &area.width, &area.height);
        // In points, as the window's size is given.
        float x_scale = 1.0f;
        float y_scale = 1.0f;
        glfwGetMonitorContentScale(monitors[i], &x_scale, &y_scale);
        area.width = static_cast<int>(static_cast<float>(area.width) / usable_scale(x_scale));
        area.height = static_cast<int>(static_cast<float>(area.height) / usable_scale(y_scale));
        areas.push_back(area);
    }
    return areas;
}

// The work area of the monitor that holds the window's centre, else of the primary monitor.
ScreenRect work_area_of(GLFWwindow* window) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int centre_x = x + width / 2;
    const int centre_y = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* chosen = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode == nullptr) continue;
        int mx = 0;
        int my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        if (centre_x >= mx && centre_x < mx + mode->width && centre_y >= my &&
            centre_y < my + mode->height) {
            chosen = monitors[i];
            break;
        }
    }
    ScreenRect area;
    if (chosen != nullptr) {
        glfwGetMonitorWorkarea(chosen, &area.x, &area.y, &area.width, &area.height);
    }
    return area;
}

FrameExtents frame_of(GLFWwindow* window) {
    FrameExtents frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    return frame;
}

}  // namespace

WindowSize clamp_to_largest_monitor(WindowSize wanted, std::span<const WorkArea> monitors) {
    const auto area = [](const WorkArea& m) {
        return static_cast<long long>(m.width) * static_cast<long long>(m.height);
    };
    const auto largest = std::ranges::max_element(monitors, {}, area);
    if (largest == monitors.end() || largest->width <= 0 || largest->height <= 0) return wanted;
    return {std::min(wanted.width, largest->width), std::min(wanted.height, largest->height)};
}

WindowSize fit_frame_to_work_area(WindowSize wanted, float scale, FrameExtents frame,
                                  ScreenRect work_area) {
    const auto pixels = [scale](int points) {
        return static_cast<int>(std::lround(static_cast<double>(points) * scale));
    };
    WindowSize size{pixels(wanted.width), pixels(wanted.height)};
    if (work_area.width <= 0 || work_area.height <= 0) return size;
    // Never below one pixel, however large the frame: the window system wants a client area.
    size.width = std::max(1, std::min(size.width, work_area.width - frame.left - frame.right));
    size.height = std::max(1, std::min(size.height, work_area.height - frame.top - frame.bottom));
    return size;
}

ScreenPoint keep_frame_on_work_area(ScreenPoint client_pos, WindowSize client, FrameExtents frame,
                                    ScreenRect work_area) {
    if (work_area.width <= 0 || work_area.height <= 0) return client_pos;
    // One axis at a time: the frame's start, moved back by what sticks out past the end, then
    // forward to the area's start (which wins when the frame is larger than the area).
    const auto place = [](int start, int before, int length, int after, int area_start,
                          int area_length) {
        const int outer_start = start - before;
        const int outer_end = outer_start + before + length + after;
        const int area_end = area_start + area_length;
        int moved = outer_start - std::max(0, outer_end - area_end);
        moved = std::max(moved, area_start);
        return moved + before;
    };
    return {
        place(client_pos.x, frame.left, client.width, frame.right, work_area.x, work_area.width),
        place(client_pos.y, frame.top, client.height, frame.bottom, work_area.y, work_area.height)};
}

MainWindow::~MainWindow() {
    platform::stop_accessibility_export();
    input_.detach();
    if (window_ != nullptr) font_texture_.release();
    renderer_.shutdown();
    if (platform_backend_) ImGui_ImplGlfw_Shutdown();
    if (context_ != nullptr) ImGui::DestroyContext(context_);
    if (window_ != nullptr) glfwDestroyWindow(window_);
    if (glfw_started_) glfwTerminate();
}

MainWindow& MainWindow::of(GLFWwindow* window) {
    return *static_cast<MainWindow*>(glfwGetWindowUserPointer(window));
}

void MainWindow::on_event(GLFWwindow* window) {
    of(window).event_seen_ = true;
}

void MainWindow::on_content_scale(GLFWwindow* window, float x_scale, float) {
    MainWindow& self = of(window);
    self.event_seen_ = true;
    self.new_scale_ = usable_scale(x_scale);
}

void MainWindow::on_key(GLFWwindow* window, int key, int, int action, int) {
    MainWindow& self = of(window);
    self.event_seen_ = true;
    self.input_.on_key(key, action);
}

// The toolkit hands over UTF-8 paths on every platform.
void MainWindow::on_drop(GLFWwindow* window, int count, const char** paths) {
    MainWindow& self = of(window);
    self.event_seen_ = true;
    for (int i = 0; i < count; ++i) {
        self.dropped_files_.push_back(platform::path_from_text(paths[i]));
    }
}

// Every input event asks for frames. Input goes through the window's queue; focus and pointer
// enter/leave go to the toolkit's backend, which is set up without callbacks of its own.
void MainWindow::install_event_callbacks() {
    glfwSetKeyCallback(window_, on_key);
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int c) {
        on_event(w);
        of(w).input_.on_char(c);
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
        on_event(w);
        of(w).input_.on_mouse_button(button, action);
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double dx, double dy) {
        on_event(w);
        of(w).input_.on_scroll(dx, dy);
    });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
        on_event(w);
        of(w).input_.on_cursor_pos(x, y);
    });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) {
        on_event(w);
        ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
        on_event(w);
        platform::accessibility_window_focus(focused == GLFW_TRUE);
        ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) { on_event(w); });
    glfwSetWindowRefreshCallback(window_, on_event);
    glfwSetDropCallback(window_, on_drop);
    glfwSetWindowContentScaleCallback(window_, on_content_scale);
}

// The window with the context of the first renderer on the ladder that the system can give.
Result<void> MainWindow::create_window(Renderer& chosen) {
    // The size is in points: GLFW multiplies it by the content scale (X11's Xft.dpi, the
    // monitor's DPI on Windows, where it also resizes the window on a monitor of another scale).
    const std::vector<WorkArea> monitors = monitor_work_areas();
    const WindowSize size = clamp_to_largest_monitor({kInitialWidth, kInitialHeight}, monitors);
    Error failure("the window could not be created");
    for (const Renderer renderer : kRendererLadder) {
        glfwDefaultWindowHints();
        request_context(renderer);
        glfwWindowHint(GLFW_SAMPLES, 0);
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
        // Shown once it is sized and placed to fit the screen with its frame.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(size.width, size.height, kAppName, nullptr, nullptr);
        if (window_ != nullptr) {
            chosen = renderer;
            return {};
        }
        // When the last renderer fails too, its reason is the one reported.
        failure = glfw_failure();
    }
    return fail(std::move(failure));
}

// The outer frame, title bar and borders included, fits the work area of the monitor the window
// opens on (on Windows the system places a new window where its bottom may be under the task
// bar). The frame is known before the window shows: Windows computes it, an X window manager
// that reports frame extents is asked for them.
void MainWindow::fit_to_work_area() {
    const ScreenRect area = work_area_of(window_);
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    glfwGetWindowContentScale(window_, &x_scale, &y_scale);
    const WindowSize size = fit_frame_to_work_area({kInitialWidth, kInitialHeight},
                                                   usable_scale(x_scale), frame_of(window_), area);
    glfwSetWindowSize(window_, size.width, size.height);
#ifdef _WIN32
    // Elsewhere the window manager places the window when it shows, inside the work area.
    ScreenPoint pos;
    glfwGetWindowPos(window_, &pos.x, &pos.y);
    const ScreenPoint placed = keep_frame_on_work_area(pos, size, frame_of(window_), area);
    if (placed != pos) glfwSetWindowPos(window_, placed.x, placed.y);
#endif
    // A window manager without frame extents answers the question late or never: not an error.
    glfwGetError(nullptr);
}

Result<void> MainWindow::start() {
    if (glfw_started_) return {};
    if (glfwInit() == GLFW_FALSE) return fail(glfw_failure());
    glfw_started_ = true;
    platform::ignore_vanished_message_targets();
    return {};
}

Result<void> MainWindow::open(RgbaImage&& logo) {
    if (auto started = start(); !started) return started;
    Renderer renderer = Renderer::OpenGL3;
    if (auto created = create_window(renderer); !created) return created;
    glfwSetWindowUserPointer(window_, this);
    // Before anything starts GTK, whose own accessibility would take the tree's place.
    platform::start_accessibility_export(window_, [this] { event_seen_ = true; });
    fit_to_work_area();
    glfwShowWindow(window_);
    {
        // Scaled once the window is on the screen, so that the scaling does not delay it. The
        // desktop gets the sizes it shows rather than the whole logo (on X11 a full-size icon is
        // 12.6 MB sent to the server); the window system keeps its own copy of what it gets.
        const std::vector<RgbaImage> icons = window_icons(std::move(logo));
        std::vector<GLFWimage> images;
        for (const RgbaImage& icon : icons) {
            images.push_back(
                {icon.width, icon.height, const_cast<unsigned char*>(icon.pixels.data())});
        }
        glfwSetWindowIcon(window_, static_cast<int>(images.size()), images.data());
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);

    float x_scale = 1.0f;
    float y_scale = 1.0f;
    glfwGetWindowContentScale(window_, &x_scale, &y_scale);
    context_ = create_ui_context(nullptr, usable_scale(x_scale));
    limit_font_texture(max_texture_size());
    install_event_callbacks();
    platform_backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
    if (!platform_backend_) return fail(glfw_failure());
    if (!renderer_.init(renderer)) return fail("the OpenGL renderer could not be set up");
    input_.attach(window_);
    return {};
}

void MainWindow::draw_frame(KavriCsrApp& app) {
    if (new_scale_ > 0.0f) set_ui_scale(std::exchange(new_scale_, 0.0f));
    if (prepare_fonts(app)) font_texture_.upload(*ImGui::GetIO().Fonts, renderer_.renderer());
    // A frame whose input brought text without glyphs is built again with them, unseen. The
    // queue hands over its batch once, after the backend has read the live pointer; the second
    // pass sees the same pointer and buttons again (so no click is taken twice nor lost).
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 pointer;
    bool buttons[IM_ARRAYSIZE(io.MouseDown)] = {};
    for (int pass = 0; pass < 2; ++pass) {
        renderer_.new_frame();
        ImGui_ImplGlfw_NewFrame();
        if (pass == 0) {
            input_.apply(io);
            pointer = io.MousePos;
            std::copy(std::begin(io.MouseDown), std::end(io.MouseDown), std::begin(buttons));
        } else {
            io.MousePos = pointer;
            std::copy(std::begin(buttons), std::end(buttons), std::begin(io.MouseDown));
        }
        a11y::accessibility().begin_frame(io, pass == 0);
        ImGui::NewFrame();
        app.update();
        ImGui::Render();
        if (!prepare_fonts(app)) break;
        font_texture_.upload(*ImGui::GetIO().Fonts, renderer_.renderer());
    }
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kNearWhite.x, kNearWhite.y, kNearWhite.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    snap_glyphs_to_pixels(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
    renderer_.draw(ImGui::GetDrawData());
    glfwSwapBuffers(window_);
    a11y::accessibility().publish();
}

void MainWindow::run(KavriCsrApp& app) {
    GLFWwindow* window = window_;
    set_close_request_handler([window] { glfwSetWindowShouldClose(window, GLFW_TRUE); });
    int pending = kSettleFrames;
    while (glfwWindowShouldClose(window_) == GLFW_FALSE) {
        if (pending <= 0) {
            platform::wait_for_events();
        } else {
            glfwPollEvents();
        }
        if (event_seen_ || a11y::accessibility().requests_pending()) pending = kSettleFrames;
        event_seen_ = false;
        if (pending <= 0) continue;
        --pending;
        std::ranges::move(dropped_files_, std::back_inserter(app.shell.dropped_files));
        dropped_files_.clear();
        draw_frame(app);
        if (input_.pending() || a11y::accessibility().requests_pending()) {
            pending = std::max(pending, 1);
        }
    }
    set_close_request_handler({});
}

}  // namespace kavri
