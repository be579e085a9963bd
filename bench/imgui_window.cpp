// The floor of the window benchmarks for this stack: a minimal Dear ImGui window made the way the
// program makes its own (the same GLFW hints and size, the same backends, renderer and font
// set-up, one small text window drawn when events arrive) and nothing else: no application
// state beyond the fonts' glyph list, no icon, no dialogs.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <cstdio>

#include "ui/fonts/font_texture.h"
#include "ui/fonts/fonts.h"
#include "ui/shell/app.h"
#include "ui/shell/main_window.h"
#include "ui/shell/renderer.h"
#include "ui/shell/scale.h"
#include "ui/shell/style.h"

int main() {
    using namespace kavri;
    if (glfwInit() == GLFW_FALSE) {
        std::fprintf(stderr, "Error: GLFW could not start\n");
        return 1;
    }
    glfwDefaultWindowHints();
    request_context(Renderer::OpenGL3);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window =
        glfwCreateWindow(kInitialWidth, kInitialHeight, "Minimal ImGui window", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "Error: no window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    glfwGetWindowContentScale(window, &x_scale, &y_scale);
    ImGuiContext* context = create_ui_context(nullptr, usable_scale(x_scale));
    limit_font_texture(max_texture_size());
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    RendererBackend renderer;
    if (!renderer.init(Renderer::OpenGL3)) {
        std::fprintf(stderr, "Error: no renderer\n");
        return 1;
    }
    FontTexture font_texture;
    const KavriCsrApp fonts_only;  // prepare_fonts asks a state for its texts
    while (glfwWindowShouldClose(window) == GLFW_FALSE) {
        if (prepare_fonts(fonts_only))
            font_texture.upload(*ImGui::GetIO().Fonts, Renderer::OpenGL3);
        renderer.new_frame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("Minimal");
        ImGui::TextUnformatted("Kavri CSR Assistant");
        ImGui::End();
        ImGui::Render();
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(kNearWhite.x, kNearWhite.y, kNearWhite.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.draw(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        glfwWaitEvents();
    }
    font_texture.release();
    renderer.shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
