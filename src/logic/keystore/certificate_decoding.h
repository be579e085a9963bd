#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "logic/common/ossl.h"
#include "logic/common/result.h"

namespace kavri {

// The short reasons shown after a refused file's name: those of decoding its bytes.
inline constexpr std::string_view kNotACertificate = "not a certificate";
inline constexpr std::string_view kTooManyCertificates = "more than 32 certificates at once";

// The certificates of one file, in file order.
struct CertificateFile {
    ossl::CertificateList certificates;
    // The file's own text when it holds nothing but CERTIFICATE blocks, each one certificate, and
    // blanks around and inside them, so that it can be inserted unchanged: any other byte (a key,
    // however it is written, or a comment) keeps the text out.
    std::optional<std::string> pem_text;
};

// PEM text with certificates (PKCS#7 blocks included), one DER certificate, or a DER PKCS#7
// bundle. Fails with kNotACertificate when the bytes hold no certificate or a damaged one, and with
// kTooManyCertificates as soon as they hold more than `max_certificates`: a bundle is counted from
// its encoding before any certificate in it is decoded (one that cannot be counted so is decoded
// only when it is small). The OpenSSL error queue is empty afterwards.
Result<CertificateFile> decode_certificate_file(
    std::string_view bytes, std::size_t max_certificates = std::numeric_limits<std::size_t>::max());

// One certificate as a PEM block ending in a line feed.
std::string pem_block(X509* cert);

}  // namespace kavri
