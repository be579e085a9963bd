/*
 * Turns certificate files into text for the signed and CA certificate fields.
 * take_in_certificate_files sets key files aside by extension and has the others read within a
 * size limit and decoded, as PEM first and as DER otherwise. The certificates are then split into
 * CA and other ones, the CAs put in issuer order, and written back as PEM unless the file's own
 * text can be kept. The sorting works on borrowed X509 pointers, so the decoded files must outlive
 * it. Failed attempts leave errors in OpenSSL's queue, which the public functions clear before
 * they return.
 */
#include "keystore/certificate_files.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>

#include "common/text.h"
#include "keystore/pem_input.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kavri {
namespace {

// PEM_read_bio hands out buffers from OpenSSL's allocator, which must go back through
// OPENSSL_free, not delete.
struct OpensslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
template <class T>
using OpensslPtr = std::unique_ptr<T, OpensslFree>;

// Every refusal of the decoders goes through here, so the errors of their failed attempts are
// dropped together with the input.
Failure not_a_certificate() {
    clear_openssl_errors();
    return fail(std::string(kNotACertificate));
}

// DER that must be used up exactly by one certificate or one PKCS#7 structure.
ossl::X509Ptr whole_der_certificate(const unsigned char* data, long length) {
    const unsigned char* p = data;
    ossl::X509Ptr cert(d2i_X509(nullptr, &p, length));
    // d2i_X509 moves p past what it read. With 801 bytes of which the certificate takes 800, p
    // stops one short of the end and the certificate is dropped. After a failed parse cert is null
    // already.
    if (p != data + length) cert.reset();
    return cert;
}

ossl::Pkcs7Ptr whole_der_pkcs7(const unsigned char* data, long length) {
    const unsigned char* p = data;
    ossl::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, length));
    if (p != data + length) p7.reset();
    return p7;
}

// Appends the certificates of a signed PKCS#7 structure; false when it is of another kind.
bool append_pkcs7_certificates(PKCS7* p7, ossl::CertificateList& out) {
    STACK_OF(X509)* certs = nullptr;
    if (PKCS7_type_is_signed(p7) && p7->d.sign != nullptr) {
        certs = p7->d.sign->cert;
    } else if (PKCS7_type_is_signedAndEnveloped(p7) && p7->d.signed_and_enveloped != nullptr) {
        certs = p7->d.signed_and_enveloped->cert;
    } else {
        return false;
    }
    // A bundle without certificates leaves certs null; sk_X509_num then gives -1 and nothing is
    // added. That still returns true, so callers must check for an empty list themselves.
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        X509* cert = sk_X509_value(certs, i);
        // The structure owns its certificates and is freed by the caller, so the list needs a
        // reference of its own to each.
        if (X509_up_ref(cert) != 1) return false;
        out.emplace_back(cert);
    }
    return true;
}

// One certificate or a PKCS#7 bundle in DER; false when the bytes are neither.
bool append_der(const unsigned char* data, long length, ossl::CertificateList& out) {
    // A failed first attempt leaves errors queued even when the bundle attempt succeeds; the
    // callers clear them.
    if (ossl::X509Ptr cert = whole_der_certificate(data, length)) {
        out.push_back(std::move(cert));
        return true;
    }
    const ossl::Pkcs7Ptr p7 = whole_der_pkcs7(data, length);
    return p7 && append_pkcs7_certificates(p7.get(), out);
}

bool is_certificate_label(std::string_view label) {
    return label == "CERTIFICATE" || label == "X509 CERTIFICATE";
}

bool is_bundle_label(std::string_view label) {
    return label == "PKCS7" || label == "PKCS #7 SIGNED DATA" || label == "CMS";
}

