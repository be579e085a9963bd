#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logic/common/result.h"
#include "logic/common/secret_bytes.h"

namespace kavri::ossl {

// One owning handle per OpenSSL type; every pointer is wrapped the moment a call returns it.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;
using X509ReqPtr = std::unique_ptr<X509_REQ, Deleter<X509_REQ_free>>;
using X509AlgorPtr = std::unique_ptr<X509_ALGOR, Deleter<X509_ALGOR_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG_free>>;
using Pkcs8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;
using Pkcs12BagPtr = std::unique_ptr<PKCS12_SAFEBAG, Deleter<PKCS12_SAFEBAG_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7_free>>;

inline void free_x509_stack(STACK_OF(X509) * s) {
    sk_X509_pop_free(s, X509_free);
}
inline void free_safebag_stack(STACK_OF(PKCS12_SAFEBAG) * s) {
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
}
inline void free_pkcs7_stack(STACK_OF(PKCS7) * s) {
    sk_PKCS7_pop_free(s, PKCS7_free);
}

// Stacks own their elements: releasing the stack releases what it holds.
using X509StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<free_x509_stack>>;
using SafebagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), Deleter<free_safebag_stack>>;
using Pkcs7StackPtr = std::unique_ptr<STACK_OF(PKCS7), Deleter<free_pkcs7_stack>>;

// An ordered list of owned certificates.
using CertificateList = std::vector<X509Ptr>;

// Everything written to a memory BIO so far. OpenSSL clears a memory BIO's buffer as it grows and
// when it is freed; the copy is wiped by SecretBytes.
SecretBytes memory_contents(BIO* bio);

}  // namespace kavri::ossl

namespace kavri {

// A failure named `message`, caused by the drained OpenSSL error queue.
Failure openssl_failure(std::string message);

// Whether a buffer's length fits the int that OpenSSL takes for it.
bool fits_in_int(std::string_view bytes);

}  // namespace kavri
