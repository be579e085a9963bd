#include <gtest/gtest.h>

#include "platform/files.h"
#include "temp_dir.h"

namespace kavri {
namespace {

using platform::FileAccess;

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

TEST(WindowsFiles, MissingFolderIsReportedAsNotFound) {
    testing::TempDir dir;
    const auto written = platform::write_new_file(dir / "no" / "k.key", "x", FileAccess::Shared);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
    const auto read = platform::read_whole_file(dir / "absent.json");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code(), std::errc::no_such_file_or_directory);
}

TEST(WindowsFiles, ReplaceTruncatesAndCreates) {
    testing::TempDir dir;
    const auto path = dir / "config.json";
    ASSERT_TRUE(platform::replace_file_contents(path, "a much longer first content"));
    ASSERT_TRUE(platform::replace_file_contents(path, "short"));
    const auto read = platform::read_whole_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "short");
    ASSERT_TRUE(platform::replace_file_contents(path, ""));
    EXPECT_EQ(*platform::read_whole_file(path), "");
}

TEST(WindowsFiles, ReadsFilesLargerThanOneBuffer) {
    testing::TempDir dir;
    std::string big(200000, 'k');
    big[123456] = 'X';
    ASSERT_TRUE(platform::write_new_file(dir / "big.bin", big, FileAccess::Private));
    const auto read = platform::read_whole_file(dir / "big.bin");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, big);
}

TEST(WindowsFiles, CreatesFolderChainsWithNonAsciiNames) {
    testing::TempDir dir;
    const auto nested = dir / L"\u00C5sa" / L"Nyckel \u20AC" / "out";
    ASSERT_TRUE(platform::create_directories(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_TRUE(platform::create_directories(nested));  // existing is fine
    ASSERT_TRUE(platform::write_new_file(nested / L"\u00E5.key", "k", FileAccess::Private));
    EXPECT_EQ(*platform::read_whole_file(nested / L"\u00E5.key"), "k");

    testing::write_file(dir / "plain", "x");
    EXPECT_FALSE(platform::create_directories(dir / "plain"));
    EXPECT_FALSE(platform::create_directories(dir / "plain" / "below"));
}

}  // namespace
}  // namespace kavri