// Every PEM block that holds certificates; blocks of other kinds (keys, requests) are skipped,
// and the text is then not kept.
Result<CertificateFile> decode_pem(std::string_view text) {
    ossl::BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return not_a_certificate();
    CertificateFile file;
    // Stays true only while each block is a plain certificate. A file with a certificate and a key
    // yields that one certificate and no pem_text, so the caller writes the certificate out anew.
    bool only_certificate_blocks = true;
    for (;;) {
        char* raw_name = nullptr;
        char* raw_header = nullptr;
        unsigned char* raw_data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &raw_name, &raw_header, &raw_data, &length) != 1) break;
        // Owned at once, so that the early returns and the continue below free all three buffers.
        const OpensslPtr<char> name(raw_name);
        const OpensslPtr<char> header(raw_header);
        const OpensslPtr<unsigned char> data(raw_data);
        const std::string_view label(name.get());
        if (is_certificate_label(label)) {
            // Some tools label a bundle as a certificate; the fields would not read that.
            if (ossl::X509Ptr cert = whole_der_certificate(data.get(), length)) {
                file.certificates.push_back(std::move(cert));
                continue;
            }
            only_certificate_blocks = false;
            if (!append_der(data.get(), length, file.certificates)) return not_a_certificate();
        } else if (label == "TRUSTED CERTIFICATE") {
            only_certificate_blocks = false;
            // This form can carry trust settings behind the certificate, which
            // whole_der_certificate would refuse as leftover bytes.
            const unsigned char* p = data.get();
            X509* cert = d2i_X509_AUX(nullptr, &p, length);
            if (cert == nullptr) return not_a_certificate();
            file.certificates.emplace_back(cert);
        } else if (is_bundle_label(label)) {
            only_certificate_blocks = false;
            if (!append_der(data.get(), length, file.certificates)) return not_a_certificate();
        } else {
            // A private key beside the certificate must not end up on the screen with it.
            only_certificate_blocks = false;
        }
    }
    // The reader ends with "no start line" when the text simply has no further block.
    const unsigned long last = ERR_peek_last_error();
    // Any other last error means a damaged block, and the whole text is refused even if
    // certificates were read before it. Only the last error counts, as failed attempts on earlier
    // blocks may have queued others. It must be read before the queue is cleared.
    const bool clean_end = last != 0 && ERR_GET_LIB(last) == ERR_LIB_PEM &&
                           ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    clear_openssl_errors();
    if (!clean_end || file.certificates.empty()) return not_a_certificate();
    // NUL is valid UTF-8, so it needs its own test.
    if (only_certificate_blocks && is_valid_utf8(text) &&
        text.find('\0') == std::string_view::npos) {
        file.pem_text = std::string(text);
    }
    return file;
}

// The pointer test keeps a self-signed certificate from counting as its own issuer.
bool issued_by(X509* subject, X509* issuer) {
    return subject != issuer && X509_check_issued(issuer, subject) == X509_V_OK;
}

// Goes by the name alone, without opening the file. Only ASCII letters are lowered, so
// "server.KEY" matches whatever the locale.
bool is_key_file(const std::filesystem::path& path) {
    std::string extension = platform::display_path(path.extension());
    std::ranges::transform(extension, extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return extension == ".key";
}

std::string file_name(const std::filesystem::path& path) {
    // A path that ends in a separator has no file name; the whole path is shown then.
    const std::filesystem::path name = path.filename();
    return platform::display_path(name.empty() ? path : name);
}

void append_text(std::string& out, std::string_view piece) {
    if (piece.empty()) return;
    // Keeps a BEGIN line from landing behind the previous END line when a kept text lacks its
    // final newline.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += piece;
}

std::string pem_blocks(std::span<X509* const> certs) {
    std::string out;
    for (X509* cert : certs) out += pem_block(cert);
    return out;
}

}  // namespace

Result<SecretBytes> read_small_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return fail(Error::from_os(ec).wrap(std::string(kCouldNotRead)));
    // A folder, a pipe or a device is never read: a pipe would block the window.
    if (!std::filesystem::is_regular_file(status)) return fail(std::string(kCouldNotRead));
    // Checked before reading, so that an oversized file is not loaded into memory just to be
    // refused.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(Error::from_os(ec).wrap(std::string(kCouldNotRead)));
    if (size > kCertificateFileLimit) return fail(std::string(kLargerThanLimit));
    auto bytes = platform::read_whole_file(path);
    if (!bytes) return fail(std::move(bytes).error().wrap(std::string(kCouldNotRead)));
    // The file may have grown since its size was looked up.
    if (bytes->size() > kCertificateFileLimit) return fail(std::string(kLargerThanLimit));
    return bytes;
}

Result<CertificateFile> decode_certificate_file(std::string_view bytes) {
    // The memory BIO takes its length as an int, so a larger size would be cut by the cast in
    // decode_pem.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return not_a_certificate();
    }
    if (bytes.find("-----BEGIN ") != std::string_view::npos) {
        // A failure here is not final: DER may contain the marker by chance inside one of its
        // strings, so the bytes get a second try below.
        auto pem = decode_pem(bytes);
        if (pem) return pem;
    }
    CertificateFile file;
    if (!append_der(reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<long>(bytes.size()), file.certificates) ||
        file.certificates.empty()) {
        return not_a_certificate();
    }
    clear_openssl_errors();
    return file;
}

Result<CertificateFile> read_certificate_file(const std::filesystem::path& path) {
    auto bytes = read_small_file(path);
    if (!bytes) return fail(std::move(bytes).error());
    // The result holds parsed certificates and a copy of the text, nothing that points into bytes,
    // which ends here.
    return decode_certificate_file(bytes->view());
}

