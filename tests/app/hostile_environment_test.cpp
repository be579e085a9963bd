// What another local user, a planted file or a hostile paste can do to a run: settings files
// that are links, pipes, huge or someone else's, folders others can change, paths with NUL bytes,
// certificate blocks that ask for a pass phrase, file systems that cannot keep a file private,
// and what a memory image or a planted OpenSSL configuration would get from the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "logic/csr/csr_form.h"
#include "logic/keystore/certificate_intake.h"
#include "logic/keystore/keystore.h"
#include "logic/keystore/pem_input.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"
#include "logic/platform/process_hardening.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::in_child;
using testing::kNobody;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScopedHome;
using testing::TempDir;
using testing::write_file;

const std::string kMine = "{\n  \"last_private_key_path\": \"/keys/mine.key\"\n}";
const std::string kPlanted = "{\n  \"last_private_key_path\": \"/planted/key.key\"\n}";

bool is_root() {
    return ::geteuid() == 0;
}

// What a start and a save make of the settings: the key path the keystore page starts with, and
// the warning of a save.
std::string start_and_save() {
    KavriCsrApp app = KavriCsrApp::new_app();
    const std::string loaded = app.keystore_key_path;
    const auto warning = app.persist_last_private_key_path("/keys/new.key");
    return "loaded '" + loaded + "', saved: " + warning.value_or("yes");
}

std::string refused_save(const fs::path& config) {
    return "Could not save app settings: Could not write " + config.string();
}

// Without HOME, USERPROFILE and APPDATA the settings and the default output folder live in the
// temporary folder, which every user can write to. Another user plants the settings folder there,
// with config.json as a link to the victim's own file or as a file of theirs, and a Documents
// folder: the victim's run reads none of it, overwrites nothing and offers another output folder.
TEST(HostileSettings, PlantedInTheSharedTemporaryFolder) {
    if (!is_root()) GTEST_SKIP() << "needs root to act as a second user";
    TempDir shared;
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    TempDir victim;
    const fs::path bashrc = victim / ".bashrc";
    ScopedEnv home("HOME", std::nullopt), profile("USERPROFILE", std::nullopt),
        appdata("APPDATA", std::nullopt), tmpdir("TMPDIR", shared.path().string());
    const fs::path config = config_file_path();
    ASSERT_EQ(config, shared / "AppData" / "Roaming" / "Kavri CSR Assistant" / "config.json");

    for (const bool as_link : {true, false}) {
        SCOPED_TRACE(as_link ? "config.json a link to the victim's file" : "config.json planted");
        write_file(bashrc, "# the victim's shell start-up\n");
        fs::remove_all(shared / "AppData");
        fs::remove_all(shared / "Documents");
        const std::string planted = in_child([&] {
            if (!testing::become_nobody()) return std::string("could not become nobody");
            std::error_code ec;
            fs::create_directories(config.parent_path(), ec);
            fs::create_directory(shared / "Documents", ec);
            if (as_link) {
                fs::create_symlink(bashrc, config, ec);
            } else {
                write_file(config, kPlanted);
            }
            return ec ? ec.message() : std::string("planted");
        });
        ASSERT_EQ(planted, "planted");

        EXPECT_EQ(start_and_save(), "loaded '', saved: " + refused_save(config));
        EXPECT_EQ(read_file(bashrc), "# the victim's shell start-up\n");
        EXPECT_EQ(default_output_dir(), shared.path().string());
    }
}

// A settings file is believed and written only where no one else could have put it or changed it:
// a folder on the way that another user owns or may write to (without the sticky bit), or a
// settings file of another user, gives the defaults and a refused save that leaves it alone.
// Handing a file to another user takes root: those cases show as skipped without it.
struct SettingsOwnershipCase {
    const char* name;
    bool needs_root;
    void (*setup)(const ScopedHome&);
    bool trusted;
};

fs::path settings_folder(const ScopedHome& h) {
    return h.config_file().parent_path();
}

