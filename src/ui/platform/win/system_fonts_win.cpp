// clang-format off
#include "logic/platform/win/windows_api.h"
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwctype>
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

// A font file opened for reading, shared with writers and deleters (font updates go on).
class FontHandle {
  public:
    explicit FontHandle(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~FontHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;

    // The size of a regular file on a disk, checked on the open handle; nothing for anything
    // else (a pipe, a device, a folder) or a file above the font size limit.
    std::optional<std::size_t> size() const {
        if (handle_ == INVALID_HANDLE_VALUE || GetFileType(handle_) != FILE_TYPE_DISK) {
            return std::nullopt;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return std::nullopt;
        }
        const unsigned long long size =
            (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size == 0 || size > kMaxFontFileSize) return std::nullopt;
        return static_cast<std::size_t>(size);
    }

    std::size_t read_at(std::size_t offset, std::span<unsigned char> buffer) const {
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            OVERLAPPED at{};
            const unsigned long long position = offset + filled;
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            const auto want = static_cast<DWORD>(
                std::min<std::size_t>(buffer.size() - filled, std::size_t{1} << 30));
            DWORD got = 0;
            if (!ReadFile(handle_, buffer.data() + filled, want, &got, &at) || got == 0) break;
            filled += got;
        }
        return filled;
    }

  private:
    HANDLE handle_;
};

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
            const FontHandle file(path);
            const std::optional<std::size_t> size = file.size();
            if (!size) continue;
            std::vector<CodePointRanges> coverage =
                font_file_coverage(*size, [&](std::size_t offset, std::span<unsigned char> buffer) {
                    return file.read_at(offset, buffer);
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