std::string pem_block(X509* cert) {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        clear_openssl_errors();
        return {};
    }
    char* data = nullptr;
    // The memory still belongs to the BIO, so it is copied into the string before the BIO is
    // freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(std::max(0L, length)));
}

bool is_ca_certificate(X509* cert) {
    // Any nonzero answer counts, which includes self-signed version 1 roots that have no basic
    // constraints.
    const bool ca = X509_check_ca(cert) != 0;
    clear_openssl_errors();
    return ca;
}

// Returns the same borrowed pointers, none lost or added, with each issuer after the certificate
// it issued as far as the chain can be followed. The leaf is only the starting point and is not
// part of the result.
std::vector<X509*> in_issuer_order(std::span<X509* const> cas, X509* leaf) {
    std::vector<X509*> rest(cas.begin(), cas.end());
    std::vector<X509*> out;
    const auto take = [&](std::vector<X509*>::iterator at) {
        // Read before the erase, which invalidates the iterator.
        X509* cert = *at;
        rest.erase(at);
        out.push_back(cert);
        return cert;
    };
    X509* current = leaf;
    if (current == nullptr) {
        // Without a leaf, the chain starts at the first CA that issued none of the others. If
        // there is none, as with two CAs that issued each other, the input order stays.
        const auto bottom = std::ranges::find_if(rest, [&](X509* candidate) {
            return std::ranges::none_of(rest,
                                        [&](X509* other) { return issued_by(other, candidate); });
        });
        if (bottom != rest.end()) current = take(bottom);
    }
    // With a root and an intermediate in that order and a leaf from the intermediate, the first
    // round takes the intermediate, the second the root, and the third finds no issuer. Each take
    // shrinks rest, so the loop ends even when CAs issued each other.
    while (current != nullptr) {
        const auto issuer = std::ranges::find_if(
            rest, [&](X509* candidate) { return issued_by(current, candidate); });
        current = issuer != rest.end() ? take(issuer) : nullptr;
    }
    out.insert(out.end(), rest.begin(), rest.end());
    clear_openssl_errors();
    return out;
}

CertificateIntake take_in_certificate_files(std::span<const std::filesystem::path> files,
                                            std::string_view current_ca_text) {
    CertificateIntake intake;
    std::vector<CertificateFile> loaded;  // owns the certificates sorted below
    std::string signed_text;
    std::string ca_text;
    std::vector<X509*> new_cas;
    for (const std::filesystem::path& path : files) {
        if (is_key_file(path)) {
            // With several key files the last one wins.
            intake.key_path = path;
            continue;
        }
        auto file = read_certificate_file(path);
        if (!file) {
            // A file that fails becomes a note and the remaining files are still taken in.
            intake.notes.push_back(file_name(path) + ": " + file.error().message());
            continue;
        }
        std::vector<X509*> leaves;
        std::vector<X509*> cas;
        for (const ossl::X509Ptr& cert : file->certificates) {
            (is_ca_certificate(cert.get()) ? cas : leaves).push_back(cert.get());
        }
        // Only a single leaf gives a definite start; with several, the order is found from the CAs
        // alone.
        const std::vector<X509*> ordered_cas =
            in_issuer_order(cas, leaves.size() == 1 ? leaves.front() : nullptr);
        // A file that mixes both kinds must be split, since its text would put every certificate
        // into both fields. A kept text also keeps its own order of CAs.
        const bool as_is = file->pem_text.has_value() && (leaves.empty() || cas.empty());
        if (!leaves.empty()) append_text(signed_text, as_is ? *file->pem_text : pem_blocks(leaves));
        if (!cas.empty()) append_text(ca_text, as_is ? *file->pem_text : pem_blocks(ordered_cas));
        new_cas.insert(new_cas.end(), ordered_cas.begin(), ordered_cas.end());
        // Moving the list leaves the certificates where they are, so the pointers in new_cas stay
        // valid after the loop.
        loaded.push_back(std::move(*file));
    }
    if (!signed_text.empty()) intake.signed_certificate_pem = signed_text;
    if (!ca_text.empty()) {
        // One CA certificate after another one completes the pair; anything else starts over.
        if (new_cas.size() == 1) {
            auto current = read_pem_certificates(current_ca_text);
            if (current && current->size() == 1 &&
                X509_cmp(current->front().get(), new_cas.front()) != 0) {
                // With an intermediate in the field and a root dropped, the field gets both, the
                // old text first. Dropping the same intermediate again compares equal, skips this
                // and leaves just one.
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
