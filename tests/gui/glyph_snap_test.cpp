#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harness.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/glyph_snap.h"
#include "ui/shell/app.h"

namespace kavri::testing {
namespace {

// Whether `uv` lies in the atlas rectangle of some glyph of the atlas's fonts.
bool glyph_uv(const ImFontAtlas& atlas, const ImVec2& uv) {
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (uv.x >= glyph.U0 && uv.x <= glyph.U1 && uv.y >= glyph.V0 && uv.y <= glyph.V1) {
                return true;
            }
        }
    }
    return false;
}

// Every vertex of the frame that samples the font atlas, with its place before and after.
struct AtlasVertex {
    ImDrawVert before;
    ImDrawVert after;
    bool glyph = false;
};

// Where texel (0, 0) of the atlas lands, in pixels, for a vertex drawn one texel to one pixel.
ImVec2 texel_origin(const ImDrawVert& vertex, const ImDrawData& data, const ImFontAtlas& atlas) {
    return ImVec2((vertex.pos.x - data.DisplayPos.x) * data.FramebufferScale.x -
                      vertex.uv.x * static_cast<float>(atlas.TexWidth),
                  (vertex.pos.y - data.DisplayPos.y) * data.FramebufferScale.y -
                      vertex.uv.y * static_cast<float>(atlas.TexHeight));
}

bool whole(float pixels) {
    return std::fabs(pixels - std::nearbyint(pixels)) < 1e-3f;
}

// Snaps the last frame's draw data and returns every vertex that sampled the atlas.
std::vector<AtlasVertex> snap_last_frame() {
    ImDrawData& data = *ImGui::GetDrawData();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    std::vector<AtlasVertex> vertices;
    for (int list = 0; list < data.CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data.CmdLists[list]->VtxBuffer) {
            vertices.push_back({vertex, vertex, glyph_uv(atlas, vertex.uv)});
        }
    }
    snap_glyphs_to_pixels(data, atlas);
    std::size_t at = 0;
    for (int list = 0; list < data.CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data.CmdLists[list]->VtxBuffer) {
            vertices[at++].after = vertex;
        }
    }
    return vertices;
}

// Every glyph of the terms and the keystore page lands on whole pixels, at most half a pixel from
// its pen position, and nothing else moves, at scale 1 and 2.
TEST(GlyphSnapTest, EveryGlyphOfEachPageLandsOnWholePixels) {
    for (const float scale : {1.0f, 2.0f}) {
        for (const bool keystore : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "scale " << scale << (keystore ? " keystore" : ""));
            Harness h(KavriCsrApp::new_app(), ImVec2(900.0f * scale, 880.0f * scale), scale);
            h.frames(3);
            if (keystore) {
                h.accept_terms();
                h.app.mode = AppMode::CreateKeystore;
                h.app.keystore_status = {"Keystore created successfully.", StatusKind::Success};
                h.frames(2);
            }
            const ImDrawData& data = *ImGui::GetDrawData();
            const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
            int glyph_vertices = 0;
            int off_grid_before = 0;
            int off_grid_after = 0;
            int moved_too_far = 0;
            int others_moved = 0;
            for (const AtlasVertex& vertex : snap_last_frame()) {
                const bool moved = vertex.after.pos.x != vertex.before.pos.x ||
                                   vertex.after.pos.y != vertex.before.pos.y;
                if (!vertex.glyph) {
                    others_moved += moved ? 1 : 0;
                    continue;
                }
                ++glyph_vertices;
                const ImVec2 before = texel_origin(vertex.before, data, atlas);
                const ImVec2 after = texel_origin(vertex.after, data, atlas);
                off_grid_before += whole(before.x) && whole(before.y) ? 0 : 1;
                off_grid_after += whole(after.x) && whole(after.y) ? 0 : 1;
                moved_too_far += std::fabs(after.x - before.x) > 0.5f + 1e-3f ||
                                         std::fabs(after.y - before.y) > 0.5f + 1e-3f
                                     ? 1
                                     : 0;
            }
            EXPECT_EQ(off_grid_after, 0);
            EXPECT_EQ(moved_too_far, 0);
            EXPECT_EQ(others_moved, 0);
            EXPECT_GT(glyph_vertices, 100);
            // The pages place most glyphs between pixels: the case that needs the snap.
            EXPECT_GT(off_grid_before, glyph_vertices / 2);
        }
    }
}

// Text at a fractional place, whole or cut by a clip rectangle on both sides, and text drawn
// larger than its glyphs were rasterised (as when the atlas must shrink to fit the texture), next
// to a filled shape at a fractional place.
TEST(GlyphSnapTest, OnlyGlyphsDrawnOneTexelToOnePixelMove) {
    Harness h;
    h.custom_frame = [] {
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        const ImFont* body = ImGui::GetFont();
        draw.AddRectFilled(ImVec2(10.3f, 10.3f), ImVec2(40.7f, 20.7f), IM_COL32(15, 110, 55, 255));
        draw.AddText(body, body->FontSize, ImVec2(10.0f, 30.0f), IM_COL32_BLACK,
                     "Keystore created successfully.");
        const ImVec4 clip(14.0f, 60.0f, 41.5f, 100.0f);
        draw.AddText(body, body->FontSize, ImVec2(10.4f, 60.0f), IM_COL32_BLACK, "Keystore created",
                     nullptr, 0.0f, &clip);
        draw.AddText(body, body->FontSize * 2.0f, ImVec2(10.37f, 120.0f), IM_COL32_BLACK,
                     "Keystore created successfully.");
    };
    h.frames(2);
    const ImDrawData& data = *ImGui::GetDrawData();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int snapped = 0;
    int large = 0;
    for (const AtlasVertex& vertex : snap_last_frame()) {
        if (!vertex.glyph || vertex.before.pos.y >= 110.0f) {
            EXPECT_EQ(vertex.after.pos.x, vertex.before.pos.x);
            EXPECT_EQ(vertex.after.pos.y, vertex.before.pos.y);
            large += vertex.glyph ? 1 : 0;
            continue;
        }
        ++snapped;
        const ImVec2 after = texel_origin(vertex.after, data, atlas);
        EXPECT_TRUE(whole(after.x) && whole(after.y)) << after.x << ", " << after.y;
    }
    EXPECT_GT(snapped, 0);
    EXPECT_GT(large, 0);
}

}  // namespace
}  // namespace kavri::testing
