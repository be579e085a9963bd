#include <gtest/gtest.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include "child_process.h"
#endif
#include "harness.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_font.h"
#include "ui/fonts/fonts.h"
#include "ui/platform/system_fonts.h"
#include "ui/shell/style.h"

namespace kavri::testing {
namespace {

// Currency, trademark and check marks, Vietnamese, and Chinese, Japanese and Korean.
const std::string kManyScripts =
    "\xE2\x82\xAC\xE2\x84\xA2\xE2\x9C\x93\xE1\xBB\x85 "
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE7\xA7\xB0 "
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::vector<char32_t> kManyScriptsCodePoints{0x20AC, 0x2122, 0x2713, 0x1EC5, 0x4E2D, 0x6587,
                                                   0x540D, 0x79F0, 0x65E5, 0x672C, 0x8A9E};

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string write_test_font(const TempDir& dir, const std::vector<char32_t>& code_points) {
    const std::filesystem::path path = dir / "fixture.ttf";
    write_bytes(path, make_test_font(code_points));
    return path.string();
}

// Private code points, which no installed font covers, and their UTF-8.
constexpr char32_t kPrivateA = 0xE041;
constexpr char32_t kPrivateB = 0xE042;
const std::string kPrivateAText = "\xEE\x81\x81";
const std::string kPrivateBText = "\xEE\x81\x82";

// The system's fonts first; the fixture for what the machine has no font for (a Wine prefix has
// no CJK font, for instance).
class SystemFontsOrFixture {
  public:
    explicit SystemFontsOrFixture(const std::vector<char32_t>& code_points)
        : path_(write_test_font(dir_, code_points)),
          finder_([this](char32_t code_point) -> std::optional<platform::FontFace> {
              if (auto system = platform::find_font_with_glyph(code_point)) return system;
              ++fixture_uses;
              return platform::FontFace{path_, 0};
          }) {}
    int fixture_uses = 0;

  private:
    TempDir dir_;
    std::filesystem::path path_;
    ScopedFontFinder finder_;
};

// Every string the last frame drew that holds `part`; each must have drawn.
std::vector<const DrawnText*> drawn_with(const Harness& h, const std::string& part) {
    std::vector<const DrawnText*> found;
    for (const DrawnText& drawn : h.texts()) {
        if (drawn.text.find(part) != std::string::npos) found.push_back(&drawn);
    }
    return found;
}

TEST(GlyphsTest, TextsOfManyScriptsDrawWithoutReplacementBoxes) {
    ScopedHome home;
    SystemFontsOrFixture fonts(kManyScriptsCodePoints);
    Harness h;
    h.accept_terms();
    h.app.csr_form.organization = kManyScripts;
    h.app.csr_form.common_name = "Ng\xC6\xB0\xE1\xBB\x9Di d\xC3\xB9ng";
    h.app.csr_status = {"Saved for " + kManyScripts, StatusKind::Success};
    h.frames(2);

    for (const std::string& part : {kManyScripts, std::string("Ng\xC6\xB0\xE1\xBB\x9Di")}) {
        const std::vector<const DrawnText*> drawn = drawn_with(h, part);
        ASSERT_FALSE(drawn.empty()) << part;
        for (const DrawnText* text : drawn) {
            EXPECT_TRUE(font_has_glyphs(*text->font, text->text)) << text->text;
        }
    }
#ifndef _WIN32
    // This machine's set-up installs covering fonts (DejaVu, WenQuanYi): fontconfig finds them.
    EXPECT_EQ(fonts.fixture_uses, 0);
#endif
}

// The keystore page's texts and the window's note come through the same list of pages as the
// request page's: each with a code point of its own, so that each must have been asked for.
TEST(GlyphsTest, TextsOfManyScriptsOnTheKeystorePageDrawWithoutReplacementBoxes) {
    ScopedHome home;
    SystemFontsOrFixture fonts(kManyScriptsCodePoints);
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f, 2400.0f));
    h.accept_terms();
    h.app.mode = AppMode::CreateKeystore;
    const std::string euro = "\xE2\x82\xAC";
    const std::string trade_mark = "\xE2\x84\xA2";
    const std::string check_mark = "\xE2\x9C\x93";
    const std::string e_tilde = "\xE1\xBB\x85";
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    const std::filesystem::path key = platform::path_from_text("/home/" + euro + "/acme.key");
    h.app.keystore_key_path = platform::display_path(key);
    h.app.keystore_page.certificate_file_notes = {trade_mark + ".txt: not a certificate"};
    h.app.keystore_status = {"Saved for " + check_mark, StatusKind::Success};
    h.app.keystore_result =
        KeystoreResult{platform::path_from_text("/data/" + e_tilde + "/acme.pfx"), key};
    h.app.shell.result_action_note =
        ResultActionNote{ResultCard::Keystore, ResultAction::CopyPath, chinese, true};
    h.frames(2);

