/*
 * Opens the program's window, runs its frame loop and takes everything down again at the end. The
 * GLFW callbacks record what happened in file-scope state: an event flag, key taps, dropped paths
 * and the first error. The loop in run_main_window turns that state into frames: a recorded event
 * renews a budget of kSettleFrames, and once the budget is spent the loop sleeps until something
 * happens. Set-up goes from GLFW to the window, its OpenGL context, the toolkit and the app state,
 * and the end runs in reverse because each step depends on the ones before it.
 */
#include "shell/main_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "platform/embedded.h"
#include "platform/paths.h"
#include "shell/key_taps.h"
#include "shell/widgets.h"
#include "shell/window_close.h"

namespace kavri {
namespace {

// After an event the toolkit needs a few frames to settle: a press and release that arrive
// together take two frames, a page drawn for the first time learns its height in the next frame
// and only then shows its scroll bar, which re-wraps the text once more.
constexpr int kSettleFrames = 6;

// GLFW takes plain function pointers, which can't carry captured state, so what the callbacks
// share with run_main_window lives at file scope.
std::string g_glfw_error;
bool g_event_seen = false;
KeyTaps g_key_taps;
std::vector<std::filesystem::path> g_dropped_files;

// A null description leaves the text empty, so a later report can still fill it, and fail_to_start
// has a fallback text if none does.
void record_glfw_error(int /*code*/, const char* description) {
    // The first report names the cause; later ones are consequences.
    if (g_glfw_error.empty()) g_glfw_error = description != nullptr ? description : "";
}

void fail_to_start() {
    const std::string description =
        g_glfw_error.empty() ? std::string("the window could not be created") : g_glfw_error;
    std::fprintf(stderr, "Error: %s\n", description.c_str());
}

// Every input event, also those the toolkit's own callbacks chain to, asks for frames.
void on_key(GLFWwindow*, int key, int, int action, int) {
    g_event_seen = true;
    g_key_taps.on_key(key, action);
}
void on_char(GLFWwindow*, unsigned int) {
    g_event_seen = true;
}
void on_mouse_button(GLFWwindow*, int, int, int) {
    g_event_seen = true;
}
void on_scroll(GLFWwindow*, double, double) {
    g_event_seen = true;
}
void on_cursor_pos(GLFWwindow*, double, double) {
    g_event_seen = true;
}
void on_cursor_enter(GLFWwindow*, int) {
    g_event_seen = true;
}
void on_focus(GLFWwindow*, int) {
    g_event_seen = true;
}
void on_size(GLFWwindow*, int, int) {
    g_event_seen = true;
}
void on_refresh(GLFWwindow*) {
    g_event_seen = true;
}
// The toolkit hands over UTF-8 paths on every platform.
void on_drop(GLFWwindow*, int count, const char** paths) {
    g_event_seen = true;
    // GLFW's path strings are valid only during the callback, so each is converted here and kept
    // until the next frame hands it to the app.
    for (int i = 0; i < count; ++i) g_dropped_files.push_back(platform::path_from_text(paths[i]));
}

void install_event_callbacks(GLFWwindow* window) {
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetWindowSizeCallback(window, on_size);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetDropCallback(window, on_drop);
}

// Needs an initialised GLFW. The positions are read but dropped, since only the sizes matter for
// the clamp; without monitors the list is empty and the wanted size stands.
std::vector<WorkArea> monitor_work_areas() {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<WorkArea> areas;
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        WorkArea area;
        glfwGetMonitorWorkarea(monitors[i], &x, &y, &area.width, &area.height);
        areas.push_back(area);
    }
    return areas;
}

// Both backends must start their frame before ImGui::NewFrame, and app.update() may draw widgets
// only between that call and ImGui::Render. The viewport uses the framebuffer size, in pixels,
// which differs from the window size on scaled displays.
void draw_frame(GLFWwindow* window, KavriCsrApp& app) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kNearWhite.x, kNearWhite.y, kNearWhite.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

// Created only after glfwInit has succeeded, so every later return from run_main_window ends GLFW,
// the early error returns included.
struct GlfwSession {
    ~GlfwSession() { glfwTerminate(); }
};

}  // namespace

