/*
 * Runs each file through one loop: a size-capped read, decoding, a split into CA and other
 * certificates, and text appended for the matching field. A byte budget and a certificate budget
 * run down across the loop, so an earlier file can leave too little for a later one. A refused
 * file adds a note and the loop goes on. The CA field's current text matters only after the loop,
 * when exactly one CA certificate has arrived.
 */
#include "logic/keystore/certificate_intake.h"

#include <openssl/x509.h>

#include <algorithm>
#include <system_error>

#include "logic/common/error.h"
#include "logic/common/ossl.h"
#include "logic/common/text.h"
#include "logic/keystore/certificate_chain.h"
#include "logic/keystore/certificate_decoding.h"
#include "logic/keystore/pem_input.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

std::string pem_blocks(std::span<X509* const> certs) {
    std::string out;
    for (X509* cert : certs) out += pem_block(cert);
    return out;
}

// Lowers ASCII letters only, so ".KEY" matches whatever the locale.
bool is_key_file(const std::filesystem::path& path) {
    std::string extension = platform::display_path(path.extension());
    std::ranges::transform(extension, extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return extension == ".key";
}

// The name a note gives a file, as it reads on disk; note() makes it printable.
std::string file_name(const std::filesystem::path& path) {
    // A path ending in a separator has an empty filename; the whole path then stands in for it.
    const std::filesystem::path name = path.filename();
    return platform::display_path(name.empty() ? path : name);
}

void append_text(std::string& out, std::string_view piece) {
    if (piece.empty()) return;
    // Without this line feed, a text lacking a final one would run its END line into the next
    // BEGIN line.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += piece;
}

// Shown in a note: a file name may hold anything but '/' and NUL.
std::string note(std::string_view name, std::string_view reason) {
    return printable(name) + ": " + std::string(reason);
}

}  // namespace

Result<SecretBytes> read_small_file(const std::filesystem::path& path, std::uintmax_t limit) {
    auto bytes = platform::read_whole_file(path, static_cast<std::size_t>(limit));
    if (bytes) return bytes;
    if (bytes.error().code() == std::errc::file_too_large) {
        return fail(std::string(kLargerThanLimit));
    }
    return fail(std::move(bytes).error().wrap(std::string(kCouldNotRead)));
}

CertificateIntake take_in_certificate_files(std::span<const std::filesystem::path> files,
                                            std::string_view current_ca_text) {
    CertificateIntake intake;
    std::vector<CertificateFile> loaded;  // owns the certificates sorted below
    std::string signed_text;
    std::string ca_text;
    std::vector<X509*> new_cas;
    std::uintmax_t bytes_left = kIntakeByteLimit;
    std::size_t certificates_left = kIntakeCertificateLimit;
    if (files.size() > kIntakeFileLimit) {
        // With 19 files and a limit of 16, files[16] is named and 19 - 16 - 1 = 2 gives "and 2
        // more".
        const std::size_t more = files.size() - kIntakeFileLimit - 1;
        std::string name = file_name(files[kIntakeFileLimit]);
        if (more > 0) name += " and " + std::to_string(more) + " more";
        intake.notes.push_back(note(name, kTooManyFiles));
        files = files.first(kIntakeFileLimit);
    }
    for (const std::filesystem::path& path : files) {
        if (is_key_file(path)) {
            intake.key_path = path;
            continue;
        }
        auto bytes = read_small_file(path, std::min(kCertificateFileLimit, bytes_left));
        if (!bytes) {
            // The read reports the same reason for either cap. With 512 KiB left, a 700 KiB file
            // fails on the total, not on its own size.
            const bool over_total =
                bytes.error().message() == kLargerThanLimit && bytes_left < kCertificateFileLimit;
            intake.notes.push_back(
                note(file_name(path), over_total ? kTooManyBytes : bytes.error().message()));
            continue;
        }
        // Spent even when decoding then fails; the capped read keeps this from wrapping below
        // zero.
        bytes_left -= bytes->size();
        auto file = decode_certificate_file(bytes->view(), certificates_left);
        if (!file) {
            intake.notes.push_back(note(file_name(path), file.error().message()));
            continue;
        }
        certificates_left -= file->certificates.size();
        std::vector<X509*> leaves;
        std::vector<X509*> cas;
        for (const ossl::X509Ptr& cert : file->certificates) {
            (is_ca_certificate(cert.get()) ? cas : leaves).push_back(cert.get());
        }
        // Two or more leaves give no single starting point, so the order is then found from the CA
        // certificates alone.
        const std::vector<X509*> ordered_cas =
            in_issuer_order(cas, leaves.size() == 1 ? leaves.front() : nullptr);
        // A file holding both kinds must be split, or its whole text would land in both fields. A
        // CA text kept as is stays in file order.
        const bool as_is = file->pem_text.has_value() && (leaves.empty() || cas.empty());
        if (!leaves.empty()) append_text(signed_text, as_is ? *file->pem_text : pem_blocks(leaves));
        if (!cas.empty()) append_text(ca_text, as_is ? *file->pem_text : pem_blocks(ordered_cas));
        new_cas.insert(new_cas.end(), ordered_cas.begin(), ordered_cas.end());
        // Moving the owners leaves the X509 objects in place, so the pointers in new_cas stay
        // valid.
        loaded.push_back(std::move(*file));
    }
    if (!signed_text.empty()) intake.signed_certificate_pem = signed_text;
    if (!ca_text.empty()) {
        // One CA certificate after another one completes the pair; anything else starts over.
        if (new_cas.size() == 1) {
            auto current = read_pem_certificates(current_ca_text);
            // The same certificate arriving again replaces the text instead of doubling it.
            if (current && current->size() == 1 &&
                X509_cmp(current->front().get(), new_cas.front()) != 0) {
                std::string completed(current_ca_text);
                append_text(completed, ca_text);
                ca_text = std::move(completed);
            }
        }
        intake.ca_certificates_pem = ca_text;
    }
    clear_openssl_errors();
    return intake;
}

}  // namespace kavri
