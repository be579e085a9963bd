// clang-format off
#include "logic/platform/win/windows_api.h"
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ui/platform/system_fonts.h"
#include "ui/platform/win/system_fonts_win.h"

namespace kavri::platform {
namespace {

// Fonts that cover whole scripts, tried before the rest of the folder: symbols, the CJK
// families, Korean, the Indic scripts, African scripts, emoji (as outlines).
constexpr std::array<const wchar_t*, 12> kPreferred{
    L"segoeui.ttf",  L"seguisym.ttf", L"msyh.ttc",    L"yugothm.ttc",
    L"msgothic.ttc", L"malgun.ttf",   L"simsun.ttc",  L"nirmala.ttf",
    L"ebrima.ttf",   L"seguiemj.ttf", L"micross.ttf", L"arialuni.ttf",
};

std::wstring lower(std::wstring text) {
    std::ranges::transform(text, text.begin(),
                           [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

bool font_file(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    const std::wstring extension = lower(entry.path().extension().wstring());
    return extension == L".ttf" || extension == L".ttc" || extension == L".otf";
}

std::filesystem::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

// One face of a font file and the code points it has glyphs for.
struct IndexedFace {
    std::filesystem::path path;
    int index = 0;
    CodePointRanges code_points;
};

// The character maps of every font file in `folders`, in the order they are searched: per
// folder the preferred families first, in their order, then the rest by name. Each file is read
// once, and only the tables FreeType needs.
std::vector<IndexedFace> index_folders(std::span<const std::filesystem::path> folders) {
    std::vector<IndexedFace> faces;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (font_file(*it)) files.push_back(it->path());
        }
        const auto rank = [](const std::filesystem::path& path) {
            const std::wstring name = lower(path.filename().wstring());
            const auto found = std::ranges::find(
                kPreferred, name, [](const wchar_t* preferred) { return std::wstring(preferred); });
            return static_cast<std::size_t>(found - kPreferred.begin());
        };
        std::ranges::sort(files, [&](const auto& a, const auto& b) {
            const std::size_t rank_a = rank(a);
            const std::size_t rank_b = rank(b);
            return rank_a != rank_b ? rank_a < rank_b : lower(a.wstring()) < lower(b.wstring());
        });
        for (const std::filesystem::path& path : files) {
            const std::unique_ptr<FontFile> file = FontFile::open(path);
            if (file == nullptr) continue;
            std::vector<CodePointRanges> coverage = font_file_coverage(
                file->size(), [&](std::size_t offset, std::span<unsigned char> buffer) {
                    return file->read_at(offset, buffer);
                });
            for (std::size_t index = 0; index < coverage.size(); ++index) {
                if (coverage[index].empty()) continue;
                faces.push_back({path, static_cast<int>(index), std::move(coverage[index])});
            }
        }
    }
    return faces;
}

std::optional<FontFace> find_in_index(const std::vector<IndexedFace>& faces, char32_t code_point) {
    for (const IndexedFace& face : faces) {
        if (ranges_contain(face.code_points, code_point)) return FontFace{face.path, face.index};
    }
    return std::nullopt;
}

}  // namespace

namespace win {

std::vector<std::filesystem::path> font_folders() {
    std::vector<std::filesystem::path> folders;
    if (auto system = known_folder(FOLDERID_Fonts); !system.empty()) folders.push_back(system);
    // Fonts installed for the user alone.
    if (auto local = known_folder(FOLDERID_LocalAppData); !local.empty()) {
        folders.push_back(local / L"Microsoft" / L"Windows" / L"Fonts");
    }
    return folders;
}

std::optional<FontFace> find_font_in_folders(std::span<const std::filesystem::path> folders,
                                             char32_t code_point) {
    return find_in_index(index_folders(folders), code_point);
}

}  // namespace win

std::optional<FontFace> find_font_with_glyph(char32_t code_point) {
    // The folders are read on the first look-up only; later ones search what was gathered.
    static const std::vector<IndexedFace> faces = [] {
        const std::vector<std::filesystem::path> folders = win::font_folders();
        return index_folders(folders);
    }();
    return find_in_index(faces, code_point);
}

}  // namespace kavri::platform
