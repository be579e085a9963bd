#include "logic/csr/generation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logic/common/ossl.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "ui/csr/csr_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using kavri::testing::fill_valid_csr_form;
using kavri::testing::read_file;
using kavri::testing::ScopedHome;
using kavri::testing::TempDir;
using kavri::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kSuccess = "CSR and private key generated successfully.";

#ifndef _WIN32
// The file checks use the openssl command line and POSIX links and users.
struct CommandResult {
    int exit_code = -1;
    std::string output;
};

// Runs a shell command with both output streams captured.
CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) result.output.append(buf, n);
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// asn1parse output with runs of blanks collapsed, so that padded lengths compare simply.
std::string asn1parse(const fs::path& pem) {
    const auto parsed = run("openssl asn1parse -in " + quoted(pem));
    EXPECT_EQ(parsed.exit_code, 0) << parsed.output;
    return std::regex_replace(parsed.output, std::regex(" +"), " ");
}

// The subject RDNs of a request as "type=STRINGTYPE:value", in order.
std::vector<std::string> subject_entries(const fs::path& csr) {
    std::istringstream lines(asn1parse(csr));
    std::vector<std::string> entries;
    std::string line;
    std::string type;
    // Only the subject's attribute type and value sit five levels deep in a request.
    while (std::getline(lines, line)) {
        if (line.find("d=5") == std::string::npos) continue;
        const auto value_at = line.find(':', line.find("prim:") + 5);
        const std::string value = line.substr(value_at + 1);
        if (line.find("OBJECT") != std::string::npos) {
            type = value;
        } else {
            const auto kind_at = line.find("prim: ") + 6;
            const std::string kind = line.substr(kind_at, line.find(' ', kind_at) - kind_at);
            entries.push_back(type + "=" + kind + ":" + value);
        }
    }
    return entries;
}

// One PEM block with the given label, 64-character lines, each ended by a single LF.
void expect_pem_layout(const std::string& text, const std::string& label) {
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "-----BEGIN " + label + "-----");
    EXPECT_EQ(lines.back(), "-----END " + label + "-----");
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const size_t last_body = lines.size() - 2;
        if (i < last_body) {
            EXPECT_EQ(lines[i].size(), 64u) << "line " << i;
        } else {
            EXPECT_LE(lines[i].size(), 64u);
            EXPECT_GT(lines[i].size(), 0u);
        }
    }
}

#endif

class GenerationTest : public ::testing::Test {
  protected:
    GenerationTest() {
        // The password is untrimmed and non-ASCII on purpose.
        fill_valid_csr_form(app.csr_form, " l\u00F6senord 123 ",
                            platform::display_path(out.path()));
        app.csr_form.file_prefix = "acme-ab";
    }

    fs::path key_path() const { return out / "acme-ab.key"; }
    fs::path csr_path() const { return out / "acme-ab.csr"; }

    void expect_error(const std::string& message) {
        EXPECT_EQ(app.csr_status.kind, StatusKind::Error);
        EXPECT_EQ(app.csr_status.text, message);
        EXPECT_FALSE(app.last_generation.has_value());
    }

    ScopedHome home;
    TempDir out;
    KavriCsrApp app;
};