    for (const std::string& part : {euro, trade_mark, check_mark, e_tilde, chinese}) {
        const std::vector<const DrawnText*> drawn = drawn_with(h, part);
        ASSERT_FALSE(drawn.empty()) << part;
        for (const DrawnText* text : drawn) {
            EXPECT_TRUE(font_has_glyphs(*text->font, text->text)) << text->text;
        }
    }
}

TEST(GlyphsTest, EveryTextOfBothPagesHasItsGlyphs) {
    ScopedHome home;
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f, 2400.0f));
    h.frames(2);
    const auto check_frame = [&](const char* page) {
        ASSERT_FALSE(h.texts().empty()) << page;
        for (const DrawnText& text : h.texts()) {
            EXPECT_TRUE(font_has_glyphs(*text.font, text.text)) << page << ": " << text.text;
        }
    };
    check_frame("terms");
    h.accept_terms();
    check_frame("request page");
    ASSERT_TRUE(h.click("Create keystore"));
    check_frame("keystore page");
}

TEST(GlyphsTest, ACharacterTypedShowsInItsFirstFrameAndPasswordsAddNone) {
    ScopedHome home;
    Harness h;
    h.accept_terms();
    // Cyrillic Zhe and Yat, asked for by no other test of this program.
    const std::string zhe = "\xD0\x96";
    const std::string yat = "\xD1\xA2";
    const ImFont& body = *fonts().body;
    ASSERT_EQ(body.FindGlyphNoFallback(0x0416), nullptr);
    ASSERT_EQ(body.FindGlyphNoFallback(0x0462), nullptr);

    ASSERT_TRUE(h.type_into("##password", zhe + zhe + zhe + zhe));
    h.frames(2);
    EXPECT_EQ(h.app.csr_form.password, zhe + zhe + zhe + zhe);
    EXPECT_EQ(body.FindGlyphNoFallback(0x0416), nullptr);

    ASSERT_TRUE(h.type_into("##organization", yat));
    const std::vector<const DrawnText*> drawn = drawn_with(h, yat);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(font_has_glyphs(*drawn.front()->font, drawn.front()->text));
}

TEST(GlyphsTest, CodePointsNoFontHasDrawAsReplacementCharacter) {
    ScopedHome home;
    const ScopedFontFinder none([](char32_t) { return std::nullopt; });
    Harness h;
    h.accept_terms();
    // U+10FFFD: the last private-use code point, which no font gives a meaning.
    h.app.csr_form.organization = "\xF4\x8F\xBF\xBD";
    h.frames(2);
    const ImFont& body = *fonts().body;
    EXPECT_EQ(body.FindGlyphNoFallback(0x10FFFD), nullptr);
    EXPECT_EQ(body.FallbackChar, static_cast<ImWchar>(0xFFFD));
    EXPECT_NE(body.FindGlyphNoFallback(0xFFFD), nullptr);
}

