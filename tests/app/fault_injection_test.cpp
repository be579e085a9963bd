// Failures of the environment that the actions must survive: full disks, file size limits,
// read-only folders, paths that are not Unicode and huge or odd pasted text. Each case checks the
// status the user sees and that nothing already on disk was lost or replaced.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "logic/keystore/pem_input.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::fill_valid_csr_form;
using ::testing::HasSubstr;
using testing::in_child;
using testing::kNobody;
using testing::read_file;
using testing::ScopedHome;
using testing::TempDir;
using testing::write_file;

const std::string kGenerated = "CSR and private key generated successfully.";
const std::string kKeystoreCreated = "Keystore created successfully.";
const std::string kOldSettings = "{\n  \"last_private_key_path\": \"/old/remembered.key\"\n}";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Files may grow to `bytes` at most; a longer write fails with EFBIG instead of killing us.
void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Root ignores permission bits, so a child gives up root before it meets a read-only folder.
bool drop_root() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Readable (and searchable) by everyone, writable by no one but root.
void make_read_only(const fs::path& path) {
    using fs::perms;
    const perms read = perms::owner_read | perms::group_read | perms::others_read;
    const perms search = perms::owner_exec | perms::group_exec | perms::others_exec;
    fs::permissions(path, fs::is_directory(path) ? read | search : read);
}

// A folder the child can write to, whether or not it gave up root.
void make_writable_for_child(const fs::path& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
}

// A status and whether a result card would show, as one comparable line.
std::string outcome(const StatusMessage& status, bool has_result) {
    const char* kind = status.kind == StatusKind::Success ? "Success"
                       : status.kind == StatusKind::Error ? "Error"
                                                          : "Neutral";
    // Reported from children too, where the test main's check of the queue does not reach.
    const char* left = ERR_peek_error() != 0 ? " [OpenSSL errors left]" : "";
    return std::string(kind) + ": " + status.text + (has_result ? " [result]" : " [no result]") +
           left;
}

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

void write_settings(const ScopedHome& home, const std::string& text) {
    fs::create_directories(home.config_file().parent_path());
    write_file(home.config_file(), text);
}

class GenerationFaults : public ::testing::Test {
  protected:
    GenerationFaults() {
        fill_valid_csr_form(app.csr_form, "fault injection pass", out.path().string());
        app.csr_form.file_prefix = "acme-ab";
    }

    fs::path key_path() const { return out / "acme-ab.key"; }
    fs::path csr_path() const { return out / "acme-ab.csr"; }

    ScopedHome home;
    TempDir out;
    KavriCsrApp app;
};

// The key and the request are new files: a write cut short leaves no partial file, and the key
// written before a failed request stays whole.
TEST_F(GenerationFaults, FileSizeLimitWhileWritingOutputs) {
    struct Case {
        const char* name;
        bool encrypt;
        std::string organization;
        rlim_t limit;
        bool key_kept;
    };
    // An unencrypted 2048-bit key is about 1.7 kB; a long organisation name makes the request
    // the larger file, so that only its write crosses the limit.
    const Case cases[] = {
        {"key", true, "ACME AB", 100, false},
        {"request", false, std::string(3000, 'A'), 2600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        app.csr_form.output_dir = dir.path().string();
        app.csr_form.encrypt_private_key = c.encrypt;
        app.csr_form.organization = c.organization;
        const auto failing = dir / (c.key_kept ? "acme-ab.csr" : "acme-ab.key");

        const std::string report = in_child([&] {
            limit_file_size(c.limit);
            generate_key_and_csr(app);
            return outcome(app.csr_status, app.last_generation.has_value());
        });
        EXPECT_EQ(report, "Error: Failed to write " + failing.string() + " [no result]");
        EXPECT_FALSE(fs::exists(fs::symlink_status(failing)));
        EXPECT_EQ(entries_in(dir.path()), c.key_kept ? 1U : 0U);
        if (c.key_kept) {
            const std::string key = read_file(dir / "acme-ab.key");
            ossl::BioPtr bio(BIO_new_mem_buf(key.data(), static_cast<int>(key.size())));
            EXPECT_TRUE(
                ossl::EvpPkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)))
                << key;
        }
        EXPECT_FALSE(fs::exists(home.config_file()));
    }
}

