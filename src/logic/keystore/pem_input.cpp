#include "logic/keystore/pem_input.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <string>

#include "logic/common/text.h"

namespace kavri {
namespace {

struct FieldRules {
    std::string_view empty_message;
    std::string_view phrase;
    std::size_t count;
    std::string_view count_message;
};

constexpr FieldRules kSignedField{
    "Please paste the signed certificate.",
    "the signed certificate",
    1,
    "The signed certificate field must contain exactly 1 PEM certificate.",
};

constexpr FieldRules kCaField{
    "Please paste the root CA and intermediate certificate.",
    "the root CA and intermediate certificate",
    2,
    "The root CA and intermediate certificate field must contain exactly 2 PEM certificates.",
};

// A block with "Proc-Type: 4,ENCRYPTED" asks for a pass phrase. Without a callback the library
// would prompt on the terminal or read standard input, freezing the window; certificates are
// never encrypted, so the request is refused and the block fails to decode.
int refuse_pass_phrase(char*, int, int, void*) {
    return -1;
}

Result<ossl::CertificateList> read_field(std::string_view text, const FieldRules& rules) {
    // Checked first: trimming would already walk a text this long.
    if (!fits_in_int(text)) return fail(std::string(kPemTextTooLong));
    if (trimmed(text).empty()) return fail(std::string(rules.empty_message));
    auto certs = read_pem_certificates(text);
    if (!certs) {
        return fail(std::move(certs).error().wrap("Could not parse " + std::string(rules.phrase) +
                                                  ". Please provide valid PEM certificates."));
    }
    if (certs->size() != rules.count) return fail(std::string(rules.count_message));
    return certs;
}

// Whatever the outcome, the OpenSSL error queue is left empty, also when OpenSSL was never
// called (an empty field) and errors of someone else's were waiting in it.
Result<ossl::CertificateList> parse_field(std::string_view text, const FieldRules& rules) {
    auto certs = read_field(text, rules);
    clear_openssl_errors();
    return certs;
}

}  // namespace

Result<ossl::CertificateList> read_pem_certificates(std::string_view bytes) {
    if (!fits_in_int(bytes)) {
        clear_openssl_errors();
        return fail(std::string(kPemTextTooLong));
    }
    ossl::BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) return fail(openssl_error());

    ossl::CertificateList certs;
    for (;;) {
        ossl::X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, refuse_pass_phrase, nullptr));
        if (!cert) break;
        certs.push_back(std::move(cert));
    }
    // The reader ends every read with an error; "no start line" as the latest one only means
    // that no further PEM block follows.
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && ERR_GET_LIB(last) == ERR_LIB_PEM &&
        ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
        clear_openssl_errors();
        return certs;
    }
    return fail(openssl_error());
}

Result<ossl::X509Ptr> parse_signed_certificate(std::string_view text) {
    auto certs = parse_field(text, kSignedField);
    if (!certs) return fail(std::move(certs).error());
    return std::move(certs->front());
}

Result<ossl::CertificateList> parse_ca_certificates(std::string_view text) {
    return parse_field(text, kCaField);
}

}  // namespace kavri