// Whether the last frame drew `part` and drew it with glyphs of its own everywhere.
bool drawn_with_glyphs(const Harness& h, const std::string& part) {
    const std::vector<const DrawnText*> drawn = drawn_with(h, part);
    return !drawn.empty() && std::ranges::all_of(drawn, [](const DrawnText* text) {
        return font_has_glyphs(*text->font, text->text);
    });
}

// What a fallback font gave stays: the file cut short afterwards (a font package being updated, a
// user's edit) takes no glyph away, and the program keeps drawing.
TEST(GlyphsTest, AFallbackFontCutShortAfterItWasMergedStillDraws) {
    ScopedHome home;
    TempDir dir;
    const std::filesystem::path font = write_test_font(dir, {kPrivateA, kPrivateB});
    const ScopedFontFinder fixture([&](char32_t) -> std::optional<platform::FontFace> {
        return platform::FontFace{font, 0};
    });
    Harness h;
    h.accept_terms();
    h.app.csr_form.organization = kPrivateAText;
    h.frames(2);
    ASSERT_TRUE(drawn_with_glyphs(h, kPrivateAText));

    std::filesystem::resize_file(font, 0);
    h.app.csr_form.common_name = kPrivateBText;
    h.frames(2);
    EXPECT_TRUE(drawn_with_glyphs(h, kPrivateAText));
    // The fixture is smaller than a page: the glyph of B was read with A's.
    EXPECT_TRUE(drawn_with_glyphs(h, kPrivateBText));
}

// A fallback font is opened when it is a regular file within the size limit; anything else is
// passed over without waiting (a pipe in the font's place is never read).
TEST(GlyphsTest, FontFilesAreOpenedOrPassedOver) {
    TempDir dir;
    const std::vector<unsigned char> font = make_test_font(std::vector{kPrivateA});
    write_bytes(dir / "font.ttf", font);
    write_bytes(dir / "empty.ttf", {});
    write_bytes(dir / "huge.ttf", {});
    // Sparse: no disk space is used.
    std::filesystem::resize_file(dir / "huge.ttf", platform::kMaxFontFileSize + 1);
    std::filesystem::create_directory(dir / "folder.ttf");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
#endif
    const std::unique_ptr<platform::FontFile> file = platform::FontFile::open(dir / "font.ttf");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->size(), font.size());
    std::vector<unsigned char> read(font.size() + 10);
    EXPECT_EQ(file->read_at(0, read), font.size());
    read.resize(font.size());
    EXPECT_EQ(read, font);
    EXPECT_NE(platform::PagedFont::open(dir / "font.ttf", 0), nullptr);
    // A face the file does not have.
    EXPECT_EQ(platform::PagedFont::open(dir / "font.ttf", 1), nullptr);
    for (const char* name : {"empty.ttf", "huge.ttf", "folder.ttf", "missing.ttf", "pipe.ttf"}) {
        EXPECT_EQ(platform::FontFile::open(dir / name), nullptr) << name;
        EXPECT_EQ(platform::PagedFont::open(dir / name, 0), nullptr) << name;
    }
}

// A font with many glyphs, so that they lie on many pages: the system's CJK font where there is
// one (this machine's set-up installs WenQuanYi; its glyphs are hinted by FreeType's auto-hinter,
// which measures reference glyphs of its own), else a fixture of 4,000 private code points.
struct ManyGlyphFont {
    platform::FontFace face;
    std::vector<char32_t> drawn;  // a name's worth of code points it has
    std::vector<char32_t> more;   // others, pages away from them and from every table
    bool system = false;          // a real CJK font of megabytes
};