#ifndef _WIN32
TEST_F(GenerationTest, EncryptedKeyAndRequestRoundTrip) {
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status, (StatusMessage{kSuccess, StatusKind::Success}));
    ASSERT_TRUE(app.last_generation.has_value());
    EXPECT_EQ(app.last_generation->key_path, key_path());
    EXPECT_EQ(app.last_generation->csr_path, csr_path());
    EXPECT_EQ(app.last_generation->subject, "O=ACME AB, 2.5.4.97=559123-4567, C=SE");
    EXPECT_EQ(app.keystore_key_path, platform::display_path(key_path()));
    EXPECT_EQ(app.config.last_private_key_path, key_path());
    EXPECT_THAT(read_file(home.config_file()), HasSubstr(key_path().string()));

    const auto key_mode = fs::status(key_path()).permissions();
    EXPECT_EQ(key_mode, fs::perms::owner_read | fs::perms::owner_write);

    const std::string key_pem = read_file(key_path());
    expect_pem_layout(key_pem, "ENCRYPTED PRIVATE KEY");
    expect_pem_layout(read_file(csr_path()), "CERTIFICATE REQUEST");

    const auto scheme = asn1parse(key_path());
    EXPECT_THAT(scheme, HasSubstr("prim: OBJECT :PBES2"));
    EXPECT_THAT(scheme, HasSubstr("prim: OBJECT :PBKDF2"));
    EXPECT_THAT(scheme, HasSubstr("d=5 hl=2 l= 16 prim: OCTET STRING"));  // salt
    EXPECT_THAT(scheme, HasSubstr("prim: INTEGER :0800"));                // 2048 rounds
    EXPECT_THAT(scheme, HasSubstr("prim: OBJECT :hmacWithSHA256"));
    EXPECT_THAT(scheme, HasSubstr("prim: OBJECT :aes-256-cbc"));
    EXPECT_THAT(scheme, HasSubstr("d=4 hl=2 l= 16 prim: OCTET STRING"));  // IV

    // The exact typed bytes decrypt the key; the trimmed password does not.
    const auto pass_file = out / "pass.txt";
    write_file(pass_file, app.csr_form.password + "\n");
    const auto decrypted = out / "decrypted.pem";
    const auto opened = run("openssl pkcs8 -in " + quoted(key_path()) +
                            " -passin file:" + quoted(pass_file) + " -out " + quoted(decrypted));
    ASSERT_EQ(opened.exit_code, 0) << opened.output;
    EXPECT_THAT(read_file(decrypted), HasSubstr("-----BEGIN PRIVATE KEY-----"));
    write_file(pass_file, "l\u00F6senord 123\n");
    EXPECT_NE(run("openssl pkcs8 -in " + quoted(key_path()) + " -passin file:" + quoted(pass_file) +
                  " -out /dev/null")
                  .exit_code,
              0);

    // The request verifies and carries the key's public half.
    const auto verified = run("openssl req -verify -noout -in " + quoted(csr_path()));
    EXPECT_EQ(verified.exit_code, 0) << verified.output;
    EXPECT_THAT(verified.output, HasSubstr("verify OK"));
    const auto request_key = run("openssl req -pubkey -noout -in " + quoted(csr_path()));
    const auto private_key = run("openssl pkey -pubout -in " + quoted(decrypted));
    EXPECT_EQ(request_key.output, private_key.output);

    const auto text = run("openssl req -text -noout -in " + quoted(csr_path())).output;
    EXPECT_THAT(text, HasSubstr("Public-Key: (2048 bit)"));
    EXPECT_THAT(text, HasSubstr("Exponent: 65537 (0x10001)"));
    EXPECT_THAT(text, HasSubstr("Signature Algorithm: sha256WithRSAEncryption"));

    EXPECT_THAT(
        subject_entries(csr_path()),
        ElementsAre("organizationName=UTF8STRING:ACME AB",
                    "organizationIdentifier=UTF8STRING:559123-4567", "countryName=UTF8STRING:SE"));
    const auto structure = asn1parse(csr_path());
    EXPECT_THAT(structure, HasSubstr("d=2 hl=2 l= 1 prim: INTEGER :00\n"));  // version 0
    EXPECT_THAT(structure, HasSubstr("d=2 hl=2 l= 0 cons: cont [ 0 ]"));     // no attributes
}

TEST_F(GenerationTest, UnencryptedKeyWithAllFiveRdnsInNewNestedFolder) {
    CsrForm& form = app.csr_form;
    form.key_size = 3072;
    form.encrypt_private_key = false;
    form.password = "ignored";
    form.common_name = " Signing ";
    form.organizational_unit = "Prod \u00C5";
    form.organization = "F\u00F6retag AB\t";
    const fs::path nested = out / "a" / "b" / "c";
    form.output_dir = platform::display_path(nested) + "  ";
    form.file_prefix = " acme keys ";

    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status, (StatusMessage{kSuccess, StatusKind::Success}));
    const auto key = nested / "acme keys.key";
    const auto csr = nested / "acme keys.csr";
    EXPECT_EQ(app.last_generation->key_path, key);
    EXPECT_EQ(app.last_generation->subject,
              "CN=Signing, OU=Prod \u00C5, O=F\u00F6retag AB, 2.5.4.97=559123-4567, C=SE");

    expect_pem_layout(read_file(key), "PRIVATE KEY");
    const auto key_text = run("openssl pkey -text -noout -in " + quoted(key));
    EXPECT_EQ(key_text.exit_code, 0) << key_text.output;
    EXPECT_THAT(key_text.output, HasSubstr("Private-Key: (3072 bit"));
    EXPECT_THAT(run("openssl req -text -noout -in " + quoted(csr)).output,
                HasSubstr("Public-Key: (3072 bit)"));
    EXPECT_EQ(run("openssl req -verify -noout -in " + quoted(csr)).exit_code, 0);
    EXPECT_THAT(subject_entries(csr), ElementsAre("commonName=UTF8STRING:Signing",
                                                  "organizationalUnitName=UTF8STRING:Prod \u00C5",
                                                  "organizationName=UTF8STRING:F\u00F6retag AB",
                                                  "organizationIdentifier=UTF8STRING:559123-4567",
                                                  "countryName=UTF8STRING:SE"));
}

