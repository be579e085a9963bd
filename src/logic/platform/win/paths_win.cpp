#include "logic/platform/win/windows_api.h"

#include <algorithm>

#include "logic/common/text.h"
#include "logic/platform/paths.h"
#include "logic/platform/win/wide.h"

namespace kavri::platform {

std::string display_path(const std::filesystem::path& path) {
    std::wstring native = path.native();
    std::replace(native.begin(), native.end(), L'/', L'\\');
    return win::utf8_from_wide(native);
}

std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(win::wide_from_utf8(text));
}

namespace {

// The text inside one pair of double quotes enclosing the whole trimmed field, if there is one and
// something is inside. Empty quotes stay as they are: a path that names no file, not an empty
// field.
std::optional<std::string_view> quoted_text(std::string_view field) {
    const std::string_view text = trimmed(field);
    if (text.size() < 3 || text.front() != '"' || text.back() != '"') return std::nullopt;
    return text.substr(1, text.size() - 2);
}

}  // namespace

std::string_view path_field_text(std::string_view field) {
    return quoted_text(field).value_or(trimmed(field));
}

std::string_view dialog_start_text(std::string_view field) {
    return quoted_text(field).value_or(field);
}

// Reads the process environment block itself rather than the C runtime's narrow copy, which
// would squeeze non-ASCII names such as C:\Users\Åsa through the ANSI code page.
std::optional<std::filesystem::path> env_path(const char* name) {
    const std::wstring wide_name = win::wide_from_utf8(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Zero is both "not set" and "set to an empty value"; only the error tells them apart.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::filesystem::path();
        }
        if (n < value.size()) {
            value.resize(n);
            return std::filesystem::path(value);
        }
        value.resize(n);  // n counts the terminating null when the buffer was too small
    }
}

std::filesystem::path temp_directory() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
    std::wstring dir(buffer, n);
    // GetTempPathW ends with a separator; drop it unless it is a root such as C:\.
    if (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    return std::filesystem::path(dir);
}

bool path_exists(const std::filesystem::path& path) {
    if (path.empty() || has_nul(path)) return false;
    // Opening with no access rights follows links and works for folders (backup semantics)
    // while reading nothing and locking nothing.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A file held open without sharing still exists.
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return true;
}

}  // namespace kavri::platform
