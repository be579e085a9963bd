#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/common/result.h"
#include "logic/common/secret_bytes.h"

namespace kavri {

// Certificate files arrive as e-mail attachments; anything larger is not one and is never read.
inline constexpr std::uintmax_t kCertificateFileLimit = 1024 * 1024;

// What one drop or one load takes in at most. A provider sends one to three files of a few KiB
// holding three or four certificates (the leaf, the intermediate, the root, at times a
// cross-signed root), and the page's fields hold three. The caps leave room for a whole folder of
// such files and for long chains, yet bound the time the window is held: reading, decoding and
// ordering what they let through takes a fraction of a second (bench_certificate_intake).
inline constexpr std::size_t kIntakeFileLimit = 16;
inline constexpr std::uintmax_t kIntakeByteLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kIntakeCertificateLimit = 32;

// The short reasons shown after a refused file's name, besides those of decoding
// (certificate_decoding.h).
inline constexpr std::string_view kCouldNotRead = "could not read";
inline constexpr std::string_view kLargerThanLimit = "larger than 1 MiB";
inline constexpr std::string_view kTooManyFiles = "not read, more than 16 files at once";
inline constexpr std::string_view kTooManyBytes = "not read, more than 4 MiB at once";

// The whole content of a regular file of at most `limit` bytes. A larger file is refused from its
// metadata, unread; a pipe or a device is refused without being waited on. The error message is
// kLargerThanLimit or kCouldNotRead.
Result<SecretBytes> read_small_file(const std::filesystem::path& path,
                                    std::uintmax_t limit = kCertificateFileLimit);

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
// more arrives, and replaced otherwise. A ".key" file is not read: it names the key. Files past
// the caps above are refused with a note (the files past kIntakeFileLimit share one); file
// names in notes are printable().
CertificateIntake take_in_certificate_files(std::span<const std::filesystem::path> files,
                                            std::string_view current_ca_text);

}  // namespace kavri