TEST_F(GenerationTest, LargestKeySize) {
    app.csr_form.key_size = 4096;
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status.kind, StatusKind::Success) << app.csr_status.text;
    EXPECT_THAT(run("openssl req -text -noout -in " + quoted(csr_path())).output,
                HasSubstr("Public-Key: (4096 bit)"));
}

#endif

// The subject of a request file as "short name=value" entries, read by the library.
std::vector<std::string> request_subject(const fs::path& csr) {
    const std::string pem = read_file(csr);
    ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ossl::X509ReqPtr request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
    std::vector<std::string> entries;
    if (!request) return entries;
    const X509_NAME* name = X509_REQ_get_subject_name(request.get());
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        entries.push_back(std::string(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)))) +
                          "=" +
                          std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                      static_cast<std::size_t>(ASN1_STRING_length(value))));
    }
    return entries;
}

// Every subject field goes into the request trimmed, whatever blank pads it: a space, a tab, a
// no-break space, an ideographic or an em space, a line feed.
TEST_F(GenerationTest, EverySubjectFieldIsWrittenTrimmed) {
    struct Row {
        std::string CsrForm::*field;
        const char* padded;
        const char* entry;
    };
    const Row rows[] = {
        {&CsrForm::common_name, " Signing ", "CN=Signing"},
        {&CsrForm::organizational_unit, "\tProd \u00C5\u3000", "OU=Prod \u00C5"},
        {&CsrForm::organization, "\u00A0F\u00F6retag AB\n", "O=F\u00F6retag AB"},
        {&CsrForm::organization_identifier, "\u2003559123-4567 ",
         "organizationIdentifier=559123-4567"},
        {&CsrForm::country, " SE\t", "C=SE"},
    };
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        app.csr_form.*row.field = row.padded;
        expected.emplace_back(row.entry);
    }
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status, (StatusMessage{kSuccess, StatusKind::Success}));
    EXPECT_EQ(request_subject(csr_path()), expected);
}

