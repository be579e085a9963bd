#include "logic/platform/win/windows_api.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "logic/platform/bounded_read.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"
#include "logic/platform/win/wide.h"

namespace kavri::platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

Failure last_failure() {
    return fail(win::last_os_error());
}

// A security descriptor whose protected DACL grants full access to the current user alone, the
// Windows counterpart of mode 0600: nothing is inherited from the folder.
class OwnerOnlySecurity {
  public:
    bool init() {
        HANDLE raw_token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return false;
        const UniqueHandle token(raw_token);
        DWORD size = 0;
        ::GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (size == 0 || !::GetTokenInformation(raw_token, TokenUser, user_.data(), size, &size)) {
            return false;
        }
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        const DWORD acl_size =
            static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        acl_.resize(acl_size);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return false;
        }
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
        return true;
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Writes all bytes; false with the Windows error left in GetLastError.
bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Refuses what an open handle names unless it is a regular file on disk: a reparse point (a
// symbolic link or junction opened as itself), a folder, a pipe or a device is not a file to read
// or rewrite.
bool is_plain_disk_file(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// One read for read_at_most.
ReadSome reader(HANDLE file) {
    return [file](char* buffer, std::size_t size) -> Result<std::size_t> {
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
        DWORD n = 0;
        if (!::ReadFile(file, buffer, chunk, &n, nullptr)) return last_failure();
        return static_cast<std::size_t>(n);
    };
}

Failure invalid_argument() {
    return fail(Error::from_os(std::make_error_code(std::errc::invalid_argument)));
}

// Opens the file with `flags` and reads it whole, at most `limit` bytes. Opening never waits: a
// pipe or a device is opened as a handle and refused, from what was opened rather than from the
// name, like anything else that is not a file on disk.
Result<SecretBytes> read_disk_file(const std::filesystem::path& path, std::size_t limit,
                                   DWORD flags) {
    if (has_nul(path)) return invalid_argument();
    const HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, flags, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_failure();
    const UniqueHandle file(raw);
    if (!is_plain_disk_file(raw)) return invalid_argument();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(raw, &size)) return last_failure();
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > limit) {
        return file_too_large();
    }
    return read_at_most(limit, static_cast<std::size_t>(size.QuadPart), reader(raw));
}

bool seek(HANDLE file, std::size_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    if (has_nul(path)) return invalid_argument();
    OwnerOnlySecurity security;
    SECURITY_ATTRIBUTES* attributes = nullptr;
    if (access == FileAccess::Private) {
        if (!security.init()) return last_failure();
        attributes = security.attributes();
    }
    // CREATE_NEW fails when anything at all exists under the name: never replaces a file.
    const HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_failure();
    UniqueHandle file(raw);
    bool ok = write_all(raw, bytes) && ::FlushFileBuffers(raw);
    DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    file.reset();
    if (!ok) {
        // The file is ours and incomplete: leave nothing half-written behind.
        ::DeleteFileW(path.c_str());
        return fail(Error::from_os(win::error_code_from_win32(error)));
    }
    return {};
}

Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    if (has_nul(path)) return invalid_argument();
    // OPEN_ALWAYS keeps the existing file (its security and attributes); it is rewritten in place.
    // A symbolic link or junction is opened as itself, and then refused.
    const HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_failure();
    const UniqueHandle file(raw);
    if (!is_plain_disk_file(raw)) return invalid_argument();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(raw, &size) || size.QuadPart < 0) return last_failure();
    const auto old_size = static_cast<std::size_t>(size.QuadPart);
    // The part beyond the old end is written first, before any old byte is touched: a full disk
    // then fails the write while the old content is still whole.
    if (bytes.size() > old_size) {
        if (!seek(raw, old_size) || !write_all(raw, bytes.substr(old_size))) {
            const DWORD error = ::GetLastError();
            if (seek(raw, old_size)) (void)::SetEndOfFile(raw);
            return fail(Error::from_os(win::error_code_from_win32(error)));
        }
    }
    if (!seek(raw, 0) || !write_all(raw, bytes.substr(0, std::min(old_size, bytes.size())))) {
        return last_failure();
    }
    if (bytes.size() < old_size && (!seek(raw, bytes.size()) || !::SetEndOfFile(raw))) {
        return last_failure();
    }
    return {};
}

Result<SecretBytes> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
    // A link is followed to its file.
    return read_disk_file(path, limit, FILE_ATTRIBUTE_NORMAL);
}

Result<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
    // A link (any reparse point) is opened as itself, and then refused.
    auto read = read_disk_file(path, limit, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!read) return fail(std::move(read).error());
    return std::string(read->view());
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    if (has_nul(folder)) return invalid_argument();
    return {};
}

Result<std::filesystem::path> resolve_own_link(const std::filesystem::path& path) {
    if (has_nul(path)) return invalid_argument();
    return path;
}

Result<void> create_private_directories(const std::filesystem::path& path) {
    // A new folder inherits the access list of the folder it is made in; under the user's profile
    // that is the user's alone.
    return platform::create_directories(path);
}

}  // namespace kavri::platform
