#include "logic/keystore/certificate_summary.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <ctime>
#include <string>
#include <vector>

#include "test_pki.h"

namespace kavri {
namespace {

using testing::certificate_pem;
using testing::CertificateOptions;
using testing::make_certificate;
using testing::test_pki;

constexpr long kDay = 24L * 3600;
// Half a minute before a UTC midnight: every certificate here is made relative to this moment and
// judged at it, so the dates below hold on any day the tests run.
constexpr std::time_t kNow = 1773619170;  // 2026-03-15 23:59:30 UTC

// A leaf signed by the test intermediate, its times counted from kNow.
ossl::X509Ptr leaf(CertificateOptions options) {
    static const ossl::EvpPkeyPtr key = testing::make_rsa_key();
    options.from = kNow;
    return make_certificate(key.get(), options, test_pki().intermediate(),
                            test_pki().intermediate_key());
}

TEST(CertificateLines, NameIssuerAndExpiryOnePerCertificate) {
    const auto client = leaf({.common_name = "Files Client", .valid_until = 200 * kDay});
    const auto expired = leaf({.valid_from = -30 * kDay, .valid_until = -2 * kDay});
    const auto early = leaf({.valid_from = 3 * kDay, .valid_until = 90 * kDay});
    const auto nameless = leaf({.common_name = std::nullopt, .valid_until = 10 * kDay});
    const auto odd_name = leaf({.common_name = std::string("Line\none\x7F"), .valid_until = kDay});
    const auto root_key = testing::make_rsa_key();
    const auto root = make_certificate(
        root_key.get(), {.common_name = "Fixed Root CA", .is_ca = true, .from = kNow}, nullptr,
        root_key.get());
    const std::string dot = " \xC2\xB7 ";
    const std::string by_intermediate = dot + "issued by Kavri Test Intermediate CA" + dot;
    struct Case {
        const char* name;
        X509* cert;
        std::string text;
        bool warning;
    };
    const Case cases[] = {
        {"valid", client.get(), "Files Client" + by_intermediate + "valid until 2026-10-01", false},
        {"expired", expired.get(),
         "Test Client" + by_intermediate + "valid until 2026-03-13" + dot + "expired", true},
        {"not yet valid", early.get(),
         "Test Client" + by_intermediate + "valid until 2026-06-13" + dot +
             "not valid before 2026-03-18",
         true},
        {"no common name: the whole subject", nameless.get(),
         "O = Kavri Test PKI" + by_intermediate + "valid until 2026-03-25", false},
        {"control characters cannot break the line", odd_name.get(),
         "Line\xEF\xBF\xBDone\xEF\xBF\xBD" + by_intermediate + "valid until 2026-03-16", false},
        {"self-issued root", root.get(),
         "Fixed Root CA" + dot + "issued by Fixed Root CA" + dot + "valid until 2027-03-15", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CertificateLine> lines = certificate_lines(certificate_pem(c.cert), kNow);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].warning, c.warning);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }

    // One line per certificate, in text order; text that does not read as PEM gives none.
    const auto pair = certificate_lines(test_pki().ca_pem(), kNow);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(pair[0].text.starts_with("Kavri Test Root CA"));
    EXPECT_TRUE(pair[1].text.starts_with("Kavri Test Intermediate CA"));
    std::string damaged = test_pki().root_pem();
    damaged[damaged.find('\n') + 30] = '!';
    EXPECT_TRUE(certificate_lines(damaged, kNow).empty());
    EXPECT_TRUE(certificate_lines("", kNow).empty());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(ChainProblem, NamesTheBrokenLink) {
    const std::string client = certificate_pem(leaf({.common_name = "Files Client"}).get());
    const std::string root = test_pki().root_pem();
    const std::string intermediate = test_pki().intermediate_pem();

    // Another root with the same name but its own key, and an intermediate it signed.
    const auto other_root_key = testing::make_rsa_key();
    const auto other_root =
        make_certificate(other_root_key.get(), {.common_name = "Kavri Test Root CA", .is_ca = true},
                         nullptr, other_root_key.get());
    const auto other_int_key = testing::make_rsa_key();
    const auto other_intermediate = make_certificate(
        other_int_key.get(), {.common_name = "Other Intermediate CA", .is_ca = true},
        other_root.get(), other_root_key.get());
    // A second intermediate under the real root, standing where the root should be.
    const auto sibling =
        make_certificate(other_int_key.get(), {.common_name = "Sibling CA", .is_ca = true},
                         test_pki().root(), test_pki().root_key());
    // The real intermediate's name and key, issued by the sibling instead of the root.
    const auto reissued = make_certificate(
        test_pki().intermediate_key(), {.common_name = "Kavri Test Intermediate CA", .is_ca = true},
        sibling.get(), other_int_key.get());

    const std::string prefix = "These certificates do not form a chain: ";
    struct Case {
        const char* name;
        std::string signed_text;
        std::string ca_text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"root then intermediate", client, root + intermediate, std::nullopt},
        {"intermediate then root", client, intermediate + root, std::nullopt},
        {"leaf from another CA", client, root + certificate_pem(other_intermediate.get()),
         prefix +
             "the signed certificate was not issued by either CA certificate (its issuer is Kavri "
             "Test Intermediate CA)."},
        {"same root name, other key", client, intermediate + certificate_pem(other_root.get()),
         prefix + "Kavri Test Intermediate CA was not issued by Kavri Test Root CA."},
        {"top is not self-issued", client,
         certificate_pem(reissued.get()) + certificate_pem(sibling.get()),
         prefix + "Sibling CA is not self-issued, so it is not a root CA."},
        // Only the three certificates of a complete form are checked.
        {"one CA certificate", client, intermediate, std::nullopt},
        {"no signed certificate", "", root + intermediate, std::nullopt},
        {"two signed certificates", client + client, root + intermediate, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chain_problem(c.signed_text, c.ca_text), c.expected);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(UpdateCertificateSummary, ReadsAgainOnlyWhatChangedAndEachNewMinute) {
    const std::time_t now = kNow;
    const std::string client = certificate_pem(leaf({.valid_until = kDay}).get());
    const std::string pair = test_pki().ca_pem();
    CertificateSummary summary;
    update_certificate_summary(summary, client, pair, now);
    ASSERT_EQ(summary.signed_lines.size(), 1u);
    ASSERT_EQ(summary.ca_lines.size(), 2u);
    EXPECT_FALSE(summary.signed_lines[0].warning);
    EXPECT_FALSE(summary.chain_problem);

    // Within the minute and with the same texts nothing is read again: a mark stays.
    summary.signed_lines[0].text = "mark";
    update_certificate_summary(summary, client, pair, now - now % 60 + 59);
    EXPECT_EQ(summary.signed_lines[0].text, "mark");

    // A changed CA text is read again, the signed one is not; the chain is checked again.
    update_certificate_summary(summary, client, test_pki().root_pem(), now - now % 60 + 59);
    EXPECT_EQ(summary.signed_lines[0].text, "mark");
    EXPECT_EQ(summary.ca_lines.size(), 1u);
    update_certificate_summary(
        summary, client,
        test_pki().intermediate_pem() + certificate_pem(leaf({.common_name = "Not a CA"}).get()),
        now - now % 60 + 59);
    ASSERT_TRUE(summary.chain_problem);

    // Two days on, everything is read again and the certificate has expired.
    update_certificate_summary(summary, client, pair, now + 2 * kDay);
    EXPECT_NE(summary.signed_lines[0].text, "mark");
    EXPECT_TRUE(summary.signed_lines[0].warning);
    EXPECT_FALSE(summary.chain_problem);
}

}  // namespace
}  // namespace kavri