// A settings file that cannot be written (a link to the full disk, refused as a link to something
// that is not a regular file before the disk is reached): both actions still succeed, warn, and
// write their outputs.
TEST_F(GenerationFaults, SettingsOnAFullDiskOnlyWarn) {
    fs::create_directories(home.config_file().parent_path());
    fs::create_symlink("/dev/full", home.config_file());
    const std::string warning =
        " Warning: Could not save app settings: Could not write " + home.config_file().string();

    generate_key_and_csr(app);
    EXPECT_EQ(outcome(app.csr_status, app.last_generation.has_value()),
              "Success: " + kGenerated + warning + " [result]");
    EXPECT_TRUE(fs::is_regular_file(key_path()));
    EXPECT_TRUE(fs::is_regular_file(csr_path()));
    EXPECT_EQ(app.keystore_key_path, key_path().string());

    app.keystore_password = app.csr_form.password;
    app.signed_certificate_pem = testing::test_pki().issue_leaf_for_csr(csr_path());
    app.ca_certificates_pem = testing::test_pki().ca_pem();
    create_keystore(app);
    EXPECT_EQ(outcome(app.keystore_status, app.keystore_result.has_value()),
              "Success: " + kKeystoreCreated + warning + " [result]");
    EXPECT_TRUE(fs::is_regular_file(out / "acme-ab-keystore.pfx"));
    EXPECT_EQ(fs::read_symlink(home.config_file()), "/dev/full");
}