ManyGlyphFont many_glyph_font(const TempDir& dir) {
    if (auto system = platform::find_font_with_glyph(0x4E2D)) {
        // "Beijing digital certificate authority", "Seoul" and "electronic signature".
        return {*system,
                {0x5317, 0x4EAC, 0x6570, 0x5B57, 0x8BC1, 0x4E66, 0x8BA4, 0x8BC1, 0xC11C, 0xC6B8},
                {0x96FB, 0x5B50, 0x7C3D, 0x7AE0},
                true};
    }
    std::vector<char32_t> code_points;
    for (char32_t code_point = 0xE000; code_point < 0xE000 + 4000; ++code_point) {
        code_points.push_back(code_point);
    }
    write_bytes(dir / "many.ttf", make_test_font(code_points));
    return {{dir / "many.ttf", 0}, {0xE000, 0xE001, 0xE002}, {0xE000 + 2000}};
}

// An atlas of two sizes drawn from the font's bytes as the program draws (FreeType, light
// hinting): its pixels and each glyph's placement.
std::vector<float> glyph_placements(const ImFontAtlas& atlas) {
    std::vector<float> placements;
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            placements.insert(placements.end(), {static_cast<float>(glyph.Codepoint),
                                                 glyph.AdvanceX, glyph.X0, glyph.Y0, glyph.X1,
                                                 glyph.Y1, glyph.U0, glyph.V0, glyph.U1, glyph.V1});
        }
    }
    return placements;
}

std::pair<std::vector<unsigned char>, std::vector<float>> draw_atlas(
    std::span<const unsigned char> bytes, int index, const std::vector<char32_t>& code_points) {
    std::vector<ImWchar> ranges;
    for (const char32_t code_point : code_points) {
        ranges.push_back(static_cast<ImWchar>(code_point));
        ranges.push_back(static_cast<ImWchar>(code_point));
    }
    ranges.push_back(0);
    ImFontAtlas atlas;
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    for (const float pixels : {18.0f, 56.0f}) {
        ImFontConfig config;
        config.FontData = const_cast<unsigned char*>(bytes.data());
        config.FontDataSize = static_cast<int>(bytes.size());
        config.FontDataOwnedByAtlas = false;
        config.FontNo = index;
        config.SizePixels = pixels;
        config.OversampleH = 2;
        config.GlyphRanges = ranges.data();
        atlas.AddFont(&config);
    }
    EXPECT_TRUE(atlas.Build());
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    return {
        std::vector<unsigned char>(pixels, pixels + static_cast<std::ptrdiff_t>(width) * height),
        glyph_placements(atlas)};
}

// A fallback font is read in pages, only where FreeType reads it: what it draws from those pages
// is exactly what it draws from the whole file, and a few glyphs of a large font cost a small
// part of it.
TEST(GlyphsTest, APagedFontDrawsAsTheWholeFileAndReadsLittleOfIt) {
    TempDir dir;
    const ManyGlyphFont font = many_glyph_font(dir);
    const std::unique_ptr<platform::FontFile> file = platform::FontFile::open(font.face.path);
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> whole(file->size());
    ASSERT_EQ(file->read_at(0, whole), whole.size());

    const std::unique_ptr<platform::PagedFont> paged =
        platform::PagedFont::open(font.face.path, font.face.index);
    ASSERT_NE(paged, nullptr);
    ASSERT_EQ(paged->bytes().size(), whole.size());
    ASSERT_TRUE(paged->read_glyphs(font.drawn));
    const std::size_t read_for_name = paged->bytes_read();
    EXPECT_LT(read_for_name, whole.size());
    // The fixture's character map and metrics are a third of it; a real font's glyphs are most.
    if (font.system) {
        EXPECT_LT(read_for_name, whole.size() / 4) << font.face.path;
    }
    // Pages read hold the file's bytes; the rest is zero.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (paged->bytes()[i] != 0 && paged->bytes()[i] != whole[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);

    const auto from_whole = draw_atlas(whole, font.face.index, font.drawn);
    const auto from_pages = draw_atlas(paged->bytes(), font.face.index, font.drawn);
    ASSERT_FALSE(from_whole.second.empty());
    EXPECT_EQ(from_pages.second, from_whole.second);
    EXPECT_TRUE(from_pages.first == from_whole.first) << "the atlas pixels differ";

    // Glyphs asked for later are read then.
    std::vector<char32_t> all = font.drawn;
    all.insert(all.end(), font.more.begin(), font.more.end());
    ASSERT_TRUE(paged->read_glyphs(font.more));
    EXPECT_GT(paged->bytes_read(), read_for_name);
    EXPECT_TRUE(draw_atlas(paged->bytes(), font.face.index, all) ==
                draw_atlas(whole, font.face.index, all));
}

