#include "ui/fonts/fonts.h"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/platform/embedded.h"
#include "ui/shell/pages.h"
#include "ui/shell/style.h"

namespace kavri {
namespace {

using FontBytes = std::span<const unsigned char> (*)();

struct Role {
    ImFont* Fonts::*font;
    FontBytes bytes;
    float points;
};
// The text roles in the atlas's order; body is the default font.
constexpr std::array<Role, 7> kRoles{{
    {&Fonts::body, embedded::noto_sans_regular, 18.0f},
    {&Fonts::body_bold, embedded::noto_sans_bold, 18.0f},
    {&Fonts::body_italic, embedded::noto_sans_italic, 18.0f},
    {&Fonts::small, embedded::noto_sans_regular, 16.0f},
    {&Fonts::small_bold, embedded::noto_sans_bold, 16.0f},
    {&Fonts::heading, embedded::noto_sans_regular, 28.0f},
    {&Fonts::heading_bold, embedded::noto_sans_bold, 28.0f},
}};
constexpr std::array<FontBytes, 3> kEmbeddedFaces{
    embedded::noto_sans_regular, embedded::noto_sans_bold, embedded::noto_sans_italic};

// The program's own texts need printable ASCII and the em dash (rules and hints); the toolkit
// uses the ellipsis for cut-off text. U+FFFD, drawn for every code point that no font has, comes
// when the first such code point does: each font's look-up table spans every code point up to
// the highest it holds, and U+FFFD alone would make that 64 K entries of 8 bytes per font.
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kLastAscii = 0x7E;
constexpr char32_t kReplacement = 0xFFFD;
constexpr std::array<char32_t, 2> kProgramCodePoints{0x2014, 0x2026};
// More distinct code points than any real name, path or message holds: a pasted dictionary does
// not grow the atlas without bound (what is beyond is drawn as U+FFFD).
constexpr std::size_t kMaxExtraCodePoints = 8192;
// The toolkit's sharper horizontal sampling, as the program has always drawn its text.
constexpr int kOversampleH = 2;
// Glyphs are rasterised at no less than a quarter of their size to fit a small texture.
constexpr float kSmallestRasterFactor = 0.25f;

// A system font merged into the atlas: the parts of it read so far (ImGui rasterises from them)
// and its face opened once to answer which code points it has.
struct FallbackFont {
    platform::FontFace face;
    std::unique_ptr<platform::PagedFont> file;
    std::unique_ptr<platform::OpenFace> open;

