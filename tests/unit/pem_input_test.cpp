/*
 * Checks the parsing of pasted PEM text into certificates, for a signed certificate field that
 * takes one and a CA field that takes two. Small helpers bend sound PEM blocks into relabelled,
 * damaged or cut ones, and parse() turns either field's result into an Outcome that a table can
 * compare. Further tests cover the underlying reader, which has no count rule, the OpenSSL errors
 * kept as the cause, and text too long for an int. Several checks also require that the OpenSSL
 * error queue is left empty.
 */
#include "logic/keystore/pem_input.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/mman.h>

#include <climits>
#include <string>
#include <vector>

#include "test_pki.h"

namespace kavri {
namespace {

enum class Field { Signed, Ca };

// Certificates of the test PKI plus one leaf, as PEM text and as parsed objects to compare with.
struct Fixture {
    std::string root = testing::test_pki().root_pem();
    std::string intermediate = testing::test_pki().intermediate_pem();
    // Members are initialised in declaration order, so the key has to stand before the leaf that
    // is issued for it.
    ossl::EvpPkeyPtr leaf_key = testing::make_rsa_key();
    std::string leaf = testing::test_pki().issue_leaf(leaf_key.get());
};

// Built on first use and then shared, so the RSA key is generated once and the tests compare
// against the same certificates.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// Rewrites the first BEGIN and the first END line. The 16 is the length of "CERTIFICATE-----", so
// the label passed in must bring its own five closing dashes. The text must hold a plain
// CERTIFICATE block, as replace throws when find returns npos.
std::string relabel(std::string pem, const std::string& label) {
    for (const char* marker : {"-----BEGIN ", "-----END "}) {
        const auto at = pem.find(std::string(marker) + "CERTIFICATE-----");
        pem.replace(at, std::string(marker).size() + 16, std::string(marker) + label);
    }
    return pem;
}

// Overwrites the 30th character of the first base64 line with one outside the base64 alphabet. The
// BEGIN and END lines stay intact, so the block still counts and the failure comes from decoding
// it.
std::string damaged_base64(std::string pem) {
    pem[pem.find('\n') + 30] = '!';
    return pem;
}

std::string without_end_line(const std::string& pem) {
    return pem.substr(0, pem.find("-----END"));
}

// Passing no cipher makes OpenSSL write the PKCS#8 key unencrypted, so no passphrase is needed.
std::string unencrypted_key_pem() {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(bio.get(), fixture().leaf_key.get(), nullptr, nullptr,
                                            0, nullptr, nullptr),
              1);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    // The data pointer belongs to the BIO, so the bytes are copied into the string before the BIO
    // is freed.
    return std::string(data, static_cast<std::size_t>(len));
}

// The certificates of a field as PEM text, or the error message.
struct Outcome {
    std::vector<std::string> pems;
    std::string error;
};

// Accepted certificates are written out again as PEM, so the comparison is on the certificate and
// not on the pasted text. That is why a block with the old X509 label can equal the plain leaf.
Outcome parse(Field field, std::string_view text) {
    Outcome out;
    if (field == Field::Signed) {
        auto cert = parse_signed_certificate(text);
        if (!cert) return {{}, cert.error().message()};
        out.pems.push_back(testing::certificate_pem(cert->get()));
    } else {
        auto certs = parse_ca_certificates(text);
        if (!certs) return {{}, certs.error().message()};
        for (const auto& c : *certs) out.pems.push_back(testing::certificate_pem(c.get()));
    }
    return out;
}

const std::string kSignedEmpty = "Please paste the signed certificate.";
const std::string kCaEmpty = "Please paste the root CA and intermediate certificate.";
const std::string kSignedCount =
    "The signed certificate field must contain exactly 1 PEM certificate.";
const std::string kCaCount =
    "The root CA and intermediate certificate field must contain exactly 2 PEM certificates.";
const std::string kSignedParse =
    "Could not parse the signed certificate. Please provide valid PEM certificates.";
const std::string kCaParse =
    "Could not parse the root CA and intermediate certificate. Please "
    "provide valid PEM certificates.";

TEST(PemInput, FieldRulesAndMessages) {
    const auto& f = fixture();
    const std::string nbsp = "\xC2\xA0";
    struct Case {
        const char* name;
        Field field;
        std::string text;
        std::string error;                  // empty when the field is accepted
        std::vector<std::string> expected;  // the accepted certificates, in order
    };
    // The errors show the order of the checks: blank text first, then the number of blocks, then
    // their content. A damaged or unfinished block still counts, so a sound root plus a damaged
    // intermediate makes two and gives the parse message. Trusted blocks and private keys do not
    // count, so two trusted blocks give the count message, and one beside two plain certificates
    // is passed over.
    const std::vector<Case> cases = {
        {"white space only", Field::Signed, " \t\r\n" + nbsp + "\u3000", kSignedEmpty, {}},
        {"white space only (CA)", Field::Ca, nbsp + "\n\n" + nbsp, kCaEmpty, {}},
        {"empty", Field::Ca, "", kCaEmpty, {}},
        {"a single word", Field::Signed, "certificate", kSignedCount, {}},
        {"a single word (CA)", Field::Ca, "certificate", kCaCount, {}},
        {"one CA certificate", Field::Ca, f.root, kCaCount, {}},
        {"three CA certificates", Field::Ca, f.root + f.intermediate + f.leaf, kCaCount, {}},
        {"two signed certificates", Field::Signed, f.leaf + f.root, kSignedCount, {}},
        {"trusted certificates are not counted",
         Field::Ca,
         relabel(f.root, "TRUSTED CERTIFICATE-----") +
             relabel(f.intermediate, "TRUSTED CERTIFICATE-----"),
         kCaCount,
         {}},
        {"damaged base64 beside a sound block",
         Field::Ca,
         f.root + damaged_base64(f.intermediate),
         kCaParse,
         {}},
        {"damaged base64 (signed)", Field::Signed, damaged_base64(f.leaf), kSignedParse, {}},
        {"BEGIN without END", Field::Signed, without_end_line(f.leaf), kSignedParse, {}},
        {"BEGIN without END after a sound block",
         Field::Ca,
         f.root + without_end_line(f.root),
         kCaParse,
         {}},
        {"one certificate", Field::Signed, f.leaf, "", {f.leaf}},
        {"old X509 CERTIFICATE label",
         Field::Signed,
         relabel(f.leaf, "X509 CERTIFICATE-----"),
         "",
         {f.leaf}},
        {"private key block beside the certificate",
         Field::Signed,
         unencrypted_key_pem() + f.leaf,
         "",
         {f.leaf}},
        {"descriptive text around the blocks",
         Field::Ca,
         "subject=CN = Kavri Test Root CA\nissuer=CN = Kavri Test Root CA\n" + f.root +
             "\n# the intermediate:\r\n" + f.intermediate + "That's all.",
         "",
         {f.root, f.intermediate}},
        {"same certificate twice", Field::Ca, f.root + f.root, "", {f.root, f.root}},
        {"pasted order is kept", Field::Ca, f.intermediate + f.root, "", {f.intermediate, f.root}},
        {"trusted block beside two certificates",
         Field::Ca,
         f.root + relabel(f.leaf, "TRUSTED CERTIFICATE-----") + f.intermediate,
         "",
         {f.root, f.intermediate}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = parse(c.field, c.text);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.pems, c.expected);
        // The queue belongs to the thread and outlives the call, so a leftover entry could be
        // mistaken for the failure of a later OpenSSL operation.
        EXPECT_EQ(ERR_peek_error(), 0UL);
    }
}

TEST(PemInput, ParseFailureCarriesTheOpenSslErrors) {
    auto certs = parse_ca_certificates(fixture().root + damaged_base64(fixture().intermediate));
    ASSERT_FALSE(certs);
    ASSERT_NE(certs.error().cause(), nullptr);
    // OpenSSL names the library in its error text, so finding PEM there shows that the cause holds
    // its errors and not just the field message.
    EXPECT_NE(certs.error().cause()->message().find("PEM"), std::string::npos)
        << certs.error().full_chain();
}

TEST(PemInput, ReaderReturnsEveryCertificateOrTheErrors) {
    const auto& f = fixture();
    auto none = read_pem_certificates("no blocks here");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    auto three = read_pem_certificates(f.leaf + f.intermediate + f.root);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->size(), 3U);
    EXPECT_EQ(testing::certificate_pem((*three)[2].get()), f.root);

