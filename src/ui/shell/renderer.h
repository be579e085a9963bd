#pragma once

#include <array>

struct ImDrawData;

namespace kavri {

// How the window draws. OpenGL 3.2 core with the toolkit's shader renderer where the system
// offers it; otherwise any older context with the toolkit's fixed-function renderer, which needs
// no more than OpenGL 1.1 with client arrays (Windows' own software renderer on virtual machines
// and remote desktops, old drivers). Chosen once, when the window is created.
enum class Renderer { OpenGL3, OpenGL2 };

// The renderers to try, best first.
inline constexpr std::array<Renderer, 2> kRendererLadder{Renderer::OpenGL3, Renderer::OpenGL2};

// Sets GLFW's context hints for a window drawn by `renderer`; call after glfwDefaultWindowHints.
void request_context(Renderer renderer);

// The toolkit's renderer backend for the chosen renderer. The font atlas is not the backend's:
// the backend never uploads it (FontTexture does). Every call needs the window's context current.
class RendererBackend {
  public:
    // Sets the backend up in the current ImGui context, its shaders and buffers made, no font
    // texture; false when it cannot run.
    bool init(Renderer renderer);
    // Takes the backend down again, before the ImGui context goes; does nothing when not set up.
    void shutdown();
    void new_frame();
    void draw(ImDrawData* draw_data);
    Renderer renderer() const { return renderer_; }

  private:
    Renderer renderer_ = Renderer::OpenGL3;
    bool running_ = false;
};

// The largest texture side the current context takes, as a power of two.
int max_texture_size();

}  // namespace kavri