// Read-only settings locations, met by an unprivileged child: the generation succeeds with the
// warning, its files exist, and a settings file already there keeps its content.
TEST_F(GenerationFaults, ReadOnlySettingsOnlyWarn) {
    struct Case {
        const char* name;
        bool settings_folder;
        bool settings_file;
        std::string warning;
    };
    const Case cases[] = {
        {"read-only settings file", true, true, "Could not write "},
        {"read-only settings folder", true, false, "Could not write "},
        {"read-only parent of the settings folder", false, false, "Could not create "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedHome case_home;
        const fs::path settings = case_home.config_file();
        fs::create_directories(settings.parent_path().parent_path());
        if (c.settings_folder) fs::create_directory(settings.parent_path());
        if (c.settings_file) write_file(settings, kOldSettings);
        for (fs::path p = settings;; p = p.parent_path()) {
            if (fs::exists(p)) make_read_only(p);
            if (p == case_home.path()) break;
        }
        const std::string warning =
            c.warning + (c.settings_folder ? settings : settings.parent_path()).string();
        TempDir dir;
        make_writable_for_child(dir.path());
        app.csr_form.output_dir = dir.path().string();

        const std::string report = in_child([&] {
            if (!drop_root()) return std::string("could not drop root");
            generate_key_and_csr(app);
            return outcome(app.csr_status, app.last_generation.has_value());
        });
        EXPECT_EQ(report, "Success: " + kGenerated +
                              " Warning: Could not save app settings: " + warning + " [result]");
        EXPECT_TRUE(fs::is_regular_file(dir / "acme-ab.key"));
        EXPECT_TRUE(fs::is_regular_file(dir / "acme-ab.csr"));
        if (c.settings_file) {
            EXPECT_EQ(read_file(settings), kOldSettings);
        } else {
            EXPECT_FALSE(fs::exists(settings));
        }
    }
}

// A save that runs out of space part-way must not destroy the path remembered before.
TEST(SettingsFaults, FailedSaveKeepsThePreviousFile) {
    ScopedHome home;
    write_settings(home, kOldSettings);
    const fs::path long_path = "/keys/" + std::string(300, 'k') + ".key";
    const std::string report = in_child([&] {
        limit_file_size(kOldSettings.size() + 20);
        KavriCsrApp app = KavriCsrApp::new_app();
        return app.persist_last_private_key_path(long_path).value_or("no warning");
    });
    EXPECT_EQ(report,
              "Could not save app settings: Could not write " + home.config_file().string());
    EXPECT_EQ(read_file(home.config_file()), kOldSettings);
}

// The save overwrites in place without truncating first, so every old length must still end up as
// exactly the new text.
TEST(SettingsFaults, SaveLeavesExactlyTheNewTextWhateverWasThere) {
    const std::string expected = "{\n  \"last_private_key_path\": \"/keys/new.key\"\n}";
    const std::string olds[] = {"", "{}", expected.substr(0, expected.size() - 1),
                                std::string(expected.size(), 'x'), std::string(5000, 'y')};
    for (const auto& old : olds) {
        SCOPED_TRACE(old.size());
        ScopedHome home;
        write_settings(home, old);
        KavriCsrApp app = KavriCsrApp::new_app();
        EXPECT_EQ(app.persist_last_private_key_path("/keys/new.key"), std::nullopt);
        EXPECT_EQ(read_file(home.config_file()), expected);
    }
}

class KeystoreFaults : public ::testing::Test {
  protected:
    static EVP_PKEY* key() {
        static const ossl::EvpPkeyPtr k = testing::make_rsa_key();
        return k.get();
    }

    // A key file in `folder` (created), and the inputs that make a keystore of it.
    fs::path use_key_in(const fs::path& folder) {
        fs::create_directories(folder);
        const fs::path key_path = folder / "acme.key";
        testing::write_pkcs8_key_file(key_path, key(), kPassword);
        app.keystore_key_path = key_path.string();
        app.keystore_password = kPassword;
        app.signed_certificate_pem = testing::test_pki().issue_leaf(key());
        app.ca_certificates_pem = testing::test_pki().ca_pem();
        return key_path;
    }

    static constexpr const char* kPassword = "keystore fault pass";
    ScopedHome home;
    TempDir dir;
    KavriCsrApp app;
};

TEST_F(KeystoreFaults, ReadOnlyKeyFolder) {
    const fs::path folder = dir / "keys";
    use_key_in(folder);
    make_read_only(dir.path());
    make_read_only(folder);
    const std::string report = in_child([&] {
        if (!drop_root()) return std::string("could not drop root");
        create_keystore(app);
        return outcome(app.keystore_status, app.keystore_result.has_value());
    });
    EXPECT_EQ(report,
              "Error: Failed to write " + (folder / "acme-keystore.pfx").string() + " [no result]");
    EXPECT_EQ(entries_in(folder), 1U);
    EXPECT_FALSE(fs::exists(home.config_file()));
}

// A key file larger than the memory the process can get is reported as unreadable; the program
// does not die of it.
TEST_F(KeystoreFaults, KeyFileLargerThanMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address space limit";
#else
    use_key_in(dir / "keys");
    const fs::path huge = dir / "huge.key";
    write_file(huge, "");
    fs::resize_file(huge, std::uintmax_t{4} << 30U);  // sparse: costs no disk space
    app.keystore_key_path = huge.string();
    const std::string report = in_child([&] {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) return std::string("statm");
        std::fclose(statm);
        const auto in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize());
        const rlimit limit{in_use + (rlim_t{512} << 20U), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        create_keystore(app);
        return outcome(app.keystore_status, app.keystore_result.has_value());
    });
    EXPECT_EQ(report, "Error: Could not read " + huge.string() + " [no result]");
#endif
}

