#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

#include "temp_dir.h"
#include "test_font.h"
#include "ui/platform/system_fonts.h"
#include "ui/platform/win/system_fonts_win.h"

namespace kavri::testing {
namespace {

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(SystemFontsTest, AFontFolderIsSearchedByTheCharacterMapsOfItsFonts) {
    TempDir folder;
    // A file that only looks like a font comes first by name and is passed over.
    write_bytes(folder / "aaa-broken.ttf", std::vector<unsigned char>(4096, 0x5A));
    write_bytes(folder / "notes.txt", make_test_font(std::vector<char32_t>{0x4E2D}));
    const std::vector<unsigned char> font = make_test_font(std::vector<char32_t>{0x20B9F, 0x4E2D});
    write_bytes(folder / L"fixture \u00E5.TTF", font);
    // Read safely: its sound character map serves, its record beyond the file is passed over.
    write_bytes(folder / "aab-damaged.ttf", make_damaged_test_font(std::vector<char32_t>{0x0E01}));
    const std::vector<std::filesystem::path> folders{folder.path()};

    const auto found = platform::win::find_font_in_folders(folders, 0x20B9F);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, folder / L"fixture \u00E5.TTF");
    EXPECT_EQ(found->index, 0);
    EXPECT_TRUE(platform::win::find_font_in_folders(folders, 0x4E2D).has_value());
    EXPECT_FALSE(platform::win::find_font_in_folders(folders, 0x0416).has_value());

    const auto damaged = platform::win::find_font_in_folders(folders, 0x0E01);
    ASSERT_TRUE(damaged.has_value());
    EXPECT_EQ(damaged->path.filename(), L"aab-damaged.ttf");

    // Opened under its name with a character beyond ASCII, and read where FreeType reads: the
    // fixture is smaller than a page, so all of it.
    const std::unique_ptr<platform::PagedFont> paged = platform::PagedFont::open(found->path, 0);
    ASSERT_NE(paged, nullptr);
    ASSERT_TRUE(paged->read_glyphs(std::vector<char32_t>{0x20B9F}));
    const std::span<const unsigned char> content = paged->bytes();
    EXPECT_TRUE(std::ranges::equal(content, font));
    EXPECT_TRUE(platform::font_face_has_glyph(content, 0, 0x20B9F));
    EXPECT_FALSE(platform::font_face_has_glyph(content, 1, 0x20B9F));
}

TEST(SystemFontsTest, TheSystemFontFolderIsFound) {
    // The system folder first. (A Wine prefix's is empty: Wine keeps its own fonts inside Wine,
    // so under Wine the fallback fonts of the GUI tests come from their fixture.)
    const std::vector<std::filesystem::path> folders = platform::win::font_folders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(folders.front())) << folders.front();
    EXPECT_EQ(folders.front().filename(), L"Fonts");
    EXPECT_EQ(folders.back().parent_path().filename(), L"Windows");
}

}  // namespace
}  // namespace kavri::testing
