/*
 * Opens a font file once and serves all later reads and checks from that one descriptor, so a path
 * that is later pointed at another file does not change what is read. The size is fixed at
 * opening, and unchanged() compares the file with its state at that moment. Two separate helpers
 * map and unmap zeroed memory.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "ui/platform/system_fonts.h"

namespace kavri::platform {

// Owns the descriptor and keeps the file's state from opening; copying is off because two copies
// would close the same descriptor.
struct FontFile::Handle {
    int fd = -1;
    struct stat opened {};

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

FontFile::FontFile(std::unique_ptr<Handle> handle, std::size_t size)
    : handle_(std::move(handle)), size_(size) {}

FontFile::~FontFile() = default;

std::unique_ptr<FontFile> FontFile::open(const std::filesystem::path& path) {
    // c_str() would end at an embedded NUL and open a different, shorter path.
    if (path.native().find('\0') != std::string::npos) return nullptr;
    auto handle = std::make_unique<Handle>();
    // O_NONBLOCK: a pipe put in the font's place is opened without waiting for a writer, and then
    // refused with the rest of what is not a regular file.
    handle->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The checks use the open descriptor, not the path, so they describe the very file that will
    // be read. On refusal the handle's destructor closes it.
    if (handle->fd < 0 || ::fstat(handle->fd, &handle->opened) != 0 ||
        !S_ISREG(handle->opened.st_mode) || handle->opened.st_size <= 0 ||
        static_cast<std::uintmax_t>(handle->opened.st_size) > kMaxFontFileSize) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(handle->opened.st_size);
    return std::unique_ptr<FontFile>(new FontFile(std::move(handle), size));
}

// Size and modification time must both match, down to the nanosecond; a failed fstat counts as
// changed.
bool FontFile::unchanged() const {
    struct stat now {};
    const struct stat& opened = handle_->opened;
    return ::fstat(handle_->fd, &now) == 0 && now.st_size == opened.st_size &&
           now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
}

// Returns fewer bytes than asked at the end of the file or on an error. With 1000 bytes in the
// file, offset 950 and a buffer of 100, the first pread gives 50, the next gives 0, and 50 is
// returned.
std::size_t FontFile::read_at(std::size_t offset, std::span<unsigned char> buffer) const {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::pread(handle_->fd, buffer.data() + filled, buffer.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

// Anonymous pages read as zero and take memory only once touched. The size given here must be
// passed again to release_zero_pages.
unsigned char* reserve_zero_pages(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
}

void release_zero_pages(unsigned char* pages, std::size_t size) {
    ::munmap(pages, size);
}

}  // namespace kavri::platform
