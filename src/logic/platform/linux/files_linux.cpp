// Files on Linux. In this file:
//   - trust: who may own and write what the program reads (trusted_owner, is_private_group,
//     writable_by_others, check_own_regular_file);
//   - writes and reads on descriptors, retried through short writes and interruptions;
//   - write_new_file, replace_file_contents: new files only, and contents replaced in place;
//   - read_whole_file, read_own_file: capped reads, of any file and of the user's own;
//   - resolve_own_link, create_private_directories, check_private_folder: links and folders of the
//     user's own.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/platform/bounded_read.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri::platform {
namespace {

Failure os_failure(int err) {
    return fail(Error::from_os(std::error_code(err, std::generic_category())));
}

// Only the user and the administrator may own what the program trusts.
bool trusted_owner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Calls a reentrant user or group database lookup `lookup(buffer, size)` with a buffer large enough
// for the entry; returns its result.
template <typename Lookup>
int with_buffer(std::vector<char>& buffer, Lookup lookup) {
    if (buffer.empty()) buffer.resize(1024);
    for (;;) {
        const int err = lookup(buffer.data(), buffer.size());
        if (err != ERANGE || buffer.size() >= (std::size_t{1} << 24)) return err;
        buffer.resize(buffer.size() * 2);
    }
}

// Whether `gid` is the user's private group: named as the user, with no other member, and no
// other user's primary group. Only then is a member of the group nobody but the user. Anything
// the databases cannot tell counts as shared.
bool is_private_group(gid_t gid) {
    const uid_t me = ::geteuid();
    std::vector<char> buffer;
    std::string my_name;
    {
        passwd entry{};
        passwd* found = nullptr;
        with_buffer(buffer, [&](char* data, std::size_t size) {
            return ::getpwuid_r(me, &entry, data, size, &found);
        });
        if (found == nullptr) return false;
        my_name = entry.pw_name;
    }
    {
        group entry{};
        group* found = nullptr;
        with_buffer(buffer, [&](char* data, std::size_t size) {
            return ::getgrgid_r(gid, &entry, data, size, &found);
        });
        if (found == nullptr || my_name != entry.gr_name) return false;
        for (char** member = entry.gr_mem; *member != nullptr; ++member) {
            if (my_name != *member) return false;
        }
    }
    bool shared = false;
    ::setpwent();
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int err = with_buffer(buffer, [&](char* data, std::size_t size) {
            return ::getpwent_r(&entry, data, size, &found);
        });
        if (err != 0 || found == nullptr) {
            // The end of the list; an error part-way through leaves the answer unknown.
            shared = err != 0 && err != ENOENT;
            break;
        }
        if (entry.pw_gid == gid && entry.pw_uid != me) {
            shared = true;
            break;
        }
    }
    ::endpwent();
    return !shared;
}

// Whether anyone but the user may write to an entry with these permissions. Write access for the
// group counts as others' unless the group is the user's private group: a shared primary group
// (such as "users") or a supplementary one holds other users.
bool writable_by_others(const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && !is_private_group(st.st_gid);
}

// Refuses what an open descriptor names unless it is a regular file of the user's own.
int check_own_regular_file(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_uid != ::geteuid()) return EPERM;
    return 0;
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

// One read for read_at_most, retrying interruptions.
ReadSome reader(int fd) {
    return [fd](char* buffer, std::size_t size) -> Result<std::size_t> {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return os_failure(errno);
        }
    };
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    if (has_nul(path)) return os_failure(EINVAL);
    const mode_t mode = access == FileAccess::Private ? 0600 : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return os_failure(errno);
    int err = 0;
    // The umask can only narrow the mode, but make the intent independent of it anyway. Where the
    // file system cannot keep the mode (FAT, some network shares) a secret would be readable by
    // others: that is a failed write.
    if (access == FileAccess::Private && ::fchmod(fd, 0600) != 0) err = errno;
    if (err == 0) err = write_all(fd, bytes);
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
    if (has_nul(path)) return os_failure(EINVAL);
    // No link is followed, and a pipe without a reader fails at once instead of blocking.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure(errno);
    struct stat st {};
    int err = check_own_regular_file(fd, st);
    if (err == 0) {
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

Result<SecretBytes> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
    if (has_nul(path)) return os_failure(EINVAL);
    // O_NONBLOCK: a pipe put in the file's place is opened without waiting for a writer, and then
    // refused below with the rest of what is not a regular file.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return os_failure(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
    if (!S_ISREG(st.st_mode)) return os_failure(EINVAL);
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) return file_too_large();
    return read_at_most(limit, static_cast<std::size_t>(st.st_size), reader(fd.get()));
}

