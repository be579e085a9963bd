#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ossl.h"
#include "common/result.h"
#include "common/secret_bytes.h"

namespace kavri {

// Certificate files arrive as e-mail attachments; anything larger is not one and is never read.
inline constexpr std::uintmax_t kCertificateFileLimit = 1024 * 1024;

// The short reasons shown after a refused file's name.
inline constexpr std::string_view kNotACertificate = "not a certificate";
inline constexpr std::string_view kCouldNotRead = "could not read";
inline constexpr std::string_view kLargerThanLimit = "larger than 1 MiB";

// The certificates of one file, in file order.
struct CertificateFile {
    ossl::CertificateList certificates;
    // The file's own text when the certificate fields read it as it is and it holds nothing else
    // (PEM with CERTIFICATE blocks only, no key; valid UTF-8, no NUL), so that it can be inserted
    // unchanged.
    std::optional<std::string> pem_text;
};

// The whole content of a regular file of at most kCertificateFileLimit bytes. A larger file is
// refused from its metadata, unread. The error message is one of the reasons above.
Result<SecretBytes> read_small_file(const std::filesystem::path& path);

// PEM text with certificates (PKCS#7 blocks included), one DER certificate, or a DER PKCS#7
// bundle. Fails with kNotACertificate when the bytes hold no certificate or a damaged one. The
// OpenSSL error queue is empty afterwards.
Result<CertificateFile> decode_certificate_file(std::string_view bytes);

// read_small_file, then decode_certificate_file.
Result<CertificateFile> read_certificate_file(const std::filesystem::path& path);

// One certificate as a PEM block ending in a line feed.
std::string pem_block(X509* cert);

// True for a certificate whose key may sign certificates (basic constraints, key usage, or a
// version 1 self-signed root).
bool is_ca_certificate(X509* cert);

// The CA certificates reordered from the bottom up: the one that issued `leaf` (or, without a
// leaf, the one that issued no other) first, then its issuer, and so on; certificates outside
// that line keep their order at the end.
std::vector<X509*> in_issuer_order(std::span<X509* const> cas, X509* leaf);

// What a set of files dropped on or opened for the keystore page changes.
struct CertificateIntake {
    std::optional<std::string> signed_certificate_pem;  // new text of the field, when changed
    std::optional<std::string> ca_certificates_pem;
    std::optional<std::filesystem::path> key_path;  // the last ".key" file among them
    std::vector<std::string> notes;                 // "<file name>: <reason>" per refused file
};

// Sorts the files' certificates into the fields: certificates that cannot sign others to the
// signed certificate, CA certificates (in issuer order) to the CA field. A file of plain PEM text
// whose certificates all go to one field is inserted as it is; the others become PEM blocks. The
// signed field is replaced; the CA field is completed when it holds one other certificate and one
// more arrives, and replaced otherwise. A ".key" file is not read: it names the key.
CertificateIntake take_in_certificate_files(std::span<const std::filesystem::path> files,
                                            std::string_view current_ca_text);

}  // namespace kavri