// The file stays open: one replaced by another under its name (as package updates do) is still
// read as it was opened. (Windows does not replace a file that is open.) One changed in place
// gives nothing more, so that no glyph is drawn from the bytes of two different files; what was
// read stays.
TEST(GlyphsTest, APagedFontReadsNothingOfAFileChangedSinceItWasOpened) {
    enum class Change { Replaced, CutShort, Rewritten };
#ifdef _WIN32
    const std::vector changes{Change::CutShort, Change::Rewritten};
#else
    const std::vector changes{Change::Replaced, Change::CutShort, Change::Rewritten};
#endif
    for (const Change change : changes) {
        TempDir dir;
        const ManyGlyphFont font = many_glyph_font(dir);
        const std::filesystem::path path = dir / "copy.ttf";
        std::filesystem::copy_file(font.face.path, path);
        std::vector<unsigned char> original(std::filesystem::file_size(path));
        std::ifstream(path, std::ios::binary)
            .read(reinterpret_cast<char*>(original.data()),
                  static_cast<std::streamsize>(original.size()));
        const std::unique_ptr<platform::PagedFont> paged =
            platform::PagedFont::open(path, font.face.index);
        ASSERT_NE(paged, nullptr);
        ASSERT_TRUE(paged->read_glyphs(font.drawn));
        const std::vector<unsigned char> before(paged->bytes().begin(), paged->bytes().end());
        const std::size_t before_read = paged->bytes_read();
        const auto size = std::filesystem::file_size(path);
        switch (change) {
            case Change::Replaced:
                write_bytes(dir / "other.ttf", make_test_font(std::vector{kPrivateA}));
                std::filesystem::rename(dir / "other.ttf", path);
                break;
            case Change::CutShort:
                std::filesystem::resize_file(path, size / 2);
                break;
            case Change::Rewritten:
                write_bytes(path, std::vector<unsigned char>(size, 0x5A));
                std::filesystem::last_write_time(
                    path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
                break;
        }
        const bool read = paged->read_glyphs(font.more);
        EXPECT_EQ(read, change == Change::Replaced) << static_cast<int>(change);
        // Every byte held is the opened file's, and what was read before is still there.
        std::size_t foreign = 0;
        std::size_t lost = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (paged->bytes()[i] != 0 && paged->bytes()[i] != original[i]) ++foreign;
            if (before[i] != 0 && paged->bytes()[i] != before[i]) ++lost;
        }
        EXPECT_EQ(foreign, 0u) << static_cast<int>(change);
        EXPECT_EQ(lost, 0u) << static_cast<int>(change);
        EXPECT_EQ(paged->bytes_read() > before_read, change == Change::Replaced);
    }
}

