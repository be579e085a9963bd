// Frames drawn through each renderer into a hidden window: widget submission, layout, draw lists
// and the renderer's OpenGL calls, finished with glFinish. Needs a display; under Xvfb, Mesa's
// software OpenGL does the drawing on its own threads, so the CPU column is the program's part.
//   MESA_GL_VERSION_OVERRIDE=2.1 xvfb-run -a build/release/bench/bench_renderer
// (The OpenGL 3.2 case is skipped where the system cannot give that context, as with the
// override; run once without it for both.)
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "ui/fonts/font_texture.h"
#include "ui/fonts/fonts.h"
#include "ui/shell/app.h"
#include "ui/shell/renderer.h"
#include "ui/shell/style.h"

namespace {

class HiddenWindow {
  public:
    explicit HiddenWindow(kavri::Renderer renderer) {
        // GLFW stays up between the cases: an X server started without -noreset (xvfb-run's)
        // resets when its last client goes and refuses connections meanwhile.
        static const bool started = glfwInit() == GLFW_TRUE;
        if (!started) return;
        glfwDefaultWindowHints();
        kavri::request_context(renderer);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(900, 880, "bench", nullptr, nullptr);
        if (window_ == nullptr) return;
        glfwMakeContextCurrent(window_);
        context_ = kavri::create_ui_context();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(900.0f, 880.0f);
        io.DeltaTime = 1.0f / 60.0f;
        kavri::limit_font_texture(kavri::max_texture_size());
        ready_ = backend_.init(renderer);
    }
    ~HiddenWindow() {
        if (context_ != nullptr) {
            texture_.release();
            backend_.shutdown();
            ImGui::DestroyContext(context_);
        }
        if (window_ != nullptr) glfwDestroyWindow(window_);
    }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    bool ready() const { return ready_; }

    void frame(kavri::KavriCsrApp& app) {
        if (kavri::prepare_fonts(app)) texture_.upload(*ImGui::GetIO().Fonts, backend_.renderer());
        backend_.new_frame();
        ImGui::NewFrame();
        app.update();
        ImGui::Render();
        glViewport(0, 0, 900, 880);
        glClear(GL_COLOR_BUFFER_BIT);
        backend_.draw(ImGui::GetDrawData());
        glFinish();
    }

  private:
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    kavri::RendererBackend backend_;
    kavri::FontTexture texture_;
    bool ready_ = false;
};

void run(benchmark::State& state, kavri::Renderer renderer, kavri::AppMode mode) {
    HiddenWindow window(renderer);
    if (!window.ready()) {
        state.SkipWithError("no window with this renderer's context");
        return;
    }
    kavri::KavriCsrApp app = kavri::KavriCsrApp::new_app();
    app.terms_accepted = true;
    app.mode = mode;
    for (int i = 0; i < 5; ++i) window.frame(app);
    for (auto _ : state) window.frame(app);
}

void BM_OpenGL3CsrPage(benchmark::State& state) {
    run(state, kavri::Renderer::OpenGL3, kavri::AppMode::GenerateCsr);
}
void BM_OpenGL2CsrPage(benchmark::State& state) {
    run(state, kavri::Renderer::OpenGL2, kavri::AppMode::GenerateCsr);
}
void BM_OpenGL2KeystorePage(benchmark::State& state) {
    run(state, kavri::Renderer::OpenGL2, kavri::AppMode::CreateKeystore);
}

BENCHMARK(BM_OpenGL3CsrPage);
BENCHMARK(BM_OpenGL2CsrPage);
BENCHMARK(BM_OpenGL2KeystorePage);

}  // namespace

BENCHMARK_MAIN();