// The largest monitor is the one with the greatest area, the first of them on a tie, and each side
// is clamped on its own. With 1366x728 and 800x600 monitors, a wanted 900x880 becomes 900x728. No
// monitors, or a largest area with an empty side, leaves the wanted size unchanged.
WindowSize clamp_to_largest_monitor(WindowSize wanted, std::span<const WorkArea> monitors) {
    const auto area = [](const WorkArea& m) {
        // Widened before multiplying, so that large sides can't overflow int.
        return static_cast<long long>(m.width) * static_cast<long long>(m.height);
    };
    const auto largest = std::ranges::max_element(monitors, {}, area);
    if (largest == monitors.end() || largest->width <= 0 || largest->height <= 0) return wanted;
    return {std::min(wanted.width, largest->width), std::min(wanted.height, largest->height)};
}

// The 4 makes stb convert to RGBA whatever the file holds; `channels` receives the file's own
// count and is not used. The pixels are therefore width * height * 4 bytes, 1024 for a 16x16
// image, and are copied out before stb's buffer is freed.
Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> png) {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels,
                              4),
        stbi_image_free);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        // stb leaves the reason empty for some truncated files.
        return fail(reason != nullptr && *reason != '\0' ? reason : "unknown decoder error");
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    return image;
}

KavriCsrApp create_app() {
    install_style();
    load_fonts();
    return KavriCsrApp::new_app();
}

int run_main_window() {
    // A consistency check of the build, before any window exists.
    Result<RgbaImage> icon = decode_png_rgba(embedded::app_logo_png());
    if (!icon) {
        std::fprintf(stderr, "app logo PNG should be valid: %s\n", icon.error().message().c_str());
        return 101;
    }

    // Set before glfwInit, so that a failing initialisation is recorded as well.
    glfwSetErrorCallback(record_glfw_error);
    if (glfwInit() == GLFW_FALSE) {
        fail_to_start();
        return 1;
    }
    GlfwSession session;

    // A 3.2 core context matches the \"#version 150\" shaders requested below; hints count only
    // for windows created after them.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    const std::vector<WorkArea> monitors = monitor_work_areas();
    const WindowSize size = clamp_to_largest_monitor({kInitialWidth, kInitialHeight}, monitors);
    GLFWwindow* window = glfwCreateWindow(size.width, size.height, kAppName, nullptr, nullptr);
    if (window == nullptr) {
        fail_to_start();
        return 1;
    }
    const GLFWimage image{icon->width, icon->height, icon->pixels.data()};
    glfwSetWindowIcon(window, 1, &image);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Installed before the toolkit's, which chains to them.
    install_event_callbacks(window);
    bool started = ImGui_ImplGlfw_InitForOpenGL(window, true);
    started = started && ImGui_ImplOpenGL3_Init("#version 150");
    if (!started) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        fail_to_start();
        return 1;
    }

    {
        KavriCsrApp app = create_app();
        // Only sets a flag, so a close requested while a frame is drawn lets that frame finish;
        // the loop condition sees the flag before it could wait again.
        set_close_request_handler([window] { glfwSetWindowShouldClose(window, GLFW_TRUE); });
        // The first frames are drawn without waiting for any event.
        int pending = kSettleFrames;
        while (glfwWindowShouldClose(window) == GLFW_FALSE) {
            if (pending <= 0) {
                glfwWaitEvents();
            } else {
                glfwPollEvents();
            }
            if (g_event_seen) pending = kSettleFrames;
            g_event_seen = false;
            // The wait can also end without one of the callbacks having run; then there is nothing
            // to draw.
            if (pending <= 0) continue;
            --pending;
            g_key_taps.before_frame(ImGui::GetIO());
            // Handed over before the frame, so that its update already sees the files. Moving
            // leaves emptied paths behind, hence the clear.
            std::ranges::move(g_dropped_files, std::back_inserter(app.dropped_files));
            g_dropped_files.clear();
            draw_frame(window, app);
            // The frame just drawn showed a tapped key as down, so one more must show it released.
            // If that frame used up the budget, pending goes from 0 back to 1 and the loop polls
            // instead of sleeping.
            if (g_key_taps.after_frame(ImGui::GetIO())) pending = std::max(pending, 1);
        }
        // The handler holds the raw window pointer, so it is removed before the window is
        // destroyed.
        set_close_request_handler({});
    }

    // The renderer needs the window's OpenGL context to delete its objects, and both backends need
    // the toolkit's context, so the window goes last.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return 0;
}

}  // namespace kavri
