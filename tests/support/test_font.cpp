/*
 * Builds a small TrueType file in memory. The code points are sorted and made unique, each gets a
 * copy of the same square glyph, and the tables are filled by separate Writers before a directory
 * and the table data are joined into one buffer. Glyph 0 stays empty, so the code point at sorted
 * index i has glyph i + 1; cmap, loca, hmtx and the glyph counts have to agree on that numbering.
 */
#include "test_font.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace kavri::testing {
namespace {

// Font files are big-endian whatever the host is, so values are split by shifts. u16 keeps just
// the low 16 bits: s16(-200) becomes 0xFF38 and is stored as FF 38.
class Writer {
  public:
    void u16(std::uint32_t value) {
        bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    void u32(std::uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void s16(int value) { u16(static_cast<std::uint32_t>(value) & 0xFFFF); }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }

    std::vector<unsigned char> bytes;
};

struct Table {
    std::string_view tag;
    std::vector<unsigned char> bytes;
};

constexpr int kUnitsPerEm = 1000;
constexpr int kAdvance = 1000;

// A square from (100, 0) to (900, 800) in font units: one contour of four on-curve points.
std::vector<unsigned char> square_glyph() {
    Writer w;
    w.s16(1);  // contours
    w.s16(100);
    w.s16(0);
    w.s16(900);
    w.s16(800);
    w.u16(3);                                             // last point of the contour
    w.u16(0);                                             // no instructions
    for (int i = 0; i < 4; ++i) w.bytes.push_back(0x01);  // on curve, 16-bit deltas
    // Coordinates are stored as differences from the previous point, all x before all y. They give
    // (100, 0), (100, 800), (900, 800), (900, 0), clockwise, which is the direction of a filled
    // outline in TrueType.
    for (const int dx : {100, 0, 800, 0}) w.s16(dx);
    for (const int dy : {0, 800, 0, -800}) w.s16(dy);
    return w.bytes;
}

std::vector<unsigned char> build_font(std::span<const char32_t> code_points, bool damaged_record) {
    // Format 12 groups must be in ascending order without overlap, so an unsorted or repeated code
    // point would break the map.
    std::vector<char32_t> sorted(code_points.begin(), code_points.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const auto glyphs = static_cast<std::uint32_t>(sorted.size() + 1);  // .notdef is empty

    const std::vector<unsigned char> square = square_glyph();
    Writer glyf;
    Writer loca;
    // loca holds one more offset than there are glyphs, and a glyph spans from its own offset to
    // the next. The square takes 34 bytes, padded to 36, so two code points give 0, 0, 36, 72.
    loca.u32(0);
    loca.u32(0);  // .notdef has no outline
    for (std::uint32_t i = 1; i < glyphs; ++i) {
        glyf.bytes.insert(glyf.bytes.end(), square.begin(), square.end());
        glyf.zeros((4 - glyf.bytes.size() % 4) % 4);
        loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
    }

    const std::uint32_t records = damaged_record ? 2 : 1;
    Writer cmap;
    cmap.u16(0);  // version
    cmap.u16(records);
    cmap.u16(3);                // Windows
    cmap.u16(10);               // full Unicode
    cmap.u32(4 + 8 * records);  // subtable offset
    if (damaged_record) {
        cmap.u16(0);  // Unicode
        cmap.u16(4);  // full repertoire
        cmap.u32(0x7FFFFFF0);
    }
    cmap.u16(12);  // format 12: groups of consecutive code points
    cmap.u16(0);
    cmap.u32(static_cast<std::uint32_t>(16 + 12 * sorted.size()));
    cmap.u32(0);  // language
    cmap.u32(static_cast<std::uint32_t>(sorted.size()));
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        cmap.u32(static_cast<std::uint32_t>(sorted[i]));
        cmap.u32(static_cast<std::uint32_t>(sorted[i]));
        cmap.u32(static_cast<std::uint32_t>(i + 1));
    }

    Writer head;
    head.u32(0x00010000);
    head.u32(0x00010000);  // font revision
    head.u32(0);           // checksum adjustment, not checked by readers of a fixture
    head.u32(0x5F0F3CF5);
    head.u16(0);
    head.u16(kUnitsPerEm);
    head.zeros(16);  // created, modified
    head.s16(0);
    head.s16(-200);
    head.s16(kAdvance);
    head.s16(800);
    head.u16(0);  // mac style
    head.u16(8);  // smallest readable size
    head.s16(2);
    head.s16(1);  // long offsets in loca
    head.s16(0);

    Writer hhea;
    hhea.u32(0x00010000);
    hhea.s16(800);   // ascender
    hhea.s16(-200);  // descender
    hhea.s16(0);     // line gap
    hhea.u16(kAdvance);
    hhea.s16(0);
    hhea.s16(0);
    hhea.s16(900);
    hhea.s16(1);
    hhea.s16(0);
    hhea.s16(0);
    hhea.zeros(8);
    hhea.s16(0);
    hhea.u16(glyphs);  // every glyph has its own metrics

    Writer hmtx;
    for (std::uint32_t i = 0; i < glyphs; ++i) {
        hmtx.u16(kAdvance);
        hmtx.s16(i == 0 ? 0 : 100);
    }

    Writer maxp;
    maxp.u32(0x00005000);
    maxp.u16(glyphs);

    // The directory must be sorted by tag for readers that search it by halves.
    std::array<Table, 7> tables{{
        {"cmap", cmap.bytes},
        {"glyf", glyf.bytes},
        {"head", head.bytes},
        {"hhea", hhea.bytes},
        {"hmtx", hmtx.bytes},
        {"loca", loca.bytes},
        {"maxp", maxp.bytes},
    }};

    Writer font;
    font.u32(0x00010000);
    font.u16(static_cast<std::uint32_t>(tables.size()));
    // The largest power of two up to 7 is 4, which gives 4 * 16 = 64, log2 of 4 = 2 and 7 * 16 -
    // 64 = 48. The first two are fixed numbers and must change with an eighth table.
    font.u16(64);  // search range for 7 tables
    font.u16(2);
    font.u16(static_cast<std::uint32_t>(tables.size() * 16 - 64));
    auto offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    for (const Table& table : tables) {
        for (const char c : table.tag) font.bytes.push_back(static_cast<unsigned char>(c));
        font.u32(0);  // checksum
        font.u32(offset);
        font.u32(static_cast<std::uint32_t>(table.bytes.size()));
        // Rounds up to four bytes exactly as the padding in the loop below does; if the two
        // differed, later offsets would miss their tables. The first table starts at 12 + 16 * 7 =
        // 124.
        offset += static_cast<std::uint32_t>((table.bytes.size() + 3) / 4 * 4);
    }
    for (const Table& table : tables) {
        font.bytes.insert(font.bytes.end(), table.bytes.begin(), table.bytes.end());
        font.zeros((4 - table.bytes.size() % 4) % 4);
    }
    return font.bytes;
}

}  // namespace

std::vector<unsigned char> make_test_font(std::span<const char32_t> code_points) {
    return build_font(code_points, false);
}

std::vector<unsigned char> make_damaged_test_font(std::span<const char32_t> code_points) {
    return build_font(code_points, true);
}

}  // namespace kavri::testing
