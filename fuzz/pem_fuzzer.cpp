// Feeds arbitrary bytes to the certificate field parsers. Every call must leave the OpenSSL error
// queue empty, and both fields must agree with the shared reader about count and content.
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "logic/common/text.h"
#include "logic/keystore/pem_input.h"

namespace {

// Aborting is how a broken rule reaches the fuzzer, which then keeps the input as a crash. Errors
// still queued in OpenSSL are printed first, as they often tell which call left them.
[[noreturn]] void violated(const char* what, std::string_view input) {
    std::fprintf(stderr, "pem fuzzer: %s (input of %zu bytes)\n", what, input.size());
    ERR_print_errors_fp(stderr);
    std::abort();
}

// Peeks instead of popping, so the queued errors are still there for violated to print.
void expect_empty_queue(const char* call, std::string_view input) {
    if (ERR_peek_error() != 0) violated(call, input);
}

// The wording is compared exactly, so a changed message in the parsers has to be changed here too.
// Both texts are printed before the abort, because violated itself reports only the rule and the
// input size.
void expect_message(const kavri::Error& error, const std::string& expected, const char* what,
                    std::string_view input) {
    if (error.message() != expected) {
        std::fprintf(stderr, "got \"%s\", expected \"%s\"\n", error.message().c_str(),
                     expected.c_str());
        violated(what, input);
    }
}

// Compares by encoding: X509_cmp would first cache the extensions, which queues errors of its
// own for a certificate whose extensions are malformed, and the parsers accept such certificates.
bool same_certificate(X509* a, X509* b) {
    // A null pointer makes i2d_X509 allocate the buffer itself, hence the two OPENSSL_free calls
    // below, which accept null when encoding failed.
    unsigned char* der_a = nullptr;
    unsigned char* der_b = nullptr;
    const int len_a = i2d_X509(a, &der_a);
    const int len_b = i2d_X509(b, &der_b);
    // Without len_a > 0, two failed encodings would have equal negative lengths, and memcmp would
    // get null pointers and a huge size.
    const bool same = len_a > 0 && len_a == len_b &&
                      std::memcmp(der_a, der_b, static_cast<std::size_t>(len_a)) == 0;
    OPENSSL_free(der_a);
    OPENSSL_free(der_b);
    return same;
}

}  // namespace

// All three parsers run on the same text before anything is judged. The shared reader's result
// then picks the case: blank, unreadable, or a number of certificates. A normal return means that
// no rule was broken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The queue is checked after each call, so that a leftover error is blamed on the call that
    // made it.
    const auto read = kavri::read_pem_certificates(text);
    expect_empty_queue("read_pem_certificates left errors queued", text);
    const auto signed_cert = kavri::parse_signed_certificate(text);
    expect_empty_queue("parse_signed_certificate left errors queued", text);
    const auto ca_certs = kavri::parse_ca_certificates(text);
    expect_empty_queue("parse_ca_certificates left errors queued", text);

    // Blank text is settled before the reader's result is looked at, since the fields ask for
    // input here instead of reporting a parse failure.
    const bool blank = kavri::trimmed(text).empty();
    if (blank) {
        // Acceptance is ruled out first, so error() below is only asked of a result that holds an
        // error.
        if (signed_cert) violated("blank signed field accepted", text);
        if (ca_certs) violated("blank CA field accepted", text);
        expect_message(signed_cert.error(), "Please paste the signed certificate.",
                       "blank signed field", text);
        expect_message(ca_certs.error(), "Please paste the root CA and intermediate certificate.",
                       "blank CA field", text);
        return 0;
    }
    if (!read) {
        if (signed_cert || ca_certs) violated("field accepted what the reader rejected", text);
        expect_message(signed_cert.error(),
                       "Could not parse the signed certificate. Please provide valid PEM "
                       "certificates.",
                       "unreadable signed field", text);
        expect_message(ca_certs.error(),
                       "Could not parse the root CA and intermediate certificate. Please provide "
                       "valid PEM certificates.",
                       "unreadable CA field", text);
        return 0;
    }

    const auto& certs = *read;
    // No count suits both fields: one certificate passes here and fails as CA input, two do the
    // reverse, and three must be refused by both with their count messages.
    if (certs.size() == 1) {
        if (!signed_cert) violated("one certificate, signed field refused", text);
        if (!same_certificate(signed_cert->get(), certs[0].get())) {
            violated("signed field returned another certificate", text);
        }
    } else {
        if (signed_cert) violated("signed field accepted a wrong count", text);
        expect_message(signed_cert.error(),
                       "The signed certificate field must contain exactly 1 PEM certificate.",
                       "signed field count", text);
    }
    if (certs.size() == 2) {
        if (!ca_certs) violated("two certificates, CA field refused", text);
        // The size is tested first because the indexing after it relies on two elements.
        if (ca_certs->size() != 2 || !same_certificate((*ca_certs)[0].get(), certs[0].get()) ||
            !same_certificate((*ca_certs)[1].get(), certs[1].get())) {
            violated("CA field changed the certificates or their order", text);
        }
    } else {
        if (ca_certs) violated("CA field accepted a wrong count", text);
        expect_message(ca_certs.error(),
                       "The root CA and intermediate certificate field must contain exactly 2 "
                       "PEM certificates.",
                       "CA field count", text);
    }
    // Encoding the certificates for comparison goes through OpenSSL as well, so the queue is
    // checked once more at the end.
    expect_empty_queue("comparing certificates left errors queued", text);
    return 0;
}
