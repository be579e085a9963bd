/*
 * Reads font files through Win32 handles and supplies the zeroed memory that PagedFont fills from
 * them. Opening records the file's size and write time; unchanged later compares them with fresh
 * values from the same handle, and read_at reads at explicit offsets without relying on a current
 * position.
 */
#include "logic/platform/win/windows_api.h"

#include <algorithm>
#include <memory>

#include "ui/platform/system_fonts.h"

namespace kavri::platform {

struct FontFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION opened{};

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Every rejection in open after the file was opened relies on this to close it.
    ~Handle() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

FontFile::FontFile(std::unique_ptr<Handle> handle, std::size_t size)
    : handle_(std::move(handle)), size_(size) {}

FontFile::~FontFile() = default;

std::unique_ptr<FontFile> FontFile::open(const std::filesystem::path& path) {
    auto handle = std::make_unique<Handle>();
    // Shared with writers and deleters: font updates go on while the program holds it.
    handle->file = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A regular file on a disk only: no pipe, device or folder.
    if (handle->file == INVALID_HANDLE_VALUE || GetFileType(handle->file) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle->file, &handle->opened) ||
        (handle->opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return nullptr;
    }
    // Windows reports the size in two 32-bit halves; a high half of 1 alone means 4294967296
    // bytes, so it must not be dropped before the limit is checked.
    const unsigned long long size =
        (static_cast<unsigned long long>(handle->opened.nFileSizeHigh) << 32) |
        handle->opened.nFileSizeLow;
    // Refusing empty files also keeps a zero size away from reserve_zero_pages, where VirtualAlloc
    // would fail.
    if (size == 0 || size > kMaxFontFileSize) return nullptr;
    return std::unique_ptr<FontFile>(
        new FontFile(std::move(handle), static_cast<std::size_t>(size)));
}

bool FontFile::unchanged() const {
    BY_HANDLE_FILE_INFORMATION now{};
    const BY_HANDLE_FILE_INFORMATION& opened = handle_->opened;
    // If the query itself fails, the file counts as changed.
    return GetFileInformationByHandle(handle_->file, &now) &&
           now.nFileSizeHigh == opened.nFileSizeHigh && now.nFileSizeLow == opened.nFileSizeLow &&
           now.ftLastWriteTime.dwLowDateTime == opened.ftLastWriteTime.dwLowDateTime &&
           now.ftLastWriteTime.dwHighDateTime == opened.ftLastWriteTime.dwHighDateTime;
}

std::size_t FontFile::read_at(std::size_t offset, std::span<unsigned char> buffer) const {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // On a handle opened for synchronous use, this structure only gives the offset, and
        // ReadFile still waits for the data.
        OVERLAPPED at{};
        const unsigned long long position = offset + filled;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB and the loop fetches
        // the rest.
        const auto want =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, std::size_t{1} << 30));
        DWORD got = 0;
        // The end of the file and an error both stop the loop; bytes copied before that are still
        // counted.
        if (!ReadFile(handle_->file, buffer.data() + filled, want, &got, &at) || got == 0) break;
        filled += got;
    }
    return filled;
}

unsigned char* reserve_zero_pages(std::size_t size) {
    // Windows hands out committed pages zeroed and backs them with physical memory on first touch.
    // Failure gives null, which PagedFont::open checks.
    return static_cast<unsigned char*>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void release_zero_pages(unsigned char* pages, std::size_t) {
    // MEM_RELEASE requires a size of 0 and the exact address VirtualAlloc returned, so the size
    // parameter goes unused.
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace kavri::platform