// A folder name that is not UTF-8: the file is still made, every shown path carries U+FFFD, and
// the settings cannot hold the path, so they warn and keep what they had.
TEST_F(KeystoreFaults, KeyFolderThatIsNotUnicode) {
    const fs::path folder = dir / "k\xFF";
    const fs::path key_path = use_key_in(folder);
    const std::string shown_folder = dir.path().string() + "/k" + kReplacement;
    write_settings(home, kOldSettings);

    const std::string failed = in_child([&] {
        limit_file_size(100);
        create_keystore(app);
        return outcome(app.keystore_status, app.keystore_result.has_value());
    });
    EXPECT_EQ(failed, "Error: Failed to write " + shown_folder + "/acme-keystore.pfx [no result]");
    EXPECT_EQ(entries_in(folder), 1U);

    create_keystore(app);
    EXPECT_EQ(outcome(app.keystore_status, app.keystore_result.has_value()),
              "Success: " + kKeystoreCreated +
                  " Warning: Could not save app settings: Could not serialize the app config "
                  "[result]");
    ASSERT_TRUE(app.keystore_result);
    EXPECT_EQ(app.keystore_result->keystore_path, folder / "acme-keystore.pfx");
    EXPECT_TRUE(fs::is_regular_file(folder / "acme-keystore.pfx"));
    EXPECT_EQ(app.keystore_key_path, shown_folder + "/acme.key");
    EXPECT_EQ(app.config.last_private_key_path, key_path);
    EXPECT_EQ(read_file(home.config_file()), kOldSettings);
}

