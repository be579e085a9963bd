#pragma once

#include <openssl/evp.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logic/common/ossl.h"

namespace kavri::testing {

// Certificates made by the tests themselves: an RSA root CA, an intermediate CA signed by the root,
// and leaf certificates signed by the intermediate. Every helper throws std::runtime_error (which
// GoogleTest reports as a test failure) when OpenSSL refuses, and leaves the error queue empty.
//
//   const auto& pki = kavri::testing::test_pki();
//   auto key = kavri::testing::make_rsa_key();
//   std::string signed_pem = pki.issue_leaf(key.get());
//   std::string ca_pem = pki.ca_pem();  // root first, then the intermediate
class TestPki {
  public:
    // Makes a new root and intermediate (RSA 2048, SHA-256 signatures, basicConstraints CA:TRUE).
    TestPki();

    // PEM text of the two CA certificates, each one block ending in a line feed.
    const std::string& root_pem() const { return root_pem_; }
    const std::string& intermediate_pem() const { return intermediate_pem_; }
    // Root then intermediate, the order in which a provider usually sends them.
    std::string ca_pem() const { return root_pem_ + intermediate_pem_; }

    // A leaf certificate (one PEM block) for the public half of `key`, signed by the intermediate.
    std::string issue_leaf(EVP_PKEY* key, std::string_view common_name = "Test Client") const;
    // The same for the public key of a PEM certificate request file (e.g. a generated .csr).
    std::string issue_leaf_for_csr(const std::filesystem::path& csr_file) const;

    X509* root() const { return root_.get(); }
    X509* intermediate() const { return intermediate_.get(); }
    EVP_PKEY* root_key() const { return root_key_.get(); }
    EVP_PKEY* intermediate_key() const { return intermediate_key_.get(); }

  private:
    ossl::EvpPkeyPtr root_key_;
    ossl::EvpPkeyPtr intermediate_key_;
    ossl::X509Ptr root_;
    ossl::X509Ptr intermediate_;
    std::string root_pem_;
    std::string intermediate_pem_;
};

// What make_certificate puts into a certificate. Times are seconds from `from`, or from now when
// it is not given.
struct CertificateOptions {
    std::optional<std::string> common_name = "Test Client";  // none: the name holds only O
    bool is_ca = false;
    long valid_from = -3600;
    long valid_until = 365L * 24 * 3600;
    std::optional<std::time_t> from = std::nullopt;
};

// A certificate for `subject_key`, signed with `issuer_key` in the name of `issuer`; a null
// issuer makes it self-signed.
ossl::X509Ptr make_certificate(EVP_PKEY* subject_key, const CertificateOptions& options,
                               X509* issuer, EVP_PKEY* issuer_key);

// One TestPki shared by the whole test run, made on first use (key generation is slow).
const TestPki& test_pki();

// A fresh RSA key pair.
ossl::EvpPkeyPtr make_rsa_key(int bits = 2048);

// Writes `key` as one PKCS#8 PEM block to a new or replaced file: encrypted with AES-256-CBC under
// `password` when one is given, unencrypted ("PRIVATE KEY") otherwise.
void write_pkcs8_key_file(const std::filesystem::path& path, EVP_PKEY* key,
                          const std::optional<std::string>& password);

// The PEM text of one certificate.
std::string certificate_pem(X509* cert);
// Its DER bytes.
std::string certificate_der(X509* cert);

// A PKCS#7 certificate bundle (signed-data without signers, as certificate authorities send a
// .p7b) holding `certs` in this order, in DER or PEM.
enum class Encoding { Der, Pem };
std::string pkcs7_bundle(std::span<X509* const> certs, Encoding encoding);

}  // namespace kavri::testing
