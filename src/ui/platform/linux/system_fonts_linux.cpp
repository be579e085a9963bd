#include <fontconfig/fontconfig.h>

#include <memory>
#include <string_view>

#include "ui/platform/system_fonts.h"

namespace kavri::platform {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

// Outline formats the program takes fallback glyphs from (TrueType and OpenType CFF outlines).
bool readable_format(FcPattern* font) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const std::string_view name(reinterpret_cast<const char*>(format));
    return name == "TrueType" || name == "CFF";
}

// Every code point that some installed outline font of a readable format covers.
CharSet gather_covered(FcConfig* config) {
    CharSet all(FcCharSetCreate());
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_CHARSET, FC_FONTFORMAT, nullptr));
    if (!all || !pattern || !objects) return CharSet();
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
        FcFontList(config, pattern.get(), objects.get()));
    if (!fonts) return CharSet();
    for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* coverage = nullptr;
        if (readable_format(fonts->fonts[i]) &&
            FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &coverage) == FcResultMatch) {
            FcCharSetMerge(all.get(), coverage, nullptr);
        }
    }
    return all;
}

// The code points some font covers, gathered once per configuration: a code point outside them
// (unassigned, private, or of a script no font has) is answered by one look-up in this set, not
// by sorting every font.
const FcCharSet* all_covered() {
    static FcConfig* gathered_for = nullptr;
    static CharSet covered;
    FcConfig* config = FcConfigGetCurrent();
    if (config != gathered_for || !covered) {
        covered = gather_covered(config);
        gathered_for = config;
    }
    return covered.get();
}

}  // namespace

std::optional<FontFace> find_font_with_glyph(char32_t code_point) {
    // Loads the configuration and the font caches on the first call only; nothing is loaded
    // while every text is covered by the program's own fonts.
    if (FcInit() == FcFalse) return std::nullopt;
    const FcCharSet* covered = all_covered();
    if (covered == nullptr || FcCharSetHasChar(covered, code_point) == FcFalse) {
        return std::nullopt;
    }
    std::unique_ptr<FcPattern, PatternDeleter> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    CharSet wanted(FcCharSetCreate());
    if (!pattern || !wanted) return std::nullopt;
    FcCharSetAddChar(wanted.get(), code_point);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    // Sorted by closeness to the pattern, coverage of the code point included.
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
    if (!sorted) return std::nullopt;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* coverage = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch ||
            FcCharSetHasChar(coverage, code_point) == FcFalse || !readable_format(font) ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // The upper bits number the named instances of a variable font.
        return FontFace{std::filesystem::path(reinterpret_cast<const char*>(file)), index & 0xFFFF};
    }
    return std::nullopt;
}

}  // namespace kavri::platform
