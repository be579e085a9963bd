#pragma once

#include "ui/shell/renderer.h"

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

    // Uploads the built atlas (see prepare_fonts) in the form `renderer` draws and frees its
    // pixels.
    void upload(ImFontAtlas& atlas, Renderer renderer);
    // Deletes the texture; call before the OpenGL context goes.
    void release();

  private:
    unsigned int texture_ = 0;
};

}  // namespace kavri