const SettingsOwnershipCase kOwnershipCases[] = {
    {"PrivateFolder", false, [](const ScopedHome&) {}, true},
    {"SharedStickyFolderAbove", false,
     [](const ScopedHome& h) { fs::permissions(h.path(), fs::perms::all | fs::perms::sticky_bit); },
     true},
    {"SettingsFolderWritableByEveryone", false,
     [](const ScopedHome& h) { fs::permissions(settings_folder(h), fs::perms::all); }, false},
    {"FolderAboveWritableByEveryone", false,
     [](const ScopedHome& h) { fs::permissions(h.path() / "AppData", fs::perms::all); }, false},
    {"SettingsFolderWritableByAnotherGroup", true,
     [](const ScopedHome& h) {
         ASSERT_EQ(::chown(settings_folder(h).c_str(), 0, kNobody), 0);
         fs::permissions(settings_folder(h), fs::perms::owner_all | fs::perms::group_all);
     },
     false},
    {"SettingsFolderOfAnotherUser", true,
     [](const ScopedHome& h) { ASSERT_EQ(::chown(settings_folder(h).c_str(), kNobody, 0), 0); },
     false},
    {"FolderAboveOfAnotherUser", true,
     [](const ScopedHome& h) { ASSERT_EQ(::chown((h.path() / "AppData").c_str(), kNobody, 0), 0); },
     false},
    {"SettingsFileOfAnotherUser", true,
     [](const ScopedHome& h) { ASSERT_EQ(::chown(h.config_file().c_str(), kNobody, kNobody), 0); },
     false},
};