// An encrypted PKCS#8 key file keyed by every byte of `password`, as the generation writes it.
// (The library's PEM writer would use only the first 1024 bytes.)
void write_key_encrypted_whole(const fs::path& path, EVP_PKEY* key, const std::string& password) {
    ossl::Pkcs8InfoPtr info(EVP_PKEY2PKCS8(key));
    ASSERT_TRUE(info);
    ossl::X509SigPtr encrypted(PKCS8_encrypt(-1, EVP_aes_256_cbc(), password.data(),
                                             static_cast<int>(password.size()), nullptr, 0, 2048,
                                             info.get()));
    ASSERT_TRUE(encrypted);
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    ASSERT_EQ(PEM_write_bio_PKCS8(bio.get(), encrypted.get()), 1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    write_file(path, std::string(data, static_cast<std::size_t>(length)));
}

// Passwords longer than the library's PEM passphrase buffer (1024 bytes) open the key only whole:
// the key file was encrypted with every byte, and a password that merely starts like the real one
// is refused.
TEST_F(KeystoreFaults, LongPasswordsOpenTheKeyOnlyWhole) {
    const std::string cannot_open =
        "Error: Could not open the private key with the supplied password. Please confirm the key "
        "file and password. [no result]";
    const std::string created = "Success: " + kKeystoreCreated + " [result]";
    const std::string p1024(1024, 'p');
    const std::string p1025 = p1024 + "q";
    const std::string p5000(5000, 'r');
    struct Case {
        const char* name;
        std::optional<std::string> key_password;  // nullopt: unencrypted key file
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"1024 bytes", p1024, p1024, created},
        {"1025 bytes", p1025, p1025, created},
        {"5000 bytes", p5000, p5000, created},
        {"unencrypted key, long password", std::nullopt, p5000, created},
        {"the real password and more", p1024, p1024 + "extra", cannot_open},
        {"the first 1024 bytes of the real one", p1025, p1024, cannot_open},
        {"a long password for a short one", std::string("short pass"), p1025, cannot_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const fs::path key_path = use_key_in(folder.path());
        if (c.key_password) {
            write_key_encrypted_whole(key_path, key(), *c.key_password);
        } else {
            testing::write_pkcs8_key_file(key_path, key(), std::nullopt);
        }
        app.keystore_password = c.typed;
        create_keystore(app);
        EXPECT_EQ(outcome(app.keystore_status, app.keystore_result.has_value()), c.expected);
        if (!app.keystore_result) continue;
        // The keystore is protected by every byte that was typed.
        const std::string der = read_file(app.keystore_result->keystore_path);
        const auto* p = reinterpret_cast<const unsigned char*>(der.data());
        ossl::Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
        ASSERT_TRUE(p12);
        EXPECT_EQ(PKCS12_verify_mac(p12.get(), c.typed.data(), static_cast<int>(c.typed.size())),
                  1);
    }
}

// Pasted text the reader must survive: megabytes of filler or garbage, and NUL bytes.
TEST(PastedTextFaults, HugeAndNulTextGivesTheFieldMessages) {
    static const ossl::EvpPkeyPtr leaf_key = testing::make_rsa_key();
    const std::string leaf = testing::test_pki().issue_leaf(leaf_key.get());
    const std::string parse_error =
        "Could not parse the signed certificate. Please provide valid PEM certificates.";
    const std::string count_error =
        "The signed certificate field must contain exactly 1 PEM certificate.";
    constexpr std::size_t kTenMegabytes = 10U << 20U;

    std::string filler_lines;
    while (filler_lines.size() < kTenMegabytes) filler_lines += "not a certificate, just text\n";
    const std::string one_long_line(kTenMegabytes, 'x');
    const std::string body_start = "-----BEGIN CERTIFICATE-----\n";
    const std::string body_end = "-----END CERTIFICATE-----\n";
    std::string base64_garbage;
    while (base64_garbage.size() < kTenMegabytes) base64_garbage += std::string(64, 'Q') + "\n";
    std::string with_nul_inside = leaf;
    with_nul_inside[body_start.size() + 10] = '\0';
    const std::string nul(1, '\0');

    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: the leaf is accepted
    };
    const Case cases[] = {
        {"10 MB of lines after the certificate", leaf + filler_lines, ""},
        {"10 MB of lines before the certificate", filler_lines + leaf, ""},
        {"a 10 MB line before the certificate", one_long_line + "\n" + leaf, ""},
        {"10 MB of lines and no certificate", filler_lines, count_error},
        {"10 MB of base64 inside a block", body_start + base64_garbage + body_end, parse_error},
        {"10 MB of base64 in a block after the certificate",
         leaf + body_start + base64_garbage + body_end, parse_error},
        {"NUL bytes around the certificate", nul + nul + "\n" + leaf + nul, ""},
        {"NUL byte inside the base64", with_nul_inside, parse_error},
        {"only NUL bytes", std::string(64, '\0'), count_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cert = parse_signed_certificate(c.text);
        EXPECT_EQ(cert ? "" : cert.error().message(), c.error);
        if (cert) {
            EXPECT_EQ(testing::certificate_pem(cert->get()), leaf);
        }
        EXPECT_EQ(ERR_peek_error(), 0UL);
    }
}

// The whole of a file comes back, whether its size is known beforehand (a regular file larger
// than any read buffer) or not (a kernel file that reports size 0).
TEST(ReadWholeFile, ReadsEveryByte) {
    TempDir dir;
    std::string bytes;
    for (std::size_t i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
    write_file(dir / "big", bytes);
    auto read = platform::read_whole_file(dir / "big", bytes.size());
    ASSERT_TRUE(read) << read.error().full_chain();
    EXPECT_EQ(read->view(), bytes);

    auto empty = platform::read_whole_file((write_file(dir / "empty", ""), dir / "empty"), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->view(), "");

    auto status = platform::read_whole_file("/proc/self/status", 64 * 1024);
    ASSERT_TRUE(status) << status.error().full_chain();
    EXPECT_THAT(status->view(), HasSubstr("\nPid:\t" + std::to_string(::getpid()) + "\n"));

    // Past the limit, whether the size says so or only the reading finds it.
    for (const auto& [path, limit] : {std::pair{dir / "big", bytes.size() - 1},
                                      std::pair{fs::path("/proc/self/status"), std::size_t{16}}}) {
        SCOPED_TRACE(path);
        auto over = platform::read_whole_file(path, limit);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().code(), std::errc::file_too_large);
    }
}

}  // namespace
}  // namespace kavri