TEST_F(GenerationTest, ValidationFailureClearsThePreviousResult) {
    app.last_generation = GenerationResult{"/old.key", "/old.csr", "O=Old", "old request"};
    app.csr_form.country = "se";
    generate_key_and_csr(app);
    expect_error("Country (C) must be exactly two uppercase letters, for example SE.");
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(GenerationTest, ExistingOutputIsNeverTouched) {
    const std::string message =
        "Output files already exist (acme-ab.key or acme-ab.csr). Change the file name prefix or "
        "choose a different output folder.";
    for (const char* existing : {"acme-ab.key", "acme-ab.csr"}) {
        SCOPED_TRACE(existing);
        TempDir dir;
        app.csr_form.output_dir = platform::display_path(dir.path());
        write_file(dir / existing, "keep me");
        generate_key_and_csr(app);
        expect_error(message);
        EXPECT_EQ(read_file(dir / existing), "keep me");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    // Anything under the name counts, a folder included.
    app.csr_form.output_dir = platform::display_path(out.path());
    fs::create_directory(csr_path());
    generate_key_and_csr(app);
    expect_error(message);
    EXPECT_FALSE(fs::exists(key_path()));
}

TEST_F(GenerationTest, OutputFolderThatIsAFile) {
    const auto blocker = out / "blocker";
    write_file(blocker, "x");
    app.csr_form.output_dir = platform::display_path(blocker / "sub");
    generate_key_and_csr(app);
    expect_error("Could not create output directory " + platform::display_path(blocker / "sub"));

    app.csr_form.output_dir = platform::display_path(blocker);
    generate_key_and_csr(app);
    expect_error("Could not create output directory " + platform::display_path(blocker));
}

#ifndef _WIN32
// A name that appears after the existence check, here a link planted under the request's or the
// key's name, is neither replaced nor followed: the write fails and the link's target is not
// created. What was written before stays.
TEST_F(GenerationTest, NameTakenAfterTheCheckIsNotReplaced) {
    for (const bool key_taken : {false, true}) {
        SCOPED_TRACE(key_taken ? "key" : "request");
        TempDir dir;
        app.csr_form.output_dir = platform::display_path(dir.path());
        const auto key = dir / "acme-ab.key";
        const auto csr = dir / "acme-ab.csr";
        const auto target = dir / "target";
        fs::create_symlink(target, key_taken ? key : csr);

        generate_key_and_csr(app);
        expect_error("Failed to write " + platform::display_path(key_taken ? key : csr));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_symlink(key_taken ? key : csr));
        if (key_taken) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(csr)));
        } else {
            EXPECT_THAT(read_file(key), HasSubstr("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        }
    }
}

TEST_F(GenerationTest, ReadOnlyFolderFailsToWriteTheKey) {
    const auto locked = out / "locked";
    fs::create_directory(locked);
    fs::permissions(out.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    app.csr_form.output_dir = locked.string();
    const std::string expected =
        "Failed to write " + platform::display_path(locked / "acme-ab.key");

    // Root ignores folder permissions, so the action runs in a child that gives them up.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            generate_key_and_csr(app);
            const bool as_expected = app.csr_status.kind == StatusKind::Error &&
                                     app.csr_status.text == expected &&
                                     !app.last_generation.has_value();
            if (!as_expected) std::fputs(app.csr_status.text.c_str(), stderr);
            ::_exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(locked));
}

#endif

TEST_F(GenerationTest, SettingsFailureIsAWarningOnSuccess) {
    // A folder where the settings file should be makes the save fail, even for root.
    fs::create_directories(home.config_file());
    generate_key_and_csr(app);
    EXPECT_EQ(app.csr_status.kind, StatusKind::Success);
    EXPECT_EQ(app.csr_status.text, std::string(kSuccess) +
                                       " Warning: Could not save app settings: Could not write " +
                                       platform::display_path(home.config_file()));
    EXPECT_TRUE(app.last_generation.has_value());
    EXPECT_TRUE(fs::exists(key_path()));
    EXPECT_TRUE(fs::exists(csr_path()));
    EXPECT_EQ(app.keystore_key_path, platform::display_path(key_path()));
}

TEST_F(GenerationTest, SecondPressIsRefusedAndHidesTheFirstResult) {
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status.kind, StatusKind::Success) << app.csr_status.text;
    const std::string key_before = read_file(key_path());
    const std::string csr_before = read_file(csr_path());

    generate_key_and_csr(app);
    expect_error(
        "Output files already exist (acme-ab.key or acme-ab.csr). Change the file name prefix or "
        "choose a different output folder.");
    EXPECT_EQ(read_file(key_path()), key_before);
    EXPECT_EQ(read_file(csr_path()), csr_before);
}

TEST(SubjectEntries, AppendReportsFieldAndLeavesNothingBehind) {
    ossl::X509NamePtr name(X509_NAME_new());
    ASSERT_TRUE(name);

    EXPECT_TRUE(append_if_present_utf8(name.get(), "CN", ""));
    EXPECT_EQ(X509_NAME_entry_count(name.get()), 0);

    const auto unknown = append_utf8_entry(name.get(), "XX", "value");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "Failed to encode XX as ASN.1 UTF8String");
    ASSERT_NE(unknown.error().cause(), nullptr);

    const auto wrapped = append_if_present_utf8(name.get(), "XX", "value");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().message(), "Failed to set XX");
    ASSERT_NE(wrapped.error().cause(), nullptr);
    EXPECT_EQ(wrapped.error().cause()->message(), "Failed to encode XX as ASN.1 UTF8String");

    const auto ill_formed = append_utf8_entry(name.get(), "O", "bad \xC3(");
    ASSERT_FALSE(ill_formed);
    EXPECT_EQ(ill_formed.error().message(), "Failed to encode O as ASN.1 UTF8String");
    EXPECT_EQ(X509_NAME_entry_count(name.get()), 0);

    // The country too is a UTF8String, not the PrintableString the library would pick.
    ASSERT_TRUE(append_utf8_entry(name.get(), "C", "SE"));
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name.get(), 0);
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(entry)), V_ASN1_UTF8STRING);
}

}  // namespace
}  // namespace kavri