    // One unfinished block fails the whole read; the sound leaf before it is not returned as a
    // partial result.
    auto broken = read_pem_certificates(f.leaf + without_end_line(f.root));
    EXPECT_FALSE(broken);
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// A text beyond INT_MAX bytes cannot become one OpenSSL buffer. The pages are reserved but never
// touched, so the test costs no memory.
TEST(PemInput, RefusesTextLongerThanAnIntCanCount) {
    // The cast comes before the addition because INT_MAX + 1 would overflow as an int.
    const std::size_t size = static_cast<std::size_t>(INT_MAX) + 1;
    void* pages =
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::string_view huge(static_cast<const char*>(pages), size);
    auto signed_cert = parse_signed_certificate(huge);
    auto ca = parse_ca_certificates(huge);
    auto raw = read_pem_certificates(huge);
    // Unmapped before the assertions, since a failing ASSERT returns from the test at once and
    // would leave the mapping behind. The results are read afterwards, so their messages must not
    // point into the pages.
    munmap(pages, size);
    ASSERT_FALSE(signed_cert);
    EXPECT_EQ(signed_cert.error().message(), kPemTextTooLong);
    ASSERT_FALSE(ca);
    EXPECT_EQ(ca.error().message(), kPemTextTooLong);
    EXPECT_FALSE(raw);
}

}  // namespace
}  // namespace kavri
