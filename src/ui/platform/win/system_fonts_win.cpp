// clang-format off
#include "logic/platform/win/windows_api.h"
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cwctype>
#include <string>
#include <system_error>
#include <vector>

#include <stb/stb_truetype.h>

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

// The first face of the file with a glyph for the code point.
std::optional<int> face_with_glyph(const std::filesystem::path& path, char32_t code_point) {
    const MappedFile file(path);
    if (file.empty()) return std::nullopt;
    const int faces = std::max(1, stbtt_GetNumberOfFonts(file.bytes().data()));
    for (int index = 0; index < faces && index < 64; ++index) {
        if (font_face_has_glyph(file.bytes(), index, code_point)) return index;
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
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (font_file(*it)) files.push_back(it->path());
        }
        // The preferred families first, in their order, then the rest by name.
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
            if (const auto index = face_with_glyph(path, code_point)) return FontFace{path, *index};
        }
    }
    return std::nullopt;
}

}  // namespace win

std::optional<FontFace> find_font_with_glyph(char32_t code_point) {
    const std::vector<std::filesystem::path> folders = win::font_folders();
    return win::find_font_in_folders(folders, code_point);
}

MappedFile::MappedFile(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < (1ull << 31)) {
        // The view stays valid after both handles are closed, until it is unmapped.
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            if (view != nullptr) {
                data_ = static_cast<const unsigned char*>(view);
                size_ = static_cast<std::size_t>(size.QuadPart);
            }
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
}

void MappedFile::unmap(const unsigned char* data, std::size_t) {
    UnmapViewOfFile(data);
}

}  // namespace kavri::platform
