#include <gtest/gtest.h>
// clang-format off
#include "logic/platform/win/windows_api.h"
#include <aclapi.h>
// clang-format on

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "logic/platform/files.h"
#include "temp_dir.h"

namespace kavri {
namespace {

using platform::FileAccess;

constexpr std::size_t kLimit = 1024 * 1024;

TEST(WindowsFiles, NewFileIsWrittenOnceAndNeverReplaced) {
    testing::TempDir dir;
    for (const auto access : {FileAccess::Shared, FileAccess::Private}) {
        const auto path = dir / (access == FileAccess::Private ? "private.key" : "shared.csr");
        const std::string bytes("line one\nline two\0binary\xFF", 25);
        ASSERT_TRUE(platform::write_new_file(path, bytes, access));
        EXPECT_EQ(testing::read_file(path), bytes);

        const auto again = platform::write_new_file(path, "other", access);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().code(), std::errc::file_exists);
        EXPECT_EQ(testing::read_file(path), bytes);
    }
    // A folder under the name counts as existing too.
    std::filesystem::create_directory(dir / "taken");
    const auto onto_folder = platform::write_new_file(dir / "taken", "x", FileAccess::Private);
    ASSERT_FALSE(onto_folder);
    EXPECT_FALSE(std::filesystem::is_regular_file(dir / "taken"));
}

// The DACL of a file: whether it is protected from inheritance, and its entries as
// (allowed?, SID equals the current user?) pairs.
struct DaclSummary {
    bool protected_dacl = false;
    std::vector<std::pair<bool, bool>> entries;
};

DaclSummary dacl_of(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DaclSummary summary;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no security information for " << path;
        return summary;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    summary.protected_dacl = (control & SE_DACL_PROTECTED) != 0;

    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        const bool allowed = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        summary.entries.emplace_back(allowed, ::EqualSid(sid, me) != FALSE);
    }
    ::LocalFree(descriptor);
    return summary;
}

// Wine answers security queries with a DACL made up from the Unix mode bits, whatever the file was
// created with, so the check below only means something on Windows itself (under Wine it is a
// case of its own that shows as skipped, see wine-tests.cmake).
bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsFiles, PrivateFileGrantsAccessToItsOwnerAlone) {
    if (running_under_wine()) GTEST_SKIP() << "Wine does not keep file DACLs";
    testing::TempDir dir;
    ASSERT_TRUE(platform::write_new_file(dir / "acme.key", "secret", FileAccess::Private));
    const auto summary = dacl_of(dir / "acme.key");
    EXPECT_TRUE(summary.protected_dacl);
    EXPECT_EQ(summary.entries, (std::vector<std::pair<bool, bool>>{{true, true}}));

    // A shared file keeps what it inherits from its folder.
    ASSERT_TRUE(platform::write_new_file(dir / "acme.csr", "request", FileAccess::Shared));
    EXPECT_FALSE(dacl_of(dir / "acme.csr").protected_dacl);
}

TEST(WindowsFiles, MissingFolderIsReportedAsNotFound) {
    testing::TempDir dir;
    const auto written = platform::write_new_file(dir / "no" / "k.key", "x", FileAccess::Shared);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
    const auto read = platform::read_whole_file(dir / "absent.json", kLimit);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code(), std::errc::no_such_file_or_directory);
}

TEST(WindowsFiles, ReplaceTruncatesAndCreates) {
    testing::TempDir dir;
    const auto path = dir / "config.json";
    ASSERT_TRUE(platform::replace_file_contents(path, "a much longer first content"));
    ASSERT_TRUE(platform::replace_file_contents(path, "short"));
    const auto read = platform::read_whole_file(path, kLimit);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->view(), "short");
    ASSERT_TRUE(platform::replace_file_contents(path, ""));
    EXPECT_EQ(platform::read_whole_file(path, kLimit)->view(), "");
}

TEST(WindowsFiles, ReadsFilesLargerThanOneBuffer) {
    testing::TempDir dir;
    std::string big(200000, 'k');
    big[123456] = 'X';
    ASSERT_TRUE(platform::write_new_file(dir / "big.bin", big, FileAccess::Private));
    const auto read = platform::read_whole_file(dir / "big.bin", kLimit);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->view(), big);
}

// What is not a file on disk is refused from the opened handle, without waiting on it, and a
// file is never read past its limit.
TEST(WindowsFiles, ReadsOnlyFilesOnDiskAndNoMoreThanTheLimit) {
    testing::TempDir dir;
    ASSERT_TRUE(
        platform::write_new_file(dir / "limit.pem", std::string(100, 'a'), FileAccess::Shared));
    const auto at_limit = platform::read_whole_file(dir / "limit.pem", 100);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->view(), std::string(100, 'a'));

    // A pipe with no one writing to it: reading would wait for ever.
    const wchar_t* pipe_name = L"\\\\.\\pipe\\kavri-read-bounded-test";
    const HANDLE pipe =
        ::CreateNamedPipeW(pipe_name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::errc error;
    };
    const Case cases[] = {
        {"one byte over the limit", dir / "limit.pem", std::errc::file_too_large},
        {"a pipe", pipe_name, std::errc::invalid_argument},
        {"a device", L"\\\\.\\NUL", std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = platform::read_whole_file(c.path, 99);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code(), c.error);
    }
    ::CloseHandle(pipe);
    // A folder cannot even be opened as a file.
    EXPECT_FALSE(platform::read_whole_file(dir.path(), kLimit));
}

TEST(WindowsFiles, CreatesFolderChainsWithNonAsciiNames) {
    testing::TempDir dir;
    const auto nested = dir / L"\u00C5sa" / L"Nyckel \u20AC" / "out";
    ASSERT_TRUE(platform::create_directories(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_TRUE(platform::create_directories(nested));  // existing is fine
    ASSERT_TRUE(platform::write_new_file(nested / L"\u00E5.key", "k", FileAccess::Private));
    EXPECT_EQ(platform::read_whole_file(nested / L"\u00E5.key", kLimit)->view(), "k");

    testing::write_file(dir / "plain", "x");
    EXPECT_FALSE(platform::create_directories(dir / "plain"));
    EXPECT_FALSE(platform::create_directories(dir / "plain" / "below"));
}

}  // namespace
}  // namespace kavri
