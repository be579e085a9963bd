#pragma once

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/platform/system_fonts.h"

namespace kavri {

struct KavriCsrApp;

// Glyphs on demand. An atlas starts with the glyphs of the program's own texts; before each frame
// prepare_fonts() asks for the code points of every text the frame may draw from the state, and
// the atlas is rebuilt when it lacks some. Code points that the embedded Noto fonts lack come
// from a system font that has them (platform::find_font_with_glyph), merged into every text role;
// a code point that no font has is drawn as U+FFFD. The fonts are rasterised at the UI scale.

// A distinct code point that neither the embedded fonts nor a fallback font already merged has
// costs a look-up among the system's fonts (a sort of every font by fontconfig; on Windows a
// pass over the font folders' character maps). The look-ups are counted per atlas; once this many
// were made, what no merged font has is drawn as U+FFFD, so that pasted text full of rare or
// unassigned code points cannot keep the window busy. Real text needs a handful: a look-up that
// finds a font merges it, and the font then serves the rest of its script.
inline constexpr std::size_t kMaxFontLookups = 256;

// Loads the program's fonts into `atlas` for `scale` pixels per point. fonts() and ui_scale()
// then answer for every context that uses this atlas. The atlas is built by prepare_fonts().
void load_fonts(ImFontAtlas& atlas, float scale);

// The scale (pixels per point) the current context's fonts are rasterised at.
float font_scale();

// Rasterises the current context's fonts at another scale from the next prepare_fonts() on.
void set_font_scale(float scale);

// Keeps the current context's atlas within `max_size` pixels each way (the renderer's largest
// texture; 0 for no limit) from the next prepare_fonts() on. An atlas that would be larger gives
// up quality step by step: no horizontal oversampling, fewer extra code points (drawn as U+FFFD),
// glyphs rasterised smaller and scaled up. Within the limit nothing changes.
void limit_font_texture(int max_size);

// Asks for the glyphs of `text` (UTF-8) in the current context's atlas; they are added by the
// next prepare_fonts().
void want_glyphs(std::string_view text);

// Between frames: asks for the glyphs of the state's texts (never a password's: masked fields
// show asterisks), then builds the atlas if it was never built, lacks glyphs or changed scale.
// Returns true when it built the atlas: its pixels must then be uploaded (FontTexture::upload)
// or released (release_atlas_pixels). Called again after a frame: when the frame's input or
// actions brought text the atlas lacked, the frame is built once more with the new glyphs before
// it is shown, so no replacement box ever reaches the screen.
bool prepare_fonts(const KavriCsrApp& app);

// Without a GPU (tests, benchmarks): gives the built atlas a placeholder texture id and frees its
// pixels.
void release_atlas_pixels(ImFontAtlas& atlas);

// Whether `font` draws every code point of `text` with a glyph of its own, not the replacement
// box (U+FFFD itself counts as its own glyph only where `text` holds it).
bool font_has_glyphs(const ImFont& font, std::string_view text);

// How a font for a code point the embedded fonts lack is found; the system's fonts unless a test
// installed another finder for the lifetime of a ScopedFontFinder.
using FontFinder = std::function<std::optional<platform::FontFace>(char32_t code_point)>;

class ScopedFontFinder {
  public:
    explicit ScopedFontFinder(FontFinder finder);
    ~ScopedFontFinder();
    ScopedFontFinder(const ScopedFontFinder&) = delete;
    ScopedFontFinder& operator=(const ScopedFontFinder&) = delete;

  private:
    FontFinder saved_;
};

}  // namespace kavri
