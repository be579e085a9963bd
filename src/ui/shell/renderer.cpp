#include "ui/shell/renderer.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <utility>

namespace kavri {

void request_context(Renderer renderer) {
    if (renderer == Renderer::OpenGL3) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    // The fixed-function renderer takes whatever context the system gives by default.
}

void RendererBackend::shutdown() {
    if (!std::exchange(running_, false)) return;
    if (renderer_ == Renderer::OpenGL3) {
        ImGui_ImplOpenGL3_Shutdown();
    } else {
        ImGui_ImplOpenGL2_Shutdown();
    }
}

bool RendererBackend::init(Renderer renderer) {
    renderer_ = renderer;
    // The fixed-function backend has nothing but a font texture, which it would make at its first
    // frame; it never gets to (new_frame).
    if (renderer == Renderer::OpenGL2) {
        running_ = ImGui_ImplOpenGL2_Init();
        return running_;
    }
    running_ = ImGui_ImplOpenGL3_Init("#version 150");
    if (!running_) return false;
    // The shader backend uploads io.Fonts as RGBA when it creates its device objects: give it a
    // one-pixel stand-in for that moment and delete what it uploaded.
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* const atlas = io.Fonts;
    ImFontAtlas stand_in;
    stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
    *stand_in.TexPixelsRGBA32 = 0xFFFFFFFFu;
    stand_in.TexWidth = 1;
    stand_in.TexHeight = 1;
    io.Fonts = &stand_in;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = atlas;
    return true;
}

void RendererBackend::new_frame() {
    // The fixed-function backend would only make its font texture here, which FontTexture owns.
    if (renderer_ == Renderer::OpenGL3) ImGui_ImplOpenGL3_NewFrame();
}

void RendererBackend::draw(ImDrawData* draw_data) {
    if (renderer_ == Renderer::OpenGL3) {
        ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    } else {
        ImGui_ImplOpenGL2_RenderDrawData(draw_data);
    }
}

int max_texture_size() {
    GLint reported = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &reported);
    // OpenGL 1.1 promises at least 64.
    int size = 64;
    while (size <= reported / 2) size *= 2;
    return size;
}

}  // namespace kavri