Result<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
    if (has_nul(path)) return os_failure(EINVAL);
    // Opened without following a link and without waiting for a pipe's writer; only then is the
    // type looked at, on what was actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return os_failure(errno);
    struct stat st {};
    int err = check_own_regular_file(fd, st);
    if (err == 0 && static_cast<std::uintmax_t>(st.st_size) > limit) err = EFBIG;
    std::optional<Result<SecretBytes>> read;
    if (err == 0) read = read_at_most(limit, static_cast<std::size_t>(st.st_size), reader(fd));
    ::close(fd);
    if (err != 0) return os_failure(err);
    if (!*read) return fail(std::move(*read).error());
    return std::string((*read)->view());
}

Result<std::filesystem::path> resolve_own_link(const std::filesystem::path& path) {
    if (has_nul(path)) return os_failure(EINVAL);
    // As many links in a row as the kernel follows in one path.
    constexpr int kMaxLinks = 40;
    std::filesystem::path current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // The name itself may not exist yet (a save creates it); a link to nothing is refused.
            if (hops == 0 && errno == ENOENT) return current;
            return os_failure(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (hops > 0 && !S_ISREG(st.st_mode)) return os_failure(EINVAL);
            if (hops > 0 && st.st_uid != ::geteuid()) return os_failure(EPERM);
            return current;
        }
        if (st.st_uid != ::geteuid()) return os_failure(EPERM);
        if (hops == kMaxLinks) return os_failure(ELOOP);
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) return fail(Error::from_os(ec));
        const std::filesystem::path next =
            target.is_absolute() ? target : current.parent_path() / target;
        const std::filesystem::path name = next.filename();
        if (name.empty() || name == "." || name == "..") return os_failure(EINVAL);
        // The target's folders pass the same rules as the link's: no one else may swap the file.
        if (auto safe = check_private_folder(next.parent_path()); !safe)
            return fail(std::move(safe).error());
        // With the folders' links resolved, only the last name can still be a link.
        const std::filesystem::path folder = std::filesystem::weakly_canonical(
            next.parent_path().empty() ? "." : next.parent_path(), ec);
        if (ec) return fail(Error::from_os(ec));
        current = folder / name;
    }
}

Result<void> create_private_directories(const std::filesystem::path& path) {
    if (has_nul(path)) return os_failure(EINVAL);
    // From the top down, so that each new folder is made with its final mode: there is no moment
    // in which another user could put something into it.
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return os_failure(errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_failure(errno);
    if (!S_ISDIR(st.st_mode)) return os_failure(ENOTDIR);
    return {};
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    if (has_nul(folder)) return os_failure(EINVAL);
    std::error_code ec;
    // Resolving the links first means the checks below see every folder the path really goes
    // through, not just the names of links.
    const std::filesystem::path real =
        std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
    if (ec) return fail(Error::from_os(ec));
    for (std::filesystem::path dir = real;; dir = dir.parent_path()) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0) {
            // Something that is not a folder is left to fail the operation that needs one.
            const std::string shown = display_path(dir);
            if (!trusted_owner(st.st_uid)) {
                return fail(Error::from_os(std::make_error_code(std::errc::permission_denied))
                                .wrap(shown + " belongs to another user"));
            }
            // A shared folder above is fine when its sticky bit keeps others from renaming or
            // removing what the user put there; the folder itself must be the user's alone.
            const bool sticky = (st.st_mode & S_ISVTX) != 0;
            if (writable_by_others(st) && (dir == real || !sticky)) {
                return fail(Error::from_os(std::make_error_code(std::errc::permission_denied))
                                .wrap(shown + " can be changed by other users"));
            }
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return os_failure(errno);
        }
        if (dir == dir.parent_path()) break;
    }
    return {};
}

}  // namespace kavri::platform
