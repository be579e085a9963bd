/*
 * Gives tests a throwaway folder, temporary changes to environment variables and whole-file byte
 * access. The classes take hold of a resource in the constructor and undo it in the destructor, so
 * nested changes to one variable must end in reverse order for the old value to come back. The
 * folder and environment code has one variant for Windows and one for POSIX.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <random>

#include "logic/platform/win/wide.h"
#include "logic/platform/win/windows_api.h"
#endif

namespace kavri::testing {

#ifdef _WIN32
// No mkdtemp on Windows: create_directory fails for an existing name, so retrying random names
// gives the same guarantee of a fresh folder.
TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("kavri-test-" + std::to_string(random() % 1000000000));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}
#else
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavri-test-XXXXXX").string();
    // mkdtemp creates the folder and writes the chosen name over the six X characters in place, so
    // it needs the string's own writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // Restore write access first so that tests of read-only folders clean up too.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The walk enters a folder during the increment, so access is restored just before its
        // contents are read. Symbolic links are left out because the permission change would
        // follow them to a folder outside this one.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

#ifdef _WIN32
// The program reads the process environment block with GetEnvironmentVariableW, so tests change
// that block, in UTF-16, which also allows non-ASCII and empty values.
namespace {
std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wide_name = platform::win::wide_from_utf8(name);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    // A zero result can mean an empty value or a missing variable, and only the last error,
    // cleared beforehand, tells them apart.
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    // The first call counts the terminator and the second does not: for "abc" 4 and then 3, so the
    // resize drops the trailing null.
    value.resize(::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return platform::win::utf8_from_wide(value);
}
void set_env(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = platform::win::wide_from_utf8(name);
    if (value) {
        ::SetEnvironmentVariableW(wide_name.c_str(), platform::win::wide_from_utf8(*value).c_str());
    } else {
        ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    }
}
}  // namespace

// name_ must be initialised before saved_, which reads the old value through it, and both before
// the variable is changed.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(get_env(name_)) {
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set_env(name_, saved_);
}
#else
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}
#endif

// dir_ is the first member, so it exists when home_ takes its path and is removed only after the
// three variables are restored.
ScopedHome::ScopedHome()
    : home_("HOME", dir_.path().string()),
      profile_("USERPROFILE", std::nullopt),
      appdata_("APPDATA", std::nullopt) {}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Missing parent folders are not created; the open fails and this throws.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << bytes;
}

}  // namespace kavri::testing
