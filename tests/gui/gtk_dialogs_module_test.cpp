// Loading the GTK dialog module: where the program looks for it, and what it refuses.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "ui/platform/linux/gtk_dialogs_linux.h"

namespace kavri::testing {
namespace {

namespace fs = std::filesystem;

// The second path is the executable's own directory. The first swaps that directory for its
// sibling lib and adds a folder named after the executable, so /usr/bin/x leads to /usr/lib/x/.
TEST(GtkDialogsModuleTest, TheInstalledLayoutComesFirstThenTheProgramsOwnFolder) {
    const auto candidates = platform::gtk_dialogs_candidates("/usr/bin/kavri-csr-assistant");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], fs::path("/usr/lib/kavri-csr-assistant/kavri-gtk-dialogs.so"));
    EXPECT_EQ(candidates[1], fs::path("/usr/bin/kavri-gtk-dialogs.so"));
}

TEST(GtkDialogsModuleTest, TheBuiltModuleLoadsAndSpeaksThisVersion) {
    TempDir dir;
    // The missing first candidate shows that the loader moves on to the next path instead of
    // giving up.
    const auto loaded =
        platform::load_gtk_dialogs({dir.path() / "missing.so", fs::path(KAVRI_GTK_DIALOGS_PATH)});
    // This must be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ((*loaded)->abi, KAVRI_GTK_DIALOGS_ABI);
    EXPECT_NE((*loaded)->run, nullptr);
}

TEST(GtkDialogsModuleTest, MissingAndForeignFilesAreRefusedByName) {
    TempDir dir;
    const fs::path text = dir.path() / "kavri-gtk-dialogs.so";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the loader opens it.
    std::ofstream(text) << "not a shared object\n";
    // A directory exists at its path but still has to count as no module.
    fs::create_directory(dir.path() / "folder.so");
    struct Case {
        std::vector<fs::path> candidates;
        std::string expected;
    };
    const Case cases[] = {
        {{dir.path() / "a.so", dir.path() / "b.so"},
         "no dialog module at " + (dir.path() / "a.so").string() + ", " +
             (dir.path() / "b.so").string()},
        {{dir.path() / "folder.so"}, "no dialog module at " + (dir.path() / "folder.so").string()},
        {{text}, "cannot load " + text.string() + ": "},
        // A real shared object without the module's entry point.
        {{fs::path(KAVRI_FOREIGN_SHARED_OBJECT)},
         std::string(KAVRI_FOREIGN_SHARED_OBJECT) + " is not a dialog module of this version"},
    };
    for (const auto& c : cases) {
        const auto loaded = platform::load_gtk_dialogs(c.candidates);
        ASSERT_FALSE(loaded) << c.expected;
        // Only the start is compared, because after "cannot load ...: " comes a reason whose
        // wording the test does not fix.
        EXPECT_EQ(loaded.error().message().substr(0, c.expected.size()), c.expected);
    }
}

}  // namespace
}  // namespace kavri::testing

#endif
