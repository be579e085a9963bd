#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/files.h"

namespace kavri::platform {
namespace {

Failure os_failure(int err) {
    return fail(Error::from_os(std::error_code(err, std::generic_category())));
}

// Writes all bytes, retrying short writes and interruptions; returns 0 or an errno value.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Writes all bytes at `offset`, retrying short writes and interruptions; returns 0 or errno.
int pwrite_all(int fd, std::string_view bytes, std::size_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads from `fd` to its end into `out`, which may be given a different buffer on the way.
int read_to_end(int fd, SecretBytes& out) {
    std::size_t length = 0;
    for (;;) {
        if (length == out.size()) out.grow(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + length, out.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    out.truncate(length);  // shrinking keeps the buffer, so nothing is copied
    return 0;
}

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    const mode_t mode = access == FileAccess::Private ? 0600 : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return os_failure(errno);
    if (access == FileAccess::Private) {
        // The umask can only narrow the mode, but make the intent independent of it anyway.
        (void)::fchmod(fd, 0600);
    }
    int err = write_all(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        // The file is ours and incomplete: leave nothing half-written behind.
        ::unlink(path.c_str());
        return os_failure(err);
    }
    return {};
}

Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure(errno);
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && !S_ISREG(st.st_mode)) {
        err = write_all(fd, bytes);
    } else if (err == 0) {
        // The part beyond the old end is written first, before any old byte is touched: a full
        // disk or a size limit then fails the write while the old content is still whole.
        const auto old_size = static_cast<std::size_t>(st.st_size);
        if (bytes.size() > old_size) {
            err = pwrite_all(fd, bytes.substr(old_size), old_size);
            if (err != 0) (void)!::ftruncate(fd, st.st_size);
        }
        if (err == 0) err = pwrite_all(fd, bytes.substr(0, std::min(old_size, bytes.size())), 0);
        if (err == 0 && bytes.size() < old_size &&
            ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
            err = errno;
        }
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return os_failure(err);
    return {};
}

Result<SecretBytes> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_failure(errno);
    // The bytes may be a private key. They are read straight into one buffer sized from the
    // file's metadata (plus one byte to see the end), so no stray copy is left in freed memory;
    // a buffer that still has to grow, or that is given up on an error, is wiped first.
    struct stat st {};
    std::size_t capacity = 4096;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    }
    SecretBytes out;
    int err = 0;
    try {
        out.grow(capacity);
        err = read_to_end(fd, out);
    } catch (const std::bad_alloc&) {
        // A file larger than the memory we can get is an unreadable file, not a crash.
        err = ENOMEM;
    } catch (const std::length_error&) {
        err = ENOMEM;
    }
    ::close(fd);
    if (err != 0) return os_failure(err);
    return out;
}

}  // namespace kavri::platform