    std::span<const unsigned char> data() const { return file->bytes(); }
};

bool sorted_contains(const std::vector<char32_t>& sorted, char32_t code_point) {
    return std::ranges::binary_search(sorted, code_point);
}

void insert_sorted(std::vector<char32_t>& sorted, std::vector<char32_t> more) {
    sorted.insert(sorted.end(), more.begin(), more.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

// Adds a font configuration as ImFontAtlas::AddFont does, without its copy of the font data
// (which 1.86 makes even when told the caller keeps the data): the embedded fonts live in the
// program image and the fallback fonts in their pages (platform::PagedFont).
ImFont* add_config(ImFontAtlas& atlas, ImFontConfig config) {
    config.FontDataOwnedByAtlas = false;
    if (!config.MergeMode) {
        atlas.Fonts.push_back(IM_NEW(ImFont));
        config.DstFont = atlas.Fonts.back();
    }
    if (config.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) {
        config.DstFont->EllipsisChar = config.EllipsisChar;
    }
    atlas.ConfigData.push_back(config);
    atlas.TexReady = false;
    return config.DstFont;
}

// The fonts of one atlas and the code points it is built with.
class AtlasFonts {
  public:
    AtlasFonts(ImFontAtlas& atlas, float scale) : scale_(scale) {
        held_.assign(kProgramCodePoints.begin(), kProgramCodePoints.end());
        update_ranges();
        for (std::size_t i = 0; i < kEmbeddedFaces.size(); ++i) {
            embedded_[i] = platform::OpenFace::open(kEmbeddedFaces[i](), 0);
        }
        for (const Role& role : kRoles) {
            const std::span<const unsigned char> bytes = role.bytes();
            ImFontConfig config;
            config.FontData = const_cast<unsigned char*>(bytes.data());
            config.FontDataSize = static_cast<int>(bytes.size());
            config.SizePixels = role.points * scale_;
            config.OversampleH = kOversampleH;
            config.GlyphRanges = ranges_.Data;
            roles.*role.font = add_config(atlas, config);
        }
    }

    float scale() const { return scale_; }
    void set_scale(float scale) {
        if (scale != scale_) rescale_ = true;
        scale_ = scale;
    }
    void set_texture_limit(int limit) {
        if (limit != texture_limit_) rescale_ = true;
        texture_limit_ = limit;
    }

    void want(char32_t code_point) {
        if (code_point <= kLastAscii) return;
        if (sorted_contains(held_, code_point) || sorted_contains(unavailable_, code_point)) return;
        pending_.push_back(code_point);
    }

    void want(std::string_view text) {
        const char* at = text.data();
        const char* const end = at + text.size();
        while (at < end) {
            if (static_cast<unsigned char>(*at) < 0x80) {
                ++at;
                continue;
            }
            // The toolkit's own decoder, so that the code points are the ones it will look up.
            unsigned int code_point = 0;
            const int length = ImTextCharFromUtf8(&code_point, at, end);
            if (length <= 0) break;
            at += length;
            want(static_cast<char32_t>(code_point));
        }
    }

    // Builds the atlas when it was never built, lacks asked-for glyphs, changed scale or has a
    // new texture limit.
    bool build_if_needed(ImFontAtlas& atlas) {
        if (pending_.empty() && !rescale_ && atlas.IsBuilt()) return false;
        if (std::exchange(rescale_, false)) {
            // A new scale or limit starts from the full quality again, with every code point
            // given up for room asked for anew.
            atlas.TexDesiredWidth = 0;
            oversample_ = kOversampleH;
            raster_factor_ = 1.0f;
            std::erase_if(unavailable_, [&](char32_t code_point) {
                return sorted_contains(given_up_, code_point);
            });
            pending_.insert(pending_.end(), given_up_.begin(), given_up_.end());
            given_up_.clear();
        }
        take_pending(atlas);
        build(atlas);
        while (!fits(atlas) && give_up_room(atlas)) build(atlas);
        return true;
    }

    Fonts roles;

  private:
    void build(ImFontAtlas& atlas) {
        update_ranges();
        for (ImFontConfig& config : atlas.ConfigData) {
            config.GlyphRanges = ranges_.Data;
            config.SizePixels = points_of(config.DstFont) * scale_ * raster_factor_;
            config.OversampleH = oversample_;
        }
        // Each build chooses the replacement glyph anew: U+FFFD once held, '?' until then.
        for (ImFont* font : atlas.Fonts) font->FallbackChar = static_cast<ImWchar>(-1);
        if (!atlas.Build()) {
            // A fallback font FreeType could not open after all: build without them.
            atlas.ConfigData.erase(
                std::remove_if(atlas.ConfigData.begin(), atlas.ConfigData.end(),
                               [](const ImFontConfig& config) { return config.MergeMode; }),
                atlas.ConfigData.end());
            fallbacks_.clear();
            atlas.Build();
        }
        use_design_advances(atlas);
        // Glyphs rasterised smaller than they are drawn are scaled up when drawn, so that every
        // size and layout stays as it is.
        for (ImFont* font : atlas.Fonts) font->Scale = 1.0f / raster_factor_;
    }

    // The opened face of a font configuration's data.
    const platform::OpenFace* face_of(const ImFontConfig& config) const {
        for (std::size_t i = 0; i < kEmbeddedFaces.size(); ++i) {
            if (config.FontData == kEmbeddedFaces[i]().data()) return embedded_[i].get();
        }
        for (const auto& font : fallbacks_) {
            if (config.FontData == font->data().data()) return font->open.get();
        }
        return nullptr;
    }

    // FreeType rounds every hinted advance to whole pixels, which makes a line a few per cent
    // shorter or longer than its designed width. Text is laid out by the designed advances, so
    // that lines wrap and widgets sit where the fonts' metrics put them at any scale. A glyph
    // comes from the first configuration of its font that has it, as the atlas builder takes it.
    void use_design_advances(ImFontAtlas& atlas) const {
        for (ImFont* font : atlas.Fonts) {
            for (ImFontGlyph& glyph : font->Glyphs) {
                if (glyph.Codepoint == '\t') continue;
                for (const ImFontConfig& config : atlas.ConfigData) {
                    const platform::OpenFace* face = face_of(config);
                    if (config.DstFont != font || face == nullptr ||
                        !face->has_glyph(glyph.Codepoint)) {
                        continue;
                    }
                    glyph.AdvanceX = face->design_advance(glyph.Codepoint, config.SizePixels);
                    break;
                }
            }
            // The tab the toolkit adds is as wide as its number of spaces.
            const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
            for (ImFontGlyph& glyph : font->Glyphs) {
                if (glyph.Codepoint == '\t' && space != nullptr) {
                    glyph.AdvanceX = space->AdvanceX * IM_TABSIZE;
                }
            }
            font->BuildLookupTable();
        }
    }

    bool fits(const ImFontAtlas& atlas) const {
        return texture_limit_ <= 0 ||
               (atlas.TexWidth <= texture_limit_ && atlas.TexHeight <= texture_limit_);
    }

    // One step down in quality to make the atlas fit the renderer's largest texture: the whole
    // width that the renderer allows, then no horizontal oversampling, then fewer of the extra
    // code points (the highest go first and are drawn as U+FFFD), then glyphs rasterised at half
    // their size. False when nothing is left to give up.
    bool give_up_room(ImFontAtlas& atlas) {
        if (atlas.TexDesiredWidth != texture_limit_) {
            atlas.TexDesiredWidth = texture_limit_;
            return true;
        }
        if (oversample_ > 1) {
            oversample_ = 1;
            return true;
        }
        if (drop_extra_code_points()) return true;
        if (raster_factor_ > kSmallestRasterFactor) {
            raster_factor_ /= 2.0f;
            return true;
        }
        return false;
    }

    // Moves a quarter (at least one) of the extra code points, the highest, to the unavailable.
    bool drop_extra_code_points() {
        std::vector<char32_t> extra;
        std::ranges::copy_if(held_, std::back_inserter(extra), [](char32_t code_point) {
            return code_point != kReplacement &&
                   std::ranges::find(kProgramCodePoints, code_point) == kProgramCodePoints.end();
        });
        if (extra.empty()) return false;
        const std::size_t count = std::max<std::size_t>(1, extra.size() / 4);
        std::vector<char32_t> dropped(extra.end() - static_cast<std::ptrdiff_t>(count),
                                      extra.end());
        std::erase_if(held_,
                      [&](char32_t code_point) { return sorted_contains(dropped, code_point); });
        if (!sorted_contains(held_, kReplacement)) insert_sorted(held_, {kReplacement});
        insert_sorted(unavailable_, dropped);
        insert_sorted(given_up_, std::move(dropped));
        return true;
    }

    float points_of(const ImFont* font) const {
        for (const Role& role : kRoles) {
            if (roles.*role.font == font) return role.points;
        }
        return kRoles.front().points;
    }

    bool embedded_face_has(std::size_t face, char32_t code_point) const {
        return embedded_[face] != nullptr && embedded_[face]->has_glyph(code_point);
    }

    bool embedded_faces_have(char32_t code_point) const {
        for (std::size_t face = 0; face < embedded_.size(); ++face) {
            if (!embedded_face_has(face, code_point)) return false;
        }
        return true;
    }

    bool fallbacks_have(char32_t code_point) const {
        return std::ranges::any_of(fallbacks_, [&](const std::unique_ptr<FallbackFont>& font) {
            return font->open->has_glyph(code_point);
        });
    }

    // Opens the system font that has the code point and merges it into every text role. Counts
    // as one look-up, found or not.
    bool add_fallback_for(ImFontAtlas& atlas, char32_t code_point) {
        const FontFinder& finder = font_finder();
        if (!finder || lookups_ >= kMaxFontLookups) return false;
        ++lookups_;
        std::optional<platform::FontFace> face = finder(code_point);
        if (!face) return false;
        for (const auto& loaded : fallbacks_) {
            // Already merged, yet without this glyph: the finder's answer was wrong.
            if (loaded->face.path == face->path && loaded->face.index == face->index) return false;
        }
        std::unique_ptr<platform::PagedFont> file =
            platform::PagedFont::open(face->path, face->index);
        if (file == nullptr) return false;
        auto font = std::make_unique<FallbackFont>(FallbackFont{*face, std::move(file), nullptr});
        font->open = platform::OpenFace::open(font->data(), face->index);
        if (font->open == nullptr || !font->open->has_glyph(code_point)) return false;
        for (const Role& role : kRoles) {
            ImFontConfig config;
            config.FontData = const_cast<unsigned char*>(font->data().data());
            config.FontDataSize = static_cast<int>(font->data().size());
            config.FontNo = face->index;
            config.SizePixels = role.points * scale_;
            config.OversampleH = kOversampleH;
            config.MergeMode = true;
            config.DstFont = roles.*role.font;
            add_config(atlas, config);
        }
        fallbacks_.push_back(std::move(font));
        return true;
    }

    // Sorts the asked-for code points into those a font has and those none has.
    void take_pending(ImFontAtlas& atlas) {
        std::vector<char32_t> pending = std::exchange(pending_, {});
        insert_sorted(pending, {});
        std::vector<char32_t> found;
        std::vector<char32_t> missing;
        for (const char32_t code_point : pending) {
            if (sorted_contains(held_, code_point) || sorted_contains(unavailable_, code_point)) {
                continue;
            }
            if (held_.size() + found.size() >= kMaxExtraCodePoints) {
                missing.push_back(code_point);
                continue;
            }
            const bool regular = embedded_face_has(0, code_point);
            // A bold or italic face without the glyph gets it from a fallback font too.
            if (regular && embedded_faces_have(code_point)) {
                found.push_back(code_point);
            } else if (fallbacks_have(code_point) || add_fallback_for(atlas, code_point) ||
                       regular) {
                found.push_back(code_point);
            } else {
                missing.push_back(code_point);
            }
        }
        read_fallback_glyphs(found, missing);
        if (!missing.empty() && !sorted_contains(held_, kReplacement) &&
            std::ranges::find(found, kReplacement) == found.end()) {
            std::vector<char32_t> replacement{kReplacement};
            read_fallback_glyphs(replacement, missing);
            found.insert(found.end(), replacement.begin(), replacement.end());
        }
        insert_sorted(held_, std::move(found));
        insert_sorted(unavailable_, std::move(missing));
    }

    // Reads from the fallback fonts what drawing the code points needs, each from the first that
    // has it, as the atlas builder takes it. One whose font can no longer be read as it was (the
    // file changed since) is missing unless the regular face has it.
    void read_fallback_glyphs(std::vector<char32_t>& found, std::vector<char32_t>& missing) {
        std::vector<std::vector<char32_t>> wanted(fallbacks_.size());
        for (const char32_t code_point : found) {
            if (embedded_faces_have(code_point)) continue;
            for (std::size_t i = 0; i < fallbacks_.size(); ++i) {
                if (fallbacks_[i]->open->has_glyph(code_point)) {
                    wanted[i].push_back(code_point);
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < fallbacks_.size(); ++i) {
            if (wanted[i].empty() || fallbacks_[i]->file->read_glyphs(wanted[i])) continue;
            for (const char32_t code_point : wanted[i]) {
                if (embedded_face_has(0, code_point)) continue;
                std::erase(found, code_point);
                missing.push_back(code_point);
            }
        }
    }

    // Printable ASCII and every held code point as ranges, ended by a zero.
    void update_ranges() {
        ranges_.clear();
        ranges_.push_back(static_cast<ImWchar>(kFirstPrintable));
        ranges_.push_back(static_cast<ImWchar>(kLastAscii));
        for (std::size_t i = 0; i < held_.size();) {
            std::size_t last = i;
            while (last + 1 < held_.size() && held_[last + 1] == held_[last] + 1) ++last;
            ranges_.push_back(static_cast<ImWchar>(held_[i]));
            ranges_.push_back(static_cast<ImWchar>(held_[last]));
            i = last + 1;
        }
        ranges_.push_back(0);
    }

  public:
    static FontFinder& font_finder() {
        static FontFinder finder = platform::find_font_with_glyph;
        return finder;
    }

  private:
    float scale_ = 1.0f;
    bool rescale_ = false;
    int texture_limit_ = 0;  // the renderer's largest texture side; 0 for none
    int oversample_ = kOversampleH;
    float raster_factor_ = 1.0f;         // glyphs are rasterised at this part of their drawn size
    std::vector<char32_t> held_;         // sorted; in the atlas besides printable ASCII
    std::vector<char32_t> unavailable_;  // sorted; no font has them
    std::vector<char32_t> pending_;      // asked for since the last build
    std::vector<char32_t> given_up_;     // sorted; unavailable for want of texture room
    ImVector<ImWchar> ranges_;
    std::vector<std::unique_ptr<FallbackFont>> fallbacks_;
    // The embedded faces in kEmbeddedFaces's order, opened once.
    std::array<std::unique_ptr<platform::OpenFace>, kEmbeddedFaces.size()> embedded_;
    std::size_t lookups_ = 0;  // of the font finder, never more than kMaxFontLookups
};

struct RegisteredAtlas {
    const ImFontAtlas* atlas = nullptr;
    std::unique_ptr<AtlasFonts> fonts;
};

// The fonts of every atlas loaded so far (the program has one; the tests one per scale).
std::vector<RegisteredAtlas>& registry() {
    static std::vector<RegisteredAtlas> atlases;
    return atlases;
}

AtlasFonts* fonts_of_current_context() {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const RegisteredAtlas& registered : registry()) {
        if (registered.atlas == atlas) return registered.fonts.get();
    }
    return nullptr;
}

}  // namespace

void load_fonts(ImFontAtlas& atlas, float scale) {
    atlas.Clear();
    // FreeType rasterises every glyph. Light hinting aligns the outlines to the pixel grid
    // vertically only, so that letters keep their designed shapes and widths.
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    auto fonts = std::make_unique<AtlasFonts>(atlas, scale);
    std::vector<RegisteredAtlas>& atlases = registry();
    const auto same = std::ranges::find(atlases, &atlas, &RegisteredAtlas::atlas);
    if (same != atlases.end()) {
        same->fonts = std::move(fonts);
    } else {
        atlases.push_back({&atlas, std::move(fonts)});
    }
}

const Fonts& fonts() {
    static const Fonts none;
    const AtlasFonts* current = fonts_of_current_context();
    return current != nullptr ? current->roles : none;
}

float font_scale() {
    const AtlasFonts* current = fonts_of_current_context();
    return current != nullptr ? current->scale() : 1.0f;
}

void set_font_scale(float scale) {
    if (AtlasFonts* current = fonts_of_current_context()) current->set_scale(scale);
}

void limit_font_texture(int max_size) {
    if (AtlasFonts* current = fonts_of_current_context()) current->set_texture_limit(max_size);
}

void want_glyphs(std::string_view text) {
    if (AtlasFonts* current = fonts_of_current_context()) current->want(text);
}

bool prepare_fonts(const KavriCsrApp& app) {
    AtlasFonts* current = fonts_of_current_context();
    if (current == nullptr) return false;
    for_each_state_text(app, [&](std::string_view text) { current->want(text); });
    return current->build_if_needed(*ImGui::GetIO().Fonts);
}

void release_atlas_pixels(ImFontAtlas& atlas) {
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    atlas.ClearTexData();
}

bool font_has_glyphs(const ImFont& font, std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        unsigned int code_point = 0;
        const int length = ImTextCharFromUtf8(&code_point, at, end);
        if (length <= 0) break;
        at += length;
        // Line breaks and tabs are laid out, not drawn.
        if (code_point < kFirstPrintable) continue;
        if (font.FindGlyphNoFallback(static_cast<ImWchar>(code_point)) == nullptr) return false;
    }
    return true;
}

ScopedFontFinder::ScopedFontFinder(FontFinder finder)
    : saved_(std::exchange(AtlasFonts::font_finder(), std::move(finder))) {}

ScopedFontFinder::~ScopedFontFinder() {
    AtlasFonts::font_finder() = std::move(saved_);
}

}  // namespace kavri
