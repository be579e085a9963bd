/*
 * Puts the toolkit's two OpenGL backends, shader-based and fixed-function, behind one set of
 * calls. request_context comes before the window is created, init once its context is current,
 * then new_frame and draw for each frame, and shutdown while the context still exists. The
 * renderer given to init is remembered and decides which backend the later calls reach.
 */
#include "shell/renderer.h"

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
    // Clearing the flag as it is read makes a second call, or one after a failed init, do nothing.
    if (!std::exchange(running_, false)) return;
    if (renderer_ == Renderer::OpenGL3) {
        ImGui_ImplOpenGL3_Shutdown();
    } else {
        ImGui_ImplOpenGL2_Shutdown();
    }
}

bool RendererBackend::init(Renderer renderer) {
    renderer_ = renderer;
    running_ = renderer == Renderer::OpenGL3 ? ImGui_ImplOpenGL3_Init("#version 150")
                                             : ImGui_ImplOpenGL2_Init();
    return running_;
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

// Rounds the driver's limit down to a power of two: 5000 gives 4096, 16384 stays as it is. If the
// query writes nothing, the result is 64. Needs a current context.
int max_texture_size() {
    GLint reported = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &reported);
    // OpenGL 1.1 promises at least 64.
    int size = 64;
    while (size <= reported / 2) size *= 2;
    return size;
}

}  // namespace kavri