#ifndef _WIN32
// A font the user installed (fontconfig finds it under ~/.local/share/fonts) whose character map
// list has a record pointing far beyond the file: the record is passed over, the sound map gives
// the character its glyph. In a child process with a home of its own, where fontconfig reads its
// configuration and builds its cache anew, as a program started there would.
TEST(GlyphsTest, ADamagedFontInTheUsersFontFolderIsReadSafely) {
    const std::string report = in_child([] {
        ScopedHome home;
        const std::filesystem::path fonts = home.path() / ".local" / "share" / "fonts";
        std::filesystem::create_directories(fonts);
        write_bytes(fonts / "damaged.ttf", make_damaged_test_font(std::vector{kPrivateA}));
        const ScopedEnv data("XDG_DATA_HOME", (home.path() / ".local" / "share").string());
        const ScopedEnv cache("XDG_CACHE_HOME", (home.path() / ".cache").string());
        const ScopedEnv config("XDG_CONFIG_HOME", (home.path() / ".config").string());
        if (FcInitReinitialize() == FcFalse) return std::string("fontconfig failed");
        const auto found = platform::find_font_with_glyph(kPrivateA);
        if (!found || found->path.filename() != "damaged.ttf") return std::string("not found");
        Harness h;
        h.accept_terms();
        h.app.csr_form.organization = kPrivateAText;
        h.frames(2);
        return std::string(drawn_with_glyphs(h, kPrivateAText) ? "drawn" : "not drawn");
    });
    EXPECT_EQ(report, "drawn");
}
#endif

// A context of its own, so that the atlas starts with the program's glyphs alone.
class FreshAtlas {
  public:
    explicit FreshAtlas(float scale = 1.0f) : context_(create_ui_context(&atlas_, scale)) {}
    ~FreshAtlas() { ImGui::DestroyContext(context_); }
    FreshAtlas(const FreshAtlas&) = delete;
    FreshAtlas& operator=(const FreshAtlas&) = delete;
    ImFontAtlas& atlas() { return atlas_; }

  private:
    ImFontAtlas atlas_;
    ImGuiContext* context_;
};

