/*
 * Checks how the output path and friendly name of a keystore are derived from a private key path.
 * next_keystore_output_path puts the file beside the key under the first free number, while
 * keystore_friendly_name returns just the stem. One test occupies names in a temporary folder
 * before asking; the other lists paths that both functions refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logic/keystore/keystore.h"
#include "temp_dir.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(KeystoreNaming, StemSequenceAndGaps) {
    TempDir dir;
    const fs::path d = dir.path();
    struct Case {
        fs::path key;
        std::vector<std::string> existing;
        fs::path expected_path;
        std::string expected_name;
    };
    // Only the last extension is dropped, so my.company.key gives my.company, while .key has no
    // extension under std::filesystem rules and stays whole. The lowest free name wins: with the
    // plain name and -3 taken, the result is -2.
    const std::vector<Case> cases = {
        {d / "acme.key", {}, d / "acme-keystore.pfx", "acme"},
        {d / "my.company.key", {}, d / "my.company-keystore.pfx", "my.company"},
        {d / "acme", {}, d / "acme-keystore.pfx", "acme"},
        {d / ".key", {}, d / ".key-keystore.pfx", ".key"},
        {d / "acme.", {}, d / "acme-keystore.pfx", "acme"},
        {d / "F\xC3\xB6retag AB.key",
         {},
         d / "F\xC3\xB6retag AB-keystore.pfx",
         "F\xC3\xB6retag AB"},
        {d / "acme.key", {"acme-keystore.pfx"}, d / "acme-keystore-2.pfx", "acme"},
        {d / "acme.key",
         {"acme-keystore.pfx", "acme-keystore-2.pfx"},
         d / "acme-keystore-3.pfx",
         "acme"},
        {d / "acme.key",
         {"acme-keystore-2.pfx", "acme-keystore-3.pfx"},
         d / "acme-keystore.pfx",
         "acme"},
        {d / "acme.key",
         {"acme-keystore.pfx", "acme-keystore-3.pfx"},
         d / "acme-keystore-2.pfx",
         "acme"},
        {"acme.key", {}, "acme-keystore.pfx", "acme"},  // a bare name: the working folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.string() + " with " + std::to_string(c.existing.size()) + " taken");
        for (const auto& name : c.existing) {
            if (name.ends_with("-2.pfx")) {
                fs::create_directory(d / name);  // any kind of entry takes the name
            } else {
                testing::write_file(d / name, "x");
            }
        }
        // The key file is never created, so both results must come without reading it.
        auto path = next_keystore_output_path(c.key);
        ASSERT_TRUE(path) << path.error().message();
        EXPECT_EQ(*path, c.expected_path);
        auto name = keystore_friendly_name(c.key);
        ASSERT_TRUE(name) << name.error().message();
        EXPECT_EQ(*name, c.expected_name);
        // The cases share one folder, so leftovers would take names from the next case.
        for (const auto& existing : c.existing) fs::remove(d / existing);
    }
}

TEST(KeystoreNaming, RefusedKeyPaths) {
    const std::string no_parent = "The private key path must have a parent directory.";
    const std::string bad_name = "The private key file name is not valid.";
    struct Case {
        fs::path key;
        std::string path_error;
        std::string name_error;
    };
    // The empty path and the root fail on the parent for the output path, but on the name for the
    // friendly name. /keys/ has an empty file name, and the last entry is not valid UTF-8.
    const std::vector<Case> cases = {
        {"", no_parent, bad_name},
        {"/", no_parent, bad_name},
        {"/keys/", bad_name, bad_name},
        {"/keys/..", bad_name, bad_name},
        {"/keys/\xFF\xFE.key", bad_name, bad_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.string());
        auto path = next_keystore_output_path(c.key);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().message(), c.path_error);
        auto name = keystore_friendly_name(c.key);
        ASSERT_FALSE(name);
        EXPECT_EQ(name.error().message(), c.name_error);
    }
}

}  // namespace
}  // namespace kavri
