#pragma once

#include "shell/renderer.h"

struct ImFontAtlas;

namespace kavri {

// The font atlas on the GPU as a one-channel, 8-bit texture, a quarter of the RGBA texture the
// backends would make: the shader renderer reads it as white with the glyphs' coverage as alpha (a
// texture swizzle; without swizzles, OpenGL before 3.3 without ARB_texture_swizzle, it falls back
// to RGBA), the fixed-function renderer as an alpha texture. The atlas's own copy of the pixels is
// freed after each upload. Needs the window's OpenGL context current in every call.
class FontTexture {
  public:
    FontTexture() = default;
    FontTexture(const FontTexture&) = delete;
    FontTexture& operator=(const FontTexture&) = delete;

    // Lets the backend create its shaders and buffers without uploading the atlas as RGBA; call
    // once right after the backend's init.
    void take_over_from_backend(Renderer renderer);
    // Uploads the built atlas (see prepare_fonts) and frees its pixels.
    void upload(ImFontAtlas& atlas);
    // Deletes the texture; call before the OpenGL context goes.
    void release();

  private:
    unsigned int texture_ = 0;
    Renderer renderer_ = Renderer::OpenGL3;
};

}  // namespace kavri