void PrintTo(const SettingsOwnershipCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsOwnership : public ::testing::TestWithParam<SettingsOwnershipCase> {};

TEST_P(SettingsOwnership, OnlyTrustedSettingsAreReadAndWritten) {
    const SettingsOwnershipCase& c = GetParam();
    if (c.needs_root && !is_root()) GTEST_SKIP() << "needs root to hand the file to another user";
    ScopedHome home;
    fs::create_directories(settings_folder(home));
    write_file(home.config_file(), kMine);
    c.setup(home);
    if (c.trusted) {
        EXPECT_EQ(start_and_save(), "loaded '/keys/mine.key', saved: yes");
    } else {
        EXPECT_EQ(start_and_save(), "loaded '', saved: " + refused_save(home.config_file()));
        EXPECT_EQ(read_file(home.config_file()), kMine);
    }
}

INSTANTIATE_TEST_SUITE_P(HostileSettings, SettingsOwnership, ::testing::ValuesIn(kOwnershipCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// config.json as a link (to a settings text others could have changed, or to a device), as a pipe,
// or larger than 64 KiB: the start neither follows, waits nor reads it all, and the save never
// writes through the link or into the pipe. (A file that is only too large is the user's own and
// is simply replaced.)
TEST(HostileSettings, LinksPipesAndHugeFiles) {
    const std::string object = R"({"last_private_key_path": "/keys/mine.key"})";
    const std::string full = object + std::string(64 * 1024 - object.size(), ' ');
    struct Case {
        const char* name;
        std::function<void(const fs::path& config, const fs::path& elsewhere)> setup;
        bool refused_save;
        std::string loaded;
    };
    const Case cases[] = {
        {"a link to a settings text in a folder others can write to",
         [](const fs::path& config, const fs::path& elsewhere) {
             write_file(elsewhere, kPlanted);
             fs::permissions(elsewhere.parent_path(), fs::perms::all);
             fs::create_symlink(elsewhere, config);
         },
         true, ""},
        {"a pipe",
         [](const fs::path& config, const fs::path&) {
             ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
         },
         true, ""},
        {"a link to a device",
         [](const fs::path& config, const fs::path&) { fs::create_symlink("/dev/zero", config); },
         true, ""},
        {"more than 64 KiB",
         [&](const fs::path& config, const fs::path&) { write_file(config, full + " "); }, false,
         ""},
        {"exactly 64 KiB",
         [&](const fs::path& config, const fs::path&) { write_file(config, full); }, false,
         "/keys/mine.key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        TempDir other;
        const fs::path elsewhere = other / "elsewhere.json";
        fs::create_directories(home.config_file().parent_path());
        c.setup(home.config_file(), elsewhere);
        EXPECT_EQ(in_child(start_and_save, 20),
                  "loaded '" + c.loaded +
                      "', saved: " + (c.refused_save ? refused_save(home.config_file()) : "yes"));
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(read_file(elsewhere), kPlanted);
        }
    }
}

// The most memory the process has held, in KiB.
long peak_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// What an unpacked archive or a swapped name can put where a certificate or the key is read: a
// link to a kernel file that says size 0 and runs for 256 GiB, a pipe (opening it for reading
// waits for a writer), a sparse file of 256 GiB, an endless device, a folder. Each is refused at
// once, without waiting and without taking memory beyond the limit of the read.
TEST(HostileFiles, ReadsAreBoundedAndNeverWait) {
    TempDir dir;
    fs::create_symlink("/proc/self/pagemap", dir / "partner.pem");
    ASSERT_EQ(::mkfifo((dir / "pipe.pem").c_str(), 0600), 0);
    write_file(dir / "sparse.pem", "");
    fs::resize_file(dir / "sparse.pem", std::uintmax_t{256} << 30U);
    fs::create_symlink("/dev/zero", dir / "zero.pem");
    fs::create_directory(dir / "folder.pem");
    const std::vector<fs::path> files{dir / "partner.pem", dir / "pipe.pem", dir / "sparse.pem",
                                      dir / "zero.pem", dir / "folder.pem"};
    const std::string report = in_child(
        [&] {
            const long before = peak_kib();
#if !defined(__SANITIZE_ADDRESS__)
            // Should a read run away, it ends here rather than taking the machine's memory.
            const rlimit limit{static_cast<rlim_t>(before + 512 * 1024) * 1024, RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &limit);
#endif
            // Each file once as a dropped certificate (its note) and once as the key.
            const std::vector<std::string> notes = take_in_certificate_files(files, "").notes;
            if (notes.size() != files.size()) return std::string("one note per file expected");
            std::string out;
            for (std::size_t i = 0; i < files.size(); ++i) {
                const auto key = platform::read_whole_file(files[i], kKeyFileLimit);
                out += notes[i] + "; as the key: " + (key ? "read" : key.error().code().message()) +
                       "\n";
            }
            const long grown = peak_kib() - before;
            if (grown > 16 * 1024) out += "memory grew by " + std::to_string(grown) + " KiB\n";
            return out;
        },
        10);
    const std::string invalid = std::make_error_code(std::errc::invalid_argument).message();
    const std::string too_large = std::make_error_code(std::errc::file_too_large).message();
    const std::string expected[] = {
        "partner.pem: could not read; as the key: " + invalid,
        "pipe.pem: could not read; as the key: " + invalid,
        "sparse.pem: larger than 1 MiB; as the key: " + too_large,
        "zero.pem: could not read; as the key: " + invalid,
        "folder.pem: could not read; as the key: " + invalid,
    };
    std::string expected_report;
    for (const std::string& line : expected) expected_report += line + "\n";
    EXPECT_EQ(report, expected_report);
}

// The accounts of the settings table below. alice has her private group and the supplementary
// group devs, shared with bob; carol's primary group is users, shared with bob; dave's and erin's
// groups carry their names but are not theirs alone (bob is a member of dave's, and erin's is
// frank's primary group).
constexpr const char* kPasswd =
    "root:x:0:0:root:/root:/bin/sh\n"
    "alice:x:4321:4321::/home/alice:/bin/sh\n"
    "bob:x:4322:100::/home/bob:/bin/sh\n"
    "carol:x:4323:100::/home/carol:/bin/sh\n"
    "dave:x:4324:4324::/home/dave:/bin/sh\n"
    "erin:x:4325:4325::/home/erin:/bin/sh\n"
    "frank:x:4326:4325::/home/frank:/bin/sh\n"
    "nobody:x:65534:65534::/nonexistent:/bin/sh\n";
constexpr const char* kGroup =
    "root:x:0:\n"
    "users:x:100:\n"
    "alice:x:4321:\n"
    "devs:x:4400:alice,bob\n"
    "dave:x:4324:bob\n"
    "erin:x:4325:\n"
    "nogroup:x:65534:\n";

struct Account {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const Account kAlice{4321, 4321, {4321, 4400}};
const Account kBob{4322, 100, {100, 4400, 4324}};
const Account kCarol{4323, 100, {100}};
const Account kDave{4324, 4324, {4324}};
const Account kErin{4325, 4325, {4325}};
constexpr gid_t kDevs = 4400;
constexpr gid_t kUsers = 100;

const std::string kSaved = "{\n  \"last_private_key_path\": \"/keys/new.key\"\n}";

// Makes this (child) process see the user and group databases in `dir` instead of the system's.
bool use_accounts_in(const fs::path& dir) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount((dir / "passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
           ::mount((dir / "group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

bool become(const Account& user) {
    return ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setgid(user.gid) == 0 &&
           ::setuid(user.uid) == 0;
}

void own(const fs::path& path, const Account& user, gid_t group) {
    ASSERT_EQ(::lchown(path.c_str(), user.uid, group), 0) << path;
}

// What a user with an ordinary home has: the home (0755), the settings folders made private by a
// save (0700) and the settings file (0600), all theirs and in their primary group.
void give_home(const ScopedHome& home, const Account& user) {
    fs::create_directories(home.config_file().parent_path());
    write_file(home.config_file(), kMine);
    ::chmod(home.path().c_str(), 0755);
    for (fs::path dir = home.config_file().parent_path(); dir != home.path();
         dir = dir.parent_path()) {
        ::chmod(dir.c_str(), 0700);
    }
    ::chmod(home.config_file().c_str(), 0600);
    own(home.path(), user, user.gid);
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        own(entry.path(), user, user.gid);
    }
}

// Replaces config.json by a link to `target`, which gets the settings text; the folders on the
// way to it are made as the user has them. Everything belongs to `user`.
void link_settings(const ScopedHome& home, const Account& user, const fs::path& link_text,
                   const fs::path& target) {
    fs::remove(home.config_file());
    fs::create_directories(target.parent_path());
    write_file(target, kMine);
    for (fs::path dir = target.parent_path(); dir != home.path(); dir = dir.parent_path()) {
        own(dir, user, user.gid);
    }
    own(target, user, user.gid);
    fs::create_symlink(link_text, home.config_file());
    own(home.config_file(), user, user.gid);
}

std::string refused_create(const fs::path& config) {
    return "Could not save app settings: Could not create " + config.parent_path().string();
}

// The settings rules with real accounts: a second user whose groups and home are set up as users
// have them. A settings file linked to the user's own copy (as GNU Stow or home-manager do) is
// read and written through the link, which stays; a link that another user could have made or
// redirected is not. Group write on a folder counts as other users' write unless the group is the
// user's private group. A settings folder that cannot be made inside another user's folder is
// reported as such.
TEST(HostileSettings, RulesForRealAccounts) {
    if (!is_root()) GTEST_SKIP() << "needs root to act as other users";
    TempDir accounts;
    write_file(accounts / "passwd", kPasswd);
    write_file(accounts / "group", kGroup);
    ::chmod((accounts / "passwd").c_str(), 0644);
    ::chmod((accounts / "group").c_str(), 0644);
    const std::string probe = in_child([&] {
        return use_accounts_in(accounts.path()) ? std::string("ok") : std::string("no namespace");
    });
    if (probe != "ok") GTEST_SKIP() << "cannot give a child its own user database: " << probe;

    const auto stow_target = [](const ScopedHome& h) {
        return h.path() / "dotfiles" / "kavri" / "AppData" / "Roaming" / "Kavri CSR Assistant" /
               "config.json";
    };
    const auto stow_link = [&](const ScopedHome& h, const Account& user) {
        link_settings(h, user,
                      "../../../dotfiles/kavri/AppData/Roaming/Kavri CSR Assistant/config.json",
                      stow_target(h));
    };
    const auto group_writable_home = [](const ScopedHome& h, const Account& user, gid_t group) {
        own(h.path(), user, group);
        ::chmod(h.path().c_str(), 02775);
    };
    enum class Outcome { Trusted, Refused, CannotCreate };
    struct Case {
        const char* name;
        const Account& user;
        std::function<void(const ScopedHome&)> setup;
        Outcome outcome;
        // The file that holds the settings text: written by a trusted save, unchanged otherwise.
        std::function<fs::path(const ScopedHome&)> settings_text;
    };
    const auto config = [](const ScopedHome& h) { return h.config_file(); };
    const Case cases[] = {
        {"a stow-like relative link to the user's own file", kAlice,
         [&](const ScopedHome& h) { stow_link(h, kAlice); }, Outcome::Trusted, stow_target},
        {"a link to a link to the user's own file", kAlice,
         [&](const ScopedHome& h) {
             const fs::path middle = h.path() / ".config" / "kavri.json";
             link_settings(h, kAlice, middle, stow_target(h));
             fs::create_directories(middle.parent_path());
             own(middle.parent_path(), kAlice, kAlice.gid);
             fs::create_symlink(stow_target(h), middle);
             own(middle, kAlice, kAlice.gid);
         },
         Outcome::Trusted, stow_target},
        {"a link of the user's own to another user's file", kAlice,
         [&](const ScopedHome& h) {
             stow_link(h, kAlice);
             own(stow_target(h), kBob, kBob.gid);
         },
         Outcome::Refused, stow_target},
        {"another user's link to the user's own file", kAlice,
         [&](const ScopedHome& h) {
             stow_link(h, kAlice);
             own(h.config_file(), kBob, kBob.gid);
         },
         Outcome::Refused, stow_target},
        {"a link to the user's own file in a folder others can write to", kAlice,
         [&](const ScopedHome& h) {
             stow_link(h, kAlice);
             ::chmod(stow_target(h).parent_path().c_str(), 0777);
         },
         Outcome::Refused, stow_target},
        {"a link to the user's own folder, not a file", kAlice,
         [&](const ScopedHome& h) {
             stow_link(h, kAlice);
             fs::remove(stow_target(h));
             fs::create_directory(stow_target(h));
             own(stow_target(h), kAlice, kAlice.gid);
         },
         Outcome::Refused, config},
        {"home 2775 in the user's private group", kAlice,
         [&](const ScopedHome& h) { group_writable_home(h, kAlice, kAlice.gid); }, Outcome::Trusted,
         config},
        {"home 2775 in a supplementary group", kAlice,
         [&](const ScopedHome& h) { group_writable_home(h, kAlice, kDevs); }, Outcome::Refused,
         config},
        {"home 2775 in the shared primary group users", kCarol,
         [&](const ScopedHome& h) { group_writable_home(h, kCarol, kUsers); }, Outcome::Refused,
         config},
        {"settings folder writable by the shared primary group users", kCarol,
         [&](const ScopedHome& h) { ::chmod(h.config_file().parent_path().c_str(), 0770); },
         Outcome::Refused, config},
        {"home 2775 in a group named as the user with another member", kDave,
         [&](const ScopedHome& h) { group_writable_home(h, kDave, kDave.gid); }, Outcome::Refused,
         config},
        {"home 2775 in a group named as the user that is another's primary group", kErin,
         [&](const ScopedHome& h) { group_writable_home(h, kErin, kErin.gid); }, Outcome::Refused,
         config},
        {"home of another user, no settings folder yet", kAlice,
         [&](const ScopedHome& h) {
             fs::remove_all(h.path() / "AppData");
             own(h.path(), kBob, kBob.gid);
         },
         Outcome::CannotCreate, config},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        give_home(home, c.user);
        c.setup(home);
        const bool linked = fs::is_symlink(home.config_file());
        const std::string report = in_child([&] {
            if (!use_accounts_in(accounts.path())) return std::string("no namespace");
            if (!become(c.user)) return std::string("could not switch user");
            return start_and_save();
        });
        const fs::path text = c.settings_text(home);
        switch (c.outcome) {
            case Outcome::Trusted:
                EXPECT_EQ(report, "loaded '/keys/mine.key', saved: yes");
                EXPECT_EQ(read_file(text), kSaved);
                break;
            case Outcome::Refused:
                EXPECT_EQ(report, "loaded '', saved: " + refused_save(home.config_file()));
                if (fs::is_regular_file(text)) {
                    EXPECT_EQ(read_file(text), kMine);
                }
                break;
            case Outcome::CannotCreate:
                EXPECT_EQ(report, "loaded '', saved: " + refused_create(home.config_file()));
                EXPECT_FALSE(fs::exists(home.path() / "AppData"));
                break;
        }
        EXPECT_EQ(fs::is_symlink(home.config_file()), linked) << "the link was replaced";
    }
}

// A remembered or typed key path "<folder>/keys\0/acme.key": the system calls would see
// "<folder>/keys" (a copy of the key here), open it, and then find every keystore name
// "<folder>/keys\0/acme-keystore-N.pfx" taken. The path names no file at all.
TEST(HostilePaths, KeyPathWithNulIsRefusedAtOnce) {
    ScopedHome home;
    TempDir dir;
    const auto key = testing::make_rsa_key();
    const std::string password = "nul path password";
    testing::write_pkcs8_key_file(dir / "keys", key.get(), password);
    KavriCsrApp app;
    app.keystore_key_path = (dir / "keys").string() + std::string(1, '\0') + "/acme.key";
    app.keystore_password = password;
    app.signed_certificate_pem = testing::test_pki().issue_leaf(key.get());
    app.ca_certificates_pem = testing::test_pki().ca_pem();

    const std::string report = in_child(
        [&] {
            create_keystore(app);
            return app.keystore_status.text;
        },
        30);
    EXPECT_EQ(report,
              "The selected private key file does not exist. Please browse to an existing file.");
}

// Writes a certificate as a legacy encrypted PEM block ("Proc-Type: 4,ENCRYPTED").
std::string encrypted_block(void* object, i2d_of_void* encode, const char* label,
                            const std::string& pass) {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    std::string copy = pass;
    if (PEM_ASN1_write_bio(encode, label, bio.get(), object, EVP_aes_128_cbc(),
                           reinterpret_cast<unsigned char*>(copy.data()),
                           static_cast<int>(copy.size()), nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot write the encrypted block");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(length)};
}

// A pasted certificate block (or a key file) that asks for a pass phrase: the library's default
// would prompt on the terminal or, without one, read standard input, where the pass phrase here
// waits. Nothing is read: the certificate fails with the parse message, and standard input still
// holds the line.
TEST(HostilePaste, EncryptedBlocksNeverReadTheTerminal) {
    ScopedHome home;
    const std::string pass = "typed-on-stdin";
    const auto key = testing::make_rsa_key();
    const std::string leaf = testing::test_pki().issue_leaf(key.get());
    ossl::BioPtr leaf_bio(BIO_new_mem_buf(leaf.data(), static_cast<int>(leaf.size())));
    ossl::X509Ptr cert(PEM_read_bio_X509(leaf_bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(cert);
    const std::string encrypted_cert = encrypted_block(
        cert.get(), reinterpret_cast<i2d_of_void*>(i2d_X509), PEM_STRING_X509, pass);
    ASSERT_NE(encrypted_cert.find("Proc-Type: 4,ENCRYPTED"), std::string::npos);

    // A key file whose PKCS#8 block is wrapped the same way, opened with a password too long for
    // the library's pass phrase buffer (the path that reads the PKCS#8 block itself).
    const std::string long_password(1500, 'p');
    ossl::Pkcs8InfoPtr info(EVP_PKEY2PKCS8(key.get()));
    ossl::X509SigPtr sig(PKCS8_encrypt(-1, EVP_aes_256_cbc(), long_password.data(),
                                       static_cast<int>(long_password.size()), nullptr, 0, 2048,
                                       info.get()));
    ASSERT_TRUE(sig);
    TempDir dir;
    write_file(dir / "acme.key",
               encrypted_block(sig.get(), reinterpret_cast<i2d_of_void*>(i2d_X509_SIG),
                               PEM_STRING_PKCS8, pass));

    const std::string report = in_child([&] {
        // No controlling terminal, and the pass phrase waiting on standard input.
        (void)::setsid();
        int fds[2];
        if (::pipe(fds) != 0) return std::string("pipe failed");
        const std::string line = pass + "\n" + pass + "\n";
        if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return std::string("write failed");
        }
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        // Where a prompt would go.
        if (std::freopen("/dev/null", "w", stderr) == nullptr) return std::string("no stderr");

        auto parsed = parse_signed_certificate(encrypted_cert);
        std::string out = parsed ? std::string("certificate accepted") : parsed.error().message();

        KavriCsrApp app;
        app.keystore_key_path = (dir / "acme.key").string();
        app.keystore_password = long_password;
        app.signed_certificate_pem = leaf;
        app.ca_certificates_pem = testing::test_pki().ca_pem();
        create_keystore(app);
        out += " | " + app.keystore_status.text;

        char left[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, left, sizeof left);
        out += " | stdin: " + std::string(left, n > 0 ? static_cast<std::size_t>(n) : 0U);
        return out;
    });
    EXPECT_EQ(report,
              "Could not parse the signed certificate. Please provide valid PEM certificates. | "
              "Could not open the private key with the supplied password. Please confirm the key "
              "file and password. | stdin: " +
                  pass + "\n" + pass + "\n");
}

// Makes fchmod fail with EPERM in this (child) process, as on a file system that cannot keep
// permission bits.
bool refuse_fchmod() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A key that could not be made private is a failed write, and the file is gone again.
TEST(HostileFileSystem, KeyThatCannotBeMadePrivateIsNotWritten) {
    ScopedHome home;
    TempDir out;
    KavriCsrApp app;
    testing::fill_valid_csr_form(app.csr_form, "fchmod refused pass", out.path().string());
    app.csr_form.file_prefix = "acme";
    const std::string report = in_child([&] {
        if (!refuse_fchmod()) return std::string("no seccomp filter");
        generate_key_and_csr(app);
        return app.csr_status.text;
    });
    EXPECT_EQ(report, "Failed to write " + (out / "acme.key").string());
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// The process writes no core dump and cannot be read by another process of the user. Only the
// soft core limit is lowered: a program it starts (xdg-open, the file manager) may raise its own
// back up to the hard limit, which is left as it was.
TEST(ProcessHardening, NoCoreDumpAndNotDumpable) {
    const std::string report = in_child([] {
        rlimit before{};
        ::getrlimit(RLIMIT_CORE, &before);
        before.rlim_cur = before.rlim_max;  // always allowed
        if (::setrlimit(RLIMIT_CORE, &before) != 0) return std::string("cannot set the limit");
        platform::harden_process();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        std::string out = "dumpable " + std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) +
                          ", soft core " + std::to_string(core.rlim_cur) + ", hard core " +
                          (core.rlim_max == before.rlim_max ? "kept" : "changed");
        const rlimit raised{before.rlim_max, before.rlim_max};
        out += ::setrlimit(RLIMIT_CORE, &raised) == 0 ? ", can be raised again" : ", stuck at 0";
        return out;
    });
    EXPECT_EQ(report, "dumpable 0, soft core 0, hard core kept, can be raised again");
}

// A configuration planted through OPENSSL_CONF (here one that limits every algorithm to a FIPS
// provider that is not there; it could as well load a provider module) is never read. The check
// runs in a fresh process of this test program, in which OpenSSL has not started yet.
TEST(ProcessHardening, PlantedOpensslConfigurationIsNotRead) {
    if (std::getenv("KAVRI_OPENSSL_CONF_PROBE") != nullptr) {
        platform::harden_process();
        EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        EXPECT_NE(sha256, nullptr) << "the planted configuration was read";
        EVP_MD_free(sha256);
        ERR_clear_error();
        return;
    }
    TempDir dir;
    write_file(dir / "planted.cnf",
               "openssl_conf = planted\n[planted]\nalg_section = planted_algorithms\n"
               "[planted_algorithms]\ndefault_properties = fips=yes\n");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string command =
        "OPENSSL_CONF='" + (dir / "planted.cnf").string() + "' KAVRI_OPENSSL_CONF_PROBE=1 '" +
        self.string() +
        "' --gtest_filter=ProcessHardening.PlantedOpensslConfigurationIsNotRead >'" +
        (dir / "probe.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "probe.log");
}

}  // namespace
}  // namespace kavri
