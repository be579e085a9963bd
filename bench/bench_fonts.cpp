// Glyphs on demand for the worst text the fields accept: pasted text full of distinct code points
// that no font has, each of which may cost a look-up among the system's fonts (fontconfig on
// Linux, the font folders on Windows). Real fonts and the real finder, no GPU.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "ui/fonts/fonts.h"
#include "ui/platform/system_fonts.h"
#include "ui/shell/app.h"
#include "ui/shell/style.h"

namespace {

// UTF-8 of `count` code points from `first` on (all from U+10000 on: four bytes each).
std::string code_point_run(char32_t first, char32_t count) {
    std::string text;
    for (char32_t code_point = first; code_point < first + count; ++code_point) {
        text += static_cast<char>(0xF0 | (code_point >> 18));
        text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return text;
}

// A fresh atlas (the program's glyphs alone) asked for the glyphs of a certificate field holding
// `count` distinct unassigned code points (plane 4 has none assigned): 50,000 of them are 200 KB,
// well within what the field takes.
void BM_GlyphsForPastedUnassignedCodePoints(benchmark::State& state) {
    kavri::KavriCsrApp app = kavri::KavriCsrApp::new_app();
    app.ca_certificates_pem =
        "# " + code_point_run(0x40000, static_cast<char32_t>(state.range(0))) + "\n";
    for (auto _ : state) {
        ImFontAtlas atlas;
        ImGuiContext* context = kavri::create_ui_context(&atlas);
        benchmark::DoNotOptimize(kavri::prepare_fonts(app));
        kavri::release_atlas_pixels(atlas);
        ImGui::DestroyContext(context);
    }
}

// One look-up each: a code point that an installed font has (found by sorting the fonts) and
// one no font has.
void BM_FindFontWithGlyph(benchmark::State& state) {
    const auto code_point = static_cast<char32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(kavri::platform::find_font_with_glyph(code_point));
}

BENCHMARK(BM_GlyphsForPastedUnassignedCodePoints)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFontWithGlyph)->Arg(0x4E2D)->Arg(0x40000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
