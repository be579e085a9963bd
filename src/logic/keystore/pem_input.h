#pragma once

#include <string_view>

#include "logic/common/ossl.h"
#include "logic/common/result.h"

namespace kavri {

// Every certificate in the text, in text order. Text outside PEM blocks and blocks of other
// kinds are skipped; a block that cannot be decoded fails the whole read with the drained
// OpenSSL errors. The OpenSSL error queue is empty afterwards.
Result<ossl::CertificateList> read_pem_certificates(std::string_view bytes);

// The one certificate of the "signed certificate" field.
Result<ossl::X509Ptr> parse_signed_certificate(std::string_view text);

// The two certificates of the "root CA and intermediate" field, in pasted order.
Result<ossl::CertificateList> parse_ca_certificates(std::string_view text);

// Refusal of a text too long to hand to OpenSSL as one buffer.
inline constexpr std::string_view kPemTextTooLong =
    "The pasted text is too long to be a PEM certificate.";

}  // namespace kavri
