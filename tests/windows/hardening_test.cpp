#include <gtest/gtest.h>

#include "logic/platform/win/windows_api.h"

#include <filesystem>
#include <string>

#include "logic/platform/files.h"
#include "logic/platform/process_hardening.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedHome;
using testing::TempDir;
using testing::write_file;

const std::string kOther = "{\n  \"last_private_key_path\": \"C:\\\\planted\\\\key.key\"\n}";

// What a start and a save do with a config.json that is not a plain file: the start reads none of
// it and the save writes neither through a link nor into a folder.
void expect_settings_left_alone(const fs::path& target) {
    KavriCsrApp app = KavriCsrApp::new_app();
    EXPECT_EQ(app.keystore_key_path, "");
    const auto warning = app.persist_last_private_key_path("C:\\keys\\new.key");
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->starts_with("Could not save app settings: Could not write ")) << *warning;
    EXPECT_EQ(read_file(target), kOther);
}

TEST(WindowsSettings, FolderIsNeverReadOrWritten) {
    ScopedHome home;
    TempDir other;
    const fs::path config = home.config_file();
    fs::create_directories(config);
    const fs::path target = other / "elsewhere.json";
    write_file(target, kOther);
    expect_settings_left_alone(target);
}

// config.json as a symbolic link (a reparse point) to another file. Wine reports success without
// making a link, so there this case shows as skipped (a case of its own, see wine-tests.cmake).
TEST(WindowsSettings, SymbolicLinkIsNeverReadOrWritten) {
    ScopedHome home;
    TempDir other;
    const fs::path config = home.config_file();
    fs::create_directories(config.parent_path());
    const fs::path target = other / "elsewhere.json";
    write_file(target, kOther);
    const bool made = ::CreateSymbolicLinkW(config.c_str(), target.c_str(),
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(config.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic links here";
    }
    expect_settings_left_alone(target);
}

// A settings file larger than 64 KiB is not read.
TEST(WindowsSettings, FilesLargerThan64KiBAreNotRead) {
    ScopedHome home;
    fs::create_directories(home.config_file().parent_path());
    write_file(home.config_file(), kOther + std::string(64 * 1024, ' '));
    EXPECT_FALSE(load_app_config());
    EXPECT_EQ(KavriCsrApp::new_app().keystore_key_path, "");
}

// A DLL loaded by bare name comes from the system folder only: one of that name in the current
// folder (here a file that is no DLL at all) is found before and not after.
TEST(WindowsProcessHardening, DllsLoadOnlyFromTheSystemFolder) {
    TempDir dir;
    write_file(dir / "kavri-probe.dll", "not a DLL");
    wchar_t saved[MAX_PATH + 1];
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH + 1, saved), 0U);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));

    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(::LoadLibraryW(L"kavri-probe.dll"), nullptr);
    const DWORD before = ::GetLastError();
    platform::harden_process();
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(::LoadLibraryW(L"kavri-probe.dll"), nullptr);
    const DWORD after = ::GetLastError();
    // System DLLs still load.
    const HMODULE shell = ::LoadLibraryW(L"shcore.dll");
    EXPECT_NE(shell, nullptr);
    if (shell != nullptr) ::FreeLibrary(shell);

    ::SetCurrentDirectoryW(saved);
    EXPECT_NE(before, static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << "the probe was not found at all";
    EXPECT_EQ(after, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
}  // namespace kavri
