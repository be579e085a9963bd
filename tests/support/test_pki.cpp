/*
 * Creates keys, certificates, bundles and key files with OpenSSL for tests. TestPki makes a
 * self-signed root, has it sign an intermediate and lets the intermediate sign leaves, all through
 * make_certificate. Failing OpenSSL calls become exceptions through the check helpers, so a broken
 * fixture stops a test at once.
 */
#include "test_pki.h"

#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

#include "logic/common/error.h"
#include "temp_dir.h"

namespace kavri::testing {
namespace {

using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ossl::Deleter<X509_EXTENSION_free>>;

[[noreturn]] void throw_openssl(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + openssl_error().message());
}

template <class T>
T* check(T* p, const char* what) {
    if (p == nullptr) throw_openssl(what);
    return p;
}

// OpenSSL reports failure as 0 or a negative number, so positive results such as the length from
// i2d_X509 pass.
void check(int ok, const char* what) {
    if (ok <= 0) throw_openssl(what);
}

std::string bio_text(BIO* bio) {
    // data points into the BIO's own buffer, so the text is copied. The explicit length keeps zero
    // bytes, which DER output can contain.
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(len));
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells "hash" whose key to digest, so the certificate must have its public key
    // before that extension is added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtensionPtr ext(check(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value), "extension"));
    check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

}  // namespace

// Without an issuer the certificate is self-signed, and issuer_key must then be the private key
// that belongs to subject_key. The subject is filled in before the issuer name is copied from it,
// and the signature comes last because it covers everything set before.
ossl::X509Ptr make_certificate(EVP_PKEY* subject_key, const CertificateOptions& options,
                               X509* issuer, EVP_PKEY* issuer_key) {
    const bool is_ca = options.is_ca;
    ossl::X509Ptr cert(check(X509_new(), "X509_new"));
    check(X509_set_version(cert.get(), 2), "X509_set_version");
    std::uint64_t serial = 0;
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial), "RAND_bytes");
    check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1), "serial");
    // X509_time_adj_ex counts from the given moment, or from now without one.
    std::time_t from = options.from.value_or(0);
    // Presence decides, not the value: a given moment of 0 is the epoch, while no moment means
    // now. The offsets are seconds, so a valid_from of -3600 starts an hour before the base.
    std::time_t* base = options.from ? &from : nullptr;
    check(X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, options.valid_from, base) != nullptr
              ? 1
              : 0,
          "notBefore");
    check(X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, options.valid_until, base) != nullptr
              ? 1
              : 0,
          "notAfter");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("Kavri Test PKI"), -1,
                                     -1, 0),
          "O");
    if (const auto& cn = options.common_name) {
        check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(cn->data()),
                                         static_cast<int>(cn->size()), -1, 0),
              "CN");
    }
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");
    check(X509_set_pubkey(cert.get(), subject_key), "X509_set_pubkey");
    if (is_ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "clientAuth");
    }
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()), "X509_sign");
    return cert;
}

std::string certificate_pem(X509* cert) {
    ossl::BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
    return bio_text(bio.get());
}

std::string certificate_der(X509* cert) {
    unsigned char* der = nullptr;
    // With a null pointer i2d_X509 allocates the buffer, which must be released here with
    // OPENSSL_free.
    const int length = i2d_X509(cert, &der);
    check(length, "i2d_X509");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// The signed type serves only as a container: no signer is added, just certificates. The type has
// to be set first, since it creates the structure that the content and certificates go into.
// Adding a certificate takes its own reference, so the caller keeps ownership of certs.
std::string pkcs7_bundle(std::span<X509* const> certs, Encoding encoding) {
    ossl::Pkcs7Ptr p7(check(PKCS7_new(), "PKCS7_new"));
    check(PKCS7_set_type(p7.get(), NID_pkcs7_signed), "PKCS7_set_type");
    check(PKCS7_content_new(p7.get(), NID_pkcs7_data), "PKCS7_content_new");
    for (X509* cert : certs) check(PKCS7_add_certificate(p7.get(), cert), "PKCS7_add_certificate");
    ossl::BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    if (encoding == Encoding::Pem) {
        check(PEM_write_bio_PKCS7(bio.get(), p7.get()), "PEM_write_bio_PKCS7");
    } else {
        check(i2d_PKCS7_bio(bio.get(), p7.get()), "i2d_PKCS7_bio");
    }
    return bio_text(bio.get());
}

ossl::EvpPkeyPtr make_rsa_key(int bits) {
    return ossl::EvpPkeyPtr(check(EVP_RSA_gen(static_cast<unsigned int>(bits)), "EVP_RSA_gen"));
}

// Members are initialised in the order the class declares them, so the keys must be declared
// before the certificates, and the root before the intermediate it signs.
TestPki::TestPki()
    : root_key_(make_rsa_key()),
      intermediate_key_(make_rsa_key()),
      root_(make_certificate(root_key_.get(), {.common_name = "Kavri Test Root CA", .is_ca = true},
                             nullptr, root_key_.get())),
      intermediate_(make_certificate(intermediate_key_.get(),
                                     {.common_name = "Kavri Test Intermediate CA", .is_ca = true},
                                     root_.get(), root_key_.get())),
      root_pem_(certificate_pem(root_.get())),
      intermediate_pem_(certificate_pem(intermediate_.get())) {}

std::string TestPki::issue_leaf(EVP_PKEY* key, std::string_view common_name) const {
    auto leaf = make_certificate(key, {.common_name = std::string(common_name)},
                                 intermediate_.get(), intermediate_key_.get());
    return certificate_pem(leaf.get());
}

std::string TestPki::issue_leaf_for_csr(const std::filesystem::path& csr_file) const {
    const std::string pem = read_file(csr_file);
    // The BIO reads pem in place without copying, so pem must outlive it.
    ossl::BioPtr bio(check(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), "BIO"));
    ossl::X509ReqPtr req(
        check(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), "read CSR"));
    // Borrowed from req, so it is not freed here. Only the public key is taken from the request;
    // the leaf gets issue_leaf's default common name.
    EVP_PKEY* key = check(X509_REQ_get0_pubkey(req.get()), "CSR public key");
    return issue_leaf(key);
}

const TestPki& test_pki() {
    // Built on the first call and shared for the rest of the process, so the two RSA keys are
    // generated just once.
    static const TestPki pki;
    return pki;
}

void write_pkcs8_key_file(const std::filesystem::path& path, EVP_PKEY* key,
                          const std::optional<std::string>& password) {
    ossl::BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    // Presence selects encryption, so an empty password also takes this branch.
    if (password) {
        check(PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password->data(),
                                            static_cast<int>(password->size()), nullptr, nullptr),
              "PEM_write_bio_PKCS8PrivateKey");
    } else {
        check(PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
              "PEM_write_bio_PKCS8PrivateKey");
    }
    write_file(path, bio_text(bio.get()));
}

}  // namespace kavri::testing
