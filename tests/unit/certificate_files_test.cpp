#include "logic/keystore/certificate_chain.h"
#include "logic/keystore/certificate_decoding.h"
#include "logic/keystore/certificate_intake.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace kavri {
namespace {

using testing::certificate_der;
using testing::certificate_pem;
using testing::Encoding;
using testing::pkcs7_bundle;
using testing::test_pki;

// A leaf signed by the test intermediate, and the three certificates in every form a provider
// sends them in.
struct Fixture {
    ossl::EvpPkeyPtr key = testing::make_rsa_key();
    ossl::X509Ptr leaf =
        testing::make_certificate(key.get(), {.common_name = "Files Client"},
                                  test_pki().intermediate(), test_pki().intermediate_key());
    std::string leaf_pem = certificate_pem(leaf.get());
    std::string root_pem = test_pki().root_pem();
    std::string intermediate_pem = test_pki().intermediate_pem();
    // Root first and the leaf in the middle: the order of the bundle must not matter.
    std::vector<X509*> scrambled{test_pki().root(), leaf.get(), test_pki().intermediate()};
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

std::vector<std::string> pems(const ossl::CertificateList& certs) {
    std::vector<std::string> out;
    for (const auto& cert : certs) out.push_back(certificate_pem(cert.get()));
    return out;
}

std::string unencrypted_key_pem() {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(bio.get(), fixture().key.get(), nullptr, nullptr, 0,
                                            nullptr, nullptr),
              1);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

TEST(DecodeCertificateFile, ReadsEveryFormAProviderSends) {
    const Fixture& f = fixture();
    const std::string commented = "subject=CN = Files Client\r\n" + f.leaf_pem + "\n# end\n";
    std::string bundle_as_certificate = pkcs7_bundle(f.scrambled, Encoding::Pem);
    for (const char* marker : {"-----BEGIN ", "-----END "}) {
        const auto at = bundle_as_certificate.find(std::string(marker) + "PKCS7-----");
        bundle_as_certificate.replace(at, std::string(marker).size() + 10,
                                      std::string(marker) + "CERTIFICATE-----");
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
        bool kept_as_text;
        bool any_order = false;  // DER sorts the members of a SET OF
    };
    const std::vector<Case> cases{
        // Only blanks may surround the blocks of a text kept as it is; a comment is not kept.
        {"PEM with text around it", commented, {f.leaf_pem}, false},
        {"PEM with blank lines and CR LF around it",
         "\r\n\n \t\n" + f.leaf_pem + "\r\n\n",
         {f.leaf_pem},
         true},
        // Inserted as PEM blocks of the certificates alone: the key must not be shown.
        {"PEM with a key block", unencrypted_key_pem() + f.leaf_pem, {f.leaf_pem}, false},
        {"PEM pair", f.root_pem + f.intermediate_pem, {f.root_pem, f.intermediate_pem}, true},
        {"DER certificate", certificate_der(f.leaf.get()), {f.leaf_pem}, false},
        {"PKCS#7 DER",
         pkcs7_bundle(f.scrambled, Encoding::Der),
         {f.root_pem, f.leaf_pem, f.intermediate_pem},
         false,
         true},
        {"PKCS#7 PEM",
         pkcs7_bundle(f.scrambled, Encoding::Pem),
         {f.root_pem, f.leaf_pem, f.intermediate_pem},
         false,
         true},
        {"PKCS#7 labelled as a certificate",
         bundle_as_certificate,
         {f.root_pem, f.leaf_pem, f.intermediate_pem},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = decode_certificate_file(c.bytes);
        ASSERT_TRUE(file) << file.error().full_chain();
        std::vector<std::string> got = pems(file->certificates);
        std::vector<std::string> expected = c.expected;
        if (c.any_order) {
            std::ranges::sort(got);
            std::ranges::sort(expected);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(file->pem_text.has_value(), c.kept_as_text);
        if (c.kept_as_text) {
            EXPECT_EQ(*file->pem_text, c.bytes);
        }
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

// Past the most certificates asked for, a file is refused as soon as that is known: a bundle
// from the headers of its encoding, before any of its certificates is decoded.
TEST(DecodeCertificateFile, StopsAtTheMostCertificatesAskedFor) {
    const Fixture& f = fixture();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"PEM blocks", f.root_pem + f.intermediate_pem + f.leaf_pem},
        {"PKCS#7 DER", pkcs7_bundle(f.scrambled, Encoding::Der)},
        {"PKCS#7 PEM", pkcs7_bundle(f.scrambled, Encoding::Pem)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_certificate_file(c.bytes, 3)->certificates.size(), 3u);
        auto refused = decode_certificate_file(c.bytes, 2);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), kTooManyCertificates);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
    // A damaged certificate inside shows that the count came before any decoding.
    std::string damaged = pkcs7_bundle(f.scrambled, Encoding::Der);
    const std::size_t root = damaged.find(certificate_der(test_pki().root()));
    ASSERT_NE(root, std::string::npos);
    ASSERT_EQ(damaged[root + 4], '\x30');  // the to-be-signed part's SEQUENCE
    damaged[root + 4] = '\x31';
    EXPECT_EQ(decode_certificate_file(damaged, 2).error().message(), kTooManyCertificates);
    EXPECT_EQ(decode_certificate_file(damaged, 3).error().message(), kNotACertificate);
}

TEST(DecodeCertificateFile, RefusesWhatHoldsNoSoundCertificate) {
    const Fixture& f = fixture();
    std::string damaged = f.leaf_pem;
    damaged[damaged.find('\n') + 30] = '!';
    std::string der_with_tail = certificate_der(f.leaf.get()) + "x";
    std::string bundle = pkcs7_bundle(f.scrambled, Encoding::Der);
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"plain text", "Please find the certificate attached.\n"},
        {"only a private key", unencrypted_key_pem()},
        {"damaged PEM certificate", damaged},
        {"PEM without its end line", f.leaf_pem.substr(0, f.leaf_pem.find("-----END"))},
        {"DER with a trailing byte", der_with_tail},
        {"cut DER bundle", bundle.substr(0, bundle.size() / 2)},
        {"PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto file = decode_certificate_file(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message(), kNotACertificate);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(ReadSmallFile, RefusesLargeFilesFromTheirSizeAndWhatCannotBeRead) {
    testing::TempDir dir;
    testing::write_file(dir / "limit.pem", std::string(kCertificateFileLimit, 'a'));
    testing::write_file(dir / "over.pem", std::string(kCertificateFileLimit + 1, 'a'));
    EXPECT_TRUE(read_small_file(dir / "limit.pem"));
    struct Case {
        std::filesystem::path path;
        std::string_view message;
    };
    const Case cases[] = {
        {dir / "over.pem", kLargerThanLimit},
        {dir / "missing.pem", kCouldNotRead},
        {dir.path(), kCouldNotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto bytes = read_small_file(c.path);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().message(), c.message);
    }
}

TEST(InIssuerOrder, FollowsTheChainUpwardsAndKeepsStrangersLast) {
    const Fixture& f = fixture();
    X509* root = test_pki().root();
    X509* intermediate = test_pki().intermediate();
    const auto stranger_key = testing::make_rsa_key();
    const auto stranger =
        testing::make_certificate(stranger_key.get(), {.common_name = "Stranger CA", .is_ca = true},
                                  nullptr, stranger_key.get());
    // A longer line, CA 0 (self-signed) issuing CA 1 and so on, and a second CA 2 (as renewed)
    // issued by CA 1: among certificates of one name the first one given is taken.
    const auto line_key = testing::make_rsa_key();
    ossl::CertificateList line;
    for (int i = 0; i < 5; ++i) {
        line.push_back(testing::make_certificate(
            line_key.get(), {.common_name = "CA " + std::to_string(i), .is_ca = true},
            i == 0 ? nullptr : line[static_cast<std::size_t>(i - 1)].get(), line_key.get()));
    }
    const auto renewed = testing::make_certificate(
        line_key.get(), {.common_name = "CA 2", .is_ca = true}, line[1].get(), line_key.get());
    const auto at = [&](std::size_t i) { return line[i].get(); };
    struct Case {
        const char* name;
        std::vector<X509*> cas;
        X509* leaf;
        std::vector<X509*> expected;
    };
    const Case cases[] = {
        {"from the leaf", {root, intermediate}, f.leaf.get(), {intermediate, root}},
        {"a long line given top down",
         {at(0), at(1), at(2), renewed.get(), at(3), at(4)},
         nullptr,
         {at(4), at(3), at(2), at(1), at(0), renewed.get()}},
        {"the first of two namesakes is taken",
         {at(0), at(1), renewed.get(), at(2), at(3), at(4)},
         nullptr,
         {at(4), at(3), renewed.get(), at(1), at(0), at(2)}},
        {"without a leaf", {root, intermediate}, nullptr, {intermediate, root}},
        {"already in order", {intermediate, root}, nullptr, {intermediate, root}},
        {"a stranger stays last",
         {stranger.get(), root, intermediate},
         f.leaf.get(),
         {intermediate, root, stranger.get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_issuer_order(c.cas, c.leaf), c.expected);
    }
}

class TakeInTest : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir / platform::path_from_text(name);
        testing::write_file(path, bytes);
        return path;
    }
    testing::TempDir dir;
    const Fixture& f = fixture();
};

TEST_F(TakeInTest, SortsCertificatesIntoTheirFields) {
    const std::string leaf_der = certificate_der(f.leaf.get());
    const std::string full_chain = f.leaf_pem + f.intermediate_pem + f.root_pem;
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        std::optional<std::string> signed_text;
        std::optional<std::string> ca_text;
    };
    const std::string commented_leaf = "Issued to Files Client\n" + f.leaf_pem;
    const std::vector<Case> cases{
        {"PKCS#7 DER bundle split, CA in issuer order",
         {file("bundle.p7b", pkcs7_bundle(f.scrambled, Encoding::Der))},
         f.leaf_pem,
         f.intermediate_pem + f.root_pem},
        {"PKCS#7 PEM bundle",
         {file("bundle.p7c", pkcs7_bundle(f.scrambled, Encoding::Pem))},
         f.leaf_pem,
         f.intermediate_pem + f.root_pem},
        {"PEM leaf as it is",
         {file("client.crt", "\n" + f.leaf_pem)},
         "\n" + f.leaf_pem,
         std::nullopt},
        {"a comment around a PEM leaf is left out",
         {file("commented.crt", commented_leaf)},
         f.leaf_pem,
         std::nullopt},
        {"DER leaf becomes PEM", {file("client.cer", leaf_der)}, f.leaf_pem, std::nullopt},
        {"PEM with a private key: the certificate alone",
         {file("key-and-cert.pem", unencrypted_key_pem() + commented_leaf)},
         f.leaf_pem,
         std::nullopt},
        {"PEM pair as it is, in its own order",
         {file("chain.pem", f.root_pem + f.intermediate_pem)},
         std::nullopt,
         f.root_pem + f.intermediate_pem},
        {"full chain in one PEM file is split",
         {file("fullchain.pem", full_chain)},
         f.leaf_pem,
         f.intermediate_pem + f.root_pem},
        {"three files at once",
         {file("root.der", certificate_der(test_pki().root())), file("leaf.pem", f.leaf_pem),
          file("int.pem", f.intermediate_pem)},
         f.leaf_pem,
         certificate_pem(test_pki().root()) + f.intermediate_pem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CertificateIntake intake = take_in_certificate_files(c.files, "");
        EXPECT_EQ(intake.signed_certificate_pem, c.signed_text);
        EXPECT_EQ(intake.ca_certificates_pem, c.ca_text);
        EXPECT_TRUE(intake.notes.empty());
        EXPECT_FALSE(intake.key_path);
    }
}

// A key beside the certificate, in whatever form, never reaches a field: the field gets the
// certificate's own block instead of the file's text.
TEST_F(TakeInTest, NoKeyReachesAFieldInWhateverFormItComes) {
    const std::string key = unencrypted_key_pem();
    std::string indented;
    for (std::size_t at = 0, next; at < key.size(); at = next + 1) {
        next = key.find('\n', at);
        indented += "    " + key.substr(at, next - at + 1);
    }
    std::string four_dashes = key;
    four_dashes.erase(0, 1);  // "----BEGIN PRIVATE KEY-----"
    const std::string putty =
        "PuTTY-User-Key-File-3: ssh-rsa\nEncryption: none\nComment: rsa-key-20261217\n"
        "Public-Lines: 1\nAAAAB3NzaC1yc2EAAAADAQABAAABAQC7\nPrivate-Lines: 1\n"
        "AAABAQCiXk8dUMt7Jm3fKCPrivateBytes\nPrivate-MAC: 3b1f0c9a\n";
    const std::string openssh =
        "-----BEGIN OPENSSH PRIVATE KEY-----\n"
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZWQ=\n"
        "-----END OPENSSH PRIVATE KEY-----\n";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a PEM key after the certificate", f.leaf_pem + key},
        {"an indented key", f.leaf_pem + indented},
        {"a key whose BEGIN line has four dashes", f.leaf_pem + four_dashes},
        {"a PuTTY key", f.leaf_pem + putty},
        {"an OpenSSH key", openssh + f.leaf_pem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::filesystem::path> files{file("client.pem", c.text)};
        const CertificateIntake intake = take_in_certificate_files(files, "");
        EXPECT_EQ(intake.signed_certificate_pem, f.leaf_pem);
        EXPECT_TRUE(intake.notes.empty());
    }
}

TEST_F(TakeInTest, OneCaCertificateCompletesAnotherAndOtherwiseReplaces) {
    const std::filesystem::path intermediate = file("int.crt", f.intermediate_pem);
    const std::filesystem::path root = file("root.crt", f.root_pem);
    const std::string pair = f.root_pem + f.intermediate_pem;
    struct Case {
        const char* name;
        std::string current;
        std::filesystem::path dropped;
        std::string expected;
    };
    const Case cases[] = {
        {"empty field", "", intermediate, f.intermediate_pem},
        {"root then intermediate", f.root_pem, intermediate, pair},
        {"a text without line feed is completed on a new line",
         f.root_pem.substr(0, f.root_pem.size() - 1), intermediate, pair},
        {"the same certificate again", f.root_pem, root, f.root_pem},
        {"a complete pair starts over", pair, intermediate, f.intermediate_pem},
        {"text that is not PEM", "garbage", root, f.root_pem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::filesystem::path> files{c.dropped};
        EXPECT_EQ(take_in_certificate_files(files, c.current).ca_certificates_pem, c.expected);
    }
}

TEST_F(TakeInTest, KeyFilesNameTheKeyAndRefusedFilesLeaveNotes) {
    const std::vector<std::filesystem::path> files{
        file("notes.txt", "Dear customer, your certificate is attached."),
        dir / "missing.crt",
        file("huge.pem", std::string(kCertificateFileLimit + 1, '-')),
        dir / "client.KEY",  // not read, so it need not even exist
        file("client.crt", f.leaf_pem),
    };
    const CertificateIntake intake = take_in_certificate_files(files, "");
    EXPECT_EQ(intake.key_path, dir / "client.KEY");
    EXPECT_EQ(intake.signed_certificate_pem, f.leaf_pem);
    EXPECT_FALSE(intake.ca_certificates_pem);
    const std::vector<std::string> expected{
        "notes.txt: not a certificate",
        "missing.crt: could not read",
        "huge.pem: larger than 1 MiB",
    };
    EXPECT_EQ(intake.notes, expected);
}

// A file name may hold a line break or a character that turns the rest of the line around.
TEST_F(TakeInTest, FileNamesInNotesCannotBreakOrTurnTheLine) {
    std::vector<std::filesystem::path> files{
        file("invoice\xE2\x80\xAEmep.exe", "no certificate"),  // U+202E before "mep.exe"
    };
    std::vector<std::string> expected{
        "invoice\xEF\xBF\xBDmep.exe: not a certificate",
    };
#if !defined(_WIN32)
    // Windows file names cannot hold a line break.
    files.push_back(file("partner\ncertificate.pem", "no certificate"));
    expected.push_back(
        "partner\xEF\xBF\xBD"
        "certificate.pem: not a certificate");
#endif
    EXPECT_EQ(take_in_certificate_files(files, "").notes, expected);
}

// However much is dropped at once, only so many files, bytes and certificates are taken in; what
// lies beyond is refused with a note and changes no field.
TEST_F(TakeInTest, EachIntakeHasCapsOnFilesBytesAndCertificates) {
    std::vector<std::filesystem::path> many_files;
    for (std::size_t i = 0; i < kIntakeFileLimit + 2; ++i) {
        many_files.push_back(file("file-" + std::to_string(i) + ".txt", "x"));
    }
    const CertificateIntake files_past_cap = take_in_certificate_files(many_files, "");
    ASSERT_EQ(files_past_cap.notes.size(), kIntakeFileLimit + 1);
    EXPECT_EQ(files_past_cap.notes.front(),
              "file-16.txt and 1 more: " + std::string(kTooManyFiles));

    // The leaf padded with blank lines to the size limit of one file.
    const std::string padded =
        f.leaf_pem + std::string(kCertificateFileLimit - f.leaf_pem.size(), '\n');
    std::vector<std::filesystem::path> big_files;
    for (int i = 0; i < 5; ++i)
        big_files.push_back(file("big-" + std::to_string(i) + ".pem", padded));
    const CertificateIntake bytes_past_cap = take_in_certificate_files(big_files, "");
    EXPECT_EQ(bytes_past_cap.notes,
              std::vector<std::string>{"big-4.pem: " + std::string(kTooManyBytes)});
    EXPECT_TRUE(bytes_past_cap.signed_certificate_pem);

    const auto copies = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += f.intermediate_pem;
        return text;
    };
    const std::vector<std::filesystem::path> counted{
        file("over.pem", copies(kIntakeCertificateLimit + 1)),
        file("most.pem", copies(kIntakeCertificateLimit - 2)),
        file("three.pem", copies(3)),
        file("two.pem", copies(2)),
    };
    const CertificateIntake certificates_past_cap = take_in_certificate_files(counted, "");
    const std::vector<std::string> expected{
        "over.pem: " + std::string(kTooManyCertificates),
        "three.pem: " + std::string(kTooManyCertificates),
    };
    EXPECT_EQ(certificates_past_cap.notes, expected);
    EXPECT_EQ(certificates_past_cap.ca_certificates_pem, copies(kIntakeCertificateLimit));
}

}  // namespace
}  // namespace kavri
