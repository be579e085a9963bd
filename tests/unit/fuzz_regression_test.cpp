#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>

#include "logic/keystore/pem_input.h"

// Inputs found by the fuzzers in fuzz/, kept so that what they found stays fixed.
namespace kavri {
namespace {

// A certificate whose authority key identifier was turned into a malformed CRL distribution
// points extension. OpenSSL decodes it, so both fields take it as a certificate, but any call that
// caches the extensions queues errors; the parsers must not be such a call.
const std::string kMalformedExtensionCert =
    "-----BEGIN X509 CERTIFICATE-----\n"
    "MIIBsjCCAVmgAwIBAgIUf85+bqBkWaqQbAin8u/IbD1+S24wCgYIKoZIzj0EAwIw\n"
    "LzEVMBMGA1UEAwwMU2VlZCBSb290IENBMRYwFAYDVQQKDA1TZWVkIFByb3ZpZGVy\n"
    "MB4XDTI2MTIxNjE2MDg0NFoXDTM2MTIxMzE2MDg0NFowLzEVMBMGA1UEAwwMU2Vl\n"
    "ZCBSb290IENBMRYwFAYDVQQKDA1TZWVkIFByb3ZpZGVyMFkwEwYHKoZIzj0CAQYI\n"
    "KoZIzj0DAQcDQgAExp/MHZXR/ThKLC5oUJjdXlongJNx6i1FRPKY0r1gM0VM1rdu\n"
    "zhDJ1d8PCEqJB0hXxfc6LZkWZAvCY6ZPEJ/b+aNTMFEwHQYDVR0OBBYEFDk9hR7B\n"
    "t4Avq7+LrIYPQPwxfIbhMB8GA1UdHwQYMBaAFDk9hR7Bt4Avq7+LrIYPQPwxfIbh\n"
    "MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgHv8iXthZKzz6VCr9\n"
    "ED8F4UNuiM6pilhuxFnD2/SC8LACIHf9CrVsGKWsCVpNs0Q0pa+/9kzpweXXNS8I\n"
    "NkjsLy+V\n"
    "-----END X509 CERTIFICATE-----\n";

TEST(FuzzRegression, CertificateWithMalformedExtensionLeavesNoErrorsQueued) {
    auto signed_cert =
        parse_signed_certificate("subject=CN = Seed Root CA\n" + kMalformedExtensionCert);
    ASSERT_TRUE(signed_cert) << signed_cert.error().full_chain();
    EXPECT_EQ(ERR_peek_error(), 0u);

    auto ca = parse_ca_certificates(kMalformedExtensionCert + kMalformedExtensionCert);
    ASSERT_TRUE(ca) << ca.error().full_chain();
    EXPECT_EQ(ca->size(), 2u);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace kavri
