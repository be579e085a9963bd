#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "logic/common/result.h"
#include "logic/common/secret_bytes.h"

namespace kavri::platform {

enum class FileAccess {
    Shared,   // the platform's default permissions
    Private,  // readable and writable by the owner only (0600 on POSIX)
};

// Creates a new file holding exactly `bytes`. Fails with an OS error whose code is
// std::errc::file_exists when anything exists under the name already; never replaces a file.
// A file that could not be written completely, or not given its permissions, is removed again.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access);

// Creates the file or replaces its whole content in place. Never writes through a link (on
// Windows any reparse point), into anything but a regular file or into a file of another user;
// resolve_own_link gives the file behind a link of the user's own.
Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a regular file of at most `limit` bytes, wiped when released: it may be a
// private key. A link is followed. The open never waits (for a pipe's writer, say), and what was
// opened is checked, not the name: anything but a regular file on disk (a folder, a pipe, a
// device) fails with std::errc::invalid_argument, a file said to be or found to be longer than
// `limit` with std::errc::file_too_large. No more than limit + 1 bytes are ever read.
Result<SecretBytes> read_whole_file(const std::filesystem::path& path, std::size_t limit);

// The whole content of a small file of the user's own, such as the settings. Refuses a link (on
// Windows any reparse point), anything but a regular file (a pipe or a device is never waited
// on), a file owned by another user and a file longer than `limit` bytes.
Result<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

// Succeeds when no other user can change what lies in `folder`: it and every folder above it
// belong to the user or the administrator, and no other user may write to them, except that a
// folder above may be shared when its sticky bit keeps users to their own entries (as in /tmp).
// Write access for a folder's group counts as other users' unless the group is the user's private
// group (named as the user, no other member, no other user's primary group).
// Links are resolved first; folders that do not exist yet are not checked. On Windows, whose
// profile and temporary folders are private to the user by their access lists, it checks nothing.
Result<void> check_private_folder(const std::filesystem::path& folder);

// The file that `path` names once its links are followed, as dotfile managers link a settings
// file to the user's copy elsewhere. Every link on the way must be the user's, the file at the end
// a regular file of the user's own in folders that pass check_private_folder; otherwise it fails.
// A path that is no link comes back as it is, also when nothing exists there yet. The result's
// folders hold no links, so the file can be opened without following any. On Windows, where
// reparse points are refused outright, the path comes back unchanged.
Result<std::filesystem::path> resolve_own_link(const std::filesystem::path& path);

// Creates the folder and every missing ancestor; an existing folder is fine.
Result<void> create_directories(const std::filesystem::path& path);

// The same, but every folder it creates is accessible to the owner alone (mode 0700 on POSIX,
// whatever the umask; on Windows the folders take the access list of the folder they are in).
Result<void> create_private_directories(const std::filesystem::path& path);

}  // namespace kavri::platform
