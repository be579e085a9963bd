// Input that is valid to the parsers but hostile to the program: NUL bytes in settings and paths,
// keystore folders that are full, and errors of others left in the OpenSSL queue.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <filesystem>
#include <string>

#include "logic/keystore/output_naming.h"
#include "logic/keystore/pem_input.h"
#include "logic/platform/paths.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;
using testing::TempDir;
using testing::write_file;

std::string with_nul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

// The JSON library's lexer stops at a NUL byte, which would hide whatever follows from the
// trailing-text rule; and "\u0000" in the path would name another file.
TEST(SettingsNul, AnyNulByteOrNulInThePathRejectsTheFile) {
    const std::string object = R"({"last_private_key_path": "/keys/acme.key"})";
    const std::string cases[] = {
        with_nul(object, "garbage"),
        with_nul(object, ""),
        with_nul(" ", object),
        with_nul(R"({"last_private_key_path": "/keys/acme.key")", "}"),
        R"({"last_private_key_path": "/keys/acme\u0000x/y.key"})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_FALSE(parse_app_config(text));

        // At start-up such a file gives the defaults.
        ScopedHome home;
        fs::create_directories(home.config_file().parent_path());
        write_file(home.config_file(), text);
        EXPECT_FALSE(load_app_config());
        EXPECT_EQ(KavriCsrApp::new_app().keystore_key_path, "");
    }
    // The same object without the NUL is fine.
    EXPECT_TRUE(parse_app_config(object));
}

// The free-name search goes up to <stem>-keystore-10000.pfx and then fails like a write would.
TEST(KeystoreNaming, SearchEndsAtTheLastName) {
    TempDir dir;
    const fs::path key = dir / "acme.key";
    write_file(dir / "acme-keystore-9999.pfx", "x");
    auto found = first_free_keystore_path(key, 9998);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, dir / "acme-keystore-9998.pfx");

    // The last name is still one of the sequence.
    write_file(dir / "acme-keystore-9998.pfx", "x");
    auto last = first_free_keystore_path(key, 9998);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->path, dir / "acme-keystore-10000.pfx");
    EXPECT_EQ(last->index, kLastKeystoreIndex);

    write_file(dir / "acme-keystore-10000.pfx", "x");
    auto full = first_free_keystore_path(key, 9998);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(),
              "Failed to write " + platform::display_path(dir / "acme-keystore-10000.pfx"));
    EXPECT_FALSE(first_free_keystore_path(key, kLastKeystoreIndex + 1));
}

// A NUL in the output folder or the prefix names no file; nothing is created under the part
// before it.
TEST(GenerationNul, OutputFolderOrPrefixWithNulWritesNothing) {
    ScopedHome home;
    TempDir out;
    const std::string folder_with_nul = with_nul((out / "sub").string(), "x");
    struct Case {
        const char* name;
        std::string folder;
        std::string prefix;
        std::string expected;
    };
    const Case cases[] = {
        {"folder", folder_with_nul, "acme",
         "Could not create output directory " +
             platform::display_path(platform::path_from_text(folder_with_nul))},
        {"prefix", out.path().string(), with_nul("acme", ".key"),
         "File name prefix contains characters that are not allowed in file names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KavriCsrApp app;
        testing::fill_valid_csr_form(app.csr_form, "nul byte password", c.folder);
        app.csr_form.file_prefix = c.prefix;
        generate_key_and_csr(app);
        EXPECT_EQ(app.csr_status.text, c.expected);
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

// Every return of the certificate reader leaves the OpenSSL queue empty, also when it never
// needed OpenSSL and someone else's error was waiting there.
TEST(PemInputQueue, EmptyAfterEveryReturn) {
    const std::string texts[] = {"", "  \n", "no certificate here"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ERR_raise(ERR_LIB_USER, 1);
        EXPECT_FALSE(parse_signed_certificate(text));
        EXPECT_EQ(ERR_peek_error(), 0UL);
        ERR_raise(ERR_LIB_USER, 1);
        EXPECT_FALSE(parse_ca_certificates(text));
        EXPECT_EQ(ERR_peek_error(), 0UL);
    }
}

}  // namespace
}  // namespace kavri
