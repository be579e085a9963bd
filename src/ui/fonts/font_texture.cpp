/*
 * Moves the font atlas's coverage pixels into one OpenGL texture, in a format chosen by the
 * renderer and by what the context supports, then hands the texture's id to the atlas and drops
 * the pixels. The texture name is kept between uploads, so a rebuilt atlas replaces the image in
 * place until release deletes it.
 */
#include "ui/fonts/font_texture.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// OpenGL 3.x names that Windows' 1.1 header lacks.
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace kavri {
namespace {

bool texture_swizzle_supported() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // A missing or unreadable version falls through to the extension check, as does "3.2"; "3.3"
    // passes here.
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 3 || (major == 3 && minor >= 3))) {
        return true;
    }
    return glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

}  // namespace

void FontTexture::upload(ImFontAtlas& atlas, Renderer renderer) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // ImGui builds the atlas here if it holds no pixels, as after the ClearTexData below.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels == nullptr) return;

    GLint bound = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are tightly packed bytes: at an alignment of 4, a row of 510 would be read as 512 and
    // the glyphs would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (renderer == Renderer::OpenGL2) {
        // Fixed-function texturing modulates the vertex colour by the texture: an alpha-only
        // texture keeps the colour and multiplies the alpha by the coverage (OpenGL 1.1).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     pixels);
    } else if (texture_swizzle_supported()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        // A stored coverage of 128 is sampled as (1, 1, 1, 0.5).
        const GLint white_with_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    } else {
        // White RGBA with the coverage as alpha, as the toolkit itself would convert it.
        std::vector<unsigned int> rgba(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            rgba[i] = IM_COL32(255, 255, 255, pixels[i]);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
    }
    // The caller's unpack alignment and texture binding are put back as they were found.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));

    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)));
    // glTexImage2D has copied the pixels by now, so they can go.
    atlas.ClearTexData();
}

void FontTexture::release() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    // Zero makes a second release harmless and a later upload generate a new name.
    texture_ = 0;
}

}  // namespace kavri