TEST(GlyphsTest, AFallbackFontGivesEveryRoleTheGlyphsBeyondTheBasicPlane) {
    ScopedHome home;
    TempDir dir;
    const std::filesystem::path font = write_test_font(dir, {0x20B9F, 0x4E2D});
    std::vector<char32_t> asked;
    const ScopedFontFinder fixture([&](char32_t code_point) -> std::optional<platform::FontFace> {
        asked.push_back(code_point);
        return platform::FontFace{font, 0};
    });
    FreshAtlas fresh;
    KavriCsrApp app = KavriCsrApp::new_app();
    ASSERT_TRUE(prepare_fonts(app));
    ImFontAtlas& atlas = fresh.atlas();
    // Seven text roles and nothing else; printable ASCII and a few marks in 8-bit alpha.
    EXPECT_EQ(atlas.Fonts.Size, 7);
    EXPECT_NE(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
    EXPECT_EQ(fonts().body->FindGlyphNoFallback(0x20B9F), nullptr);
    // The look-up tables span the code points up to the highest held (U+2026) and no further.
    EXPECT_EQ(fonts().body->FindGlyphNoFallback(0xFFFD), nullptr);
    EXPECT_LE(fonts().body->IndexLookup.Size, 0x2027);
    release_atlas_pixels(atlas);
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_FALSE(prepare_fonts(app));

    app.csr_form.organization = "\xF0\xA0\xAE\x9F\xE4\xB8\xAD";
    ASSERT_TRUE(prepare_fonts(app));
    release_atlas_pixels(atlas);
    for (const ImFont* role : {fonts().body, fonts().body_bold, fonts().body_italic, fonts().small,
                               fonts().small_bold, fonts().heading, fonts().heading_bold}) {
        const ImFontGlyph* glyph = role->FindGlyphNoFallback(0x20B9F);
        ASSERT_NE(glyph, nullptr);
        EXPECT_GT(glyph->X1 - glyph->X0, 0.0f);
        EXPECT_NE(role->FindGlyphNoFallback(0x4E2D), nullptr);
    }
    // One look-up per code point, the fixture then serves both.
    EXPECT_EQ(asked, std::vector<char32_t>{0x4E2D});
    EXPECT_FALSE(prepare_fonts(app));
}

// Text is laid out by the fonts' designed advances, not by advances the rasteriser rounded to
// whole pixels at each size: a line is exactly twice as wide at twice the scale, so wrapping and
// positions stay as the fonts' metrics put them.
TEST(GlyphsTest, TextWidthsFollowTheScaleExactly) {
    ScopedHome home;
    const std::string line =
        "Generate a Kavri-compatible RSA private key and CSR without requiring OpenSSL";
    KavriCsrApp app = KavriCsrApp::new_app();
    std::vector<float> widths;
    for (const float scale : {1.0f, 2.0f}) {
        FreshAtlas fresh(scale);
        ASSERT_TRUE(prepare_fonts(app));
        release_atlas_pixels(fresh.atlas());
        for (const ImFont* role : {fonts().body, fonts().body_bold, fonts().heading}) {
            widths.push_back(role->CalcTextSizeA(role->FontSize, FLT_MAX, 0.0f, line.c_str()).x);
        }
    }
    for (std::size_t role = 0; role < 3; ++role) {
        SCOPED_TRACE(role);
        EXPECT_GT(widths[role], 100.0f);
        EXPECT_NEAR(widths[role + 3], 2.0f * widths[role], 0.05f);
    }
}

// UTF-8 of code points from `first` on, `count` of them (all four bytes long: from U+10000 on).
std::string four_byte_run(char32_t first, char32_t count) {
    std::string text;
    for (char32_t code_point = first; code_point < first + count; ++code_point) {
        text += static_cast<char>(0xF0 | (code_point >> 18));
        text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return text;
}

// Thousands of distinct code points no font has, pasted: a bounded number of look-ups, then what
// no merged font has is drawn as U+FFFD without asking, while merged fonts keep serving.
TEST(GlyphsTest, LookUpsForMissingCodePointsAreCapped) {
    ScopedHome home;
    TempDir dir;
    TempDir other_dir;
    constexpr char32_t kLate = 0xE043;  // another font has it; asked for after the cap
    const std::filesystem::path font = write_test_font(dir, {kPrivateA, kPrivateB});
    const std::filesystem::path other = write_test_font(other_dir, {kLate});
    std::vector<char32_t> asked;
    const ScopedFontFinder fixture([&](char32_t code_point) -> std::optional<platform::FontFace> {
        asked.push_back(code_point);
        if (code_point == kPrivateA) return platform::FontFace{font, 0};
        if (code_point == kLate) return platform::FontFace{other, 0};
        return std::nullopt;
    });
    FreshAtlas fresh;
    KavriCsrApp app = KavriCsrApp::new_app();
    app.csr_form.organization = kPrivateAText;
    ASSERT_TRUE(prepare_fonts(app));
    EXPECT_EQ(asked, std::vector<char32_t>{kPrivateA});

    // Plane 16's private code points, which the fixture has not.
    app.ca_certificates_pem = four_byte_run(0x100000, 5000);
    ASSERT_TRUE(prepare_fonts(app));
    EXPECT_EQ(asked.size(), kMaxFontLookups);
    app.csr_form.common_name = kPrivateBText + "\xEE\x81\x83";
    ASSERT_TRUE(prepare_fonts(app));
    release_atlas_pixels(fresh.atlas());
    EXPECT_EQ(asked.size(), kMaxFontLookups);
    const ImFont& body = *fonts().body;
    // The merged font serves its own code points without a look-up.
    EXPECT_NE(body.FindGlyphNoFallback(kPrivateA), nullptr);
    EXPECT_NE(body.FindGlyphNoFallback(kPrivateB), nullptr);
    EXPECT_EQ(body.FindGlyphNoFallback(0x100000), nullptr);
    EXPECT_EQ(body.FindGlyphNoFallback(kLate), nullptr);
    EXPECT_EQ(body.FallbackChar, static_cast<ImWchar>(0xFFFD));
}

// `count` CJK ideographs from U+4E00 on, as UTF-8.
std::string ideographs(char32_t count) {
    std::string text;
    for (char32_t code_point = 0x4E00; code_point < 0x4E00 + count; ++code_point) {
        text += static_cast<char>(0xE0 | (code_point >> 12));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return text;
}

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// The fixed-function renderer may be Windows' own software OpenGL, whose textures end at 1024
// pixels: an atlas that would be larger gives up quality until it fits, at the same text sizes.
TEST(GlyphsTest, TheAtlasStaysWithinTheRenderersLargestTexture) {
    ScopedHome home;
    constexpr char32_t kCount = 300;
    std::vector<char32_t> code_points;
    for (char32_t i = 0; i < kCount; ++i) code_points.push_back(0x4E00 + i);
    SystemFontsOrFixture fallback(code_points);
    struct Case {
        float scale;
        int limit;
        char32_t ideograph_count;  // in the organisation name
        bool within_limit;         // the unlimited atlas is within it already
    };
    const std::vector<Case> cases{
        // Glyphs of many ideographs at scale 2: some are given up.
        {2.0f, 1024, kCount, false},
        // Not even printable ASCII fits at full size: rasterised smaller, drawn at their size.
        {1.0f, 256, 0, false},
        // A limit the atlas is well within changes nothing.
        {1.0f, 16384, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        KavriCsrApp app = KavriCsrApp::new_app();
        app.csr_form.organization = ideographs(c.ideograph_count);
        int free_width = 0;
        int free_height = 0;
        float free_glyph_width = 0.0f;
        {
            FreshAtlas unlimited(c.scale);
            ASSERT_TRUE(prepare_fonts(app));
            free_width = unlimited.atlas().TexWidth;
            free_height = unlimited.atlas().TexHeight;
            free_glyph_width = fonts().body->FindGlyph('W')->X1 - fonts().body->FindGlyph('W')->X0;
        }
        FreshAtlas fresh(c.scale);
        limit_font_texture(c.limit);
        ASSERT_TRUE(prepare_fonts(app));
        const ImFontAtlas& atlas = fresh.atlas();
        EXPECT_LE(atlas.TexWidth, c.limit);
        EXPECT_LE(atlas.TexHeight, c.limit);
        EXPECT_TRUE(power_of_two(atlas.TexWidth) && power_of_two(atlas.TexHeight));
        const ImFont& body = *fonts().body;
        const bool within = free_width <= c.limit && free_height <= c.limit;
        if (within) {
            EXPECT_EQ(atlas.TexWidth, free_width);
            EXPECT_EQ(atlas.TexHeight, free_height);
            EXPECT_FLOAT_EQ(body.Scale, 1.0f);
        }
        ASSERT_EQ(within, c.within_limit);
        // Text keeps its size and its width on screen.
        EXPECT_FLOAT_EQ(body.FontSize * body.Scale, 18.0f * c.scale);
        EXPECT_FLOAT_EQ(fonts().heading->FontSize * fonts().heading->Scale, 28.0f * c.scale);
        const ImFontGlyph* w = body.FindGlyph('W');
        EXPECT_NEAR((w->X1 - w->X0) * body.Scale, free_glyph_width, 2.0f * c.scale);
        if (c.ideograph_count > 0) {
            EXPECT_NE(body.FindGlyphNoFallback(0x4E00), nullptr);
            // Given up, the highest is drawn as U+FFFD.
            EXPECT_EQ(body.FindGlyphNoFallback(
                          static_cast<ImWchar>(0x4E00 + c.ideograph_count - 1)) != nullptr,
                      within);
            if (!within) {
                EXPECT_EQ(body.FallbackChar, static_cast<ImWchar>(0xFFFD));
                // Given room again (a window moved to a smaller scale), it is drawn again.
                limit_font_texture(0);
                ASSERT_TRUE(prepare_fonts(app));
                EXPECT_NE(fonts().body->FindGlyphNoFallback(
                              static_cast<ImWchar>(0x4E00 + c.ideograph_count - 1)),
                          nullptr);
            }
        }
        release_atlas_pixels(fresh.atlas());
    }
}

}  // namespace
}  // namespace kavri::testing
