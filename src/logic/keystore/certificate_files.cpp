#include "logic/keystore/certificate_files.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "logic/common/text.h"
#include "logic/keystore/pem_input.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

struct OpensslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
template <class T>
using OpensslPtr = std::unique_ptr<T, OpensslFree>;

Failure not_a_certificate() {
    clear_openssl_errors();
    return fail(std::string(kNotACertificate));
}

// DER that must be used up exactly by one certificate or one PKCS#7 structure.
ossl::X509Ptr whole_der_certificate(const unsigned char* data, long length) {
    const unsigned char* p = data;
    ossl::X509Ptr cert(d2i_X509(nullptr, &p, length));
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
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        X509* cert = sk_X509_value(certs, i);
        if (X509_up_ref(cert) != 1) return false;
        out.emplace_back(cert);
    }
    return true;
}

// The number of certificates a PKCS#7 signed-data structure in DER holds, read from the headers of
// its encoding without decoding a certificate; nullopt when the bytes are not laid out so (another
// content type, BER with indefinite lengths, damage).
std::optional<std::size_t> signed_data_certificate_count(const unsigned char* p, long length) {
    const unsigned char* const end = p + length;
    long content = 0;
    // Reads the next header, which must have this tag and a definite length; `p` is then at the
    // element's content.
    const auto enter = [&](int tag, int tag_class) {
        int got_tag = 0;
        int got_class = 0;
        const int info =
            ASN1_get_object(&p, &content, &got_tag, &got_class, static_cast<long>(end - p));
        return (info & 0x81) == 0 && got_tag == tag && got_class == tag_class;
    };
    const auto skip = [&](int tag) {
        if (!enter(tag, V_ASN1_UNIVERSAL)) return false;
        p += content;
        return true;
    };
    static constexpr unsigned char kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                    0x0D, 0x01, 0x07, 0x02};
    std::optional<std::size_t> count;
    // ContentInfo { signedData, [0] SignedData { version, digestAlgorithms, contentInfo,
    // certificates [0] IMPLICIT SET OF Certificate OPTIONAL, ... } }
    if (enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL) && enter(V_ASN1_OBJECT, V_ASN1_UNIVERSAL) &&
        content == sizeof kSignedData && std::memcmp(p, kSignedData, sizeof kSignedData) == 0 &&
        (p += content, enter(0, V_ASN1_CONTEXT_SPECIFIC)) &&
        enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL) && skip(V_ASN1_INTEGER) && skip(V_ASN1_SET) &&
        skip(V_ASN1_SEQUENCE)) {
        if (!enter(0, V_ASN1_CONTEXT_SPECIFIC)) {
            count = 0;  // no certificates; not necessarily damage, and decoding it costs little
        } else {
            const unsigned char* const set_end = p + content;
            std::size_t n = 0;
            while (p < set_end) {
                int tag = 0;
                int tag_class = 0;
                const int info =
                    ASN1_get_object(&p, &content, &tag, &tag_class, static_cast<long>(set_end - p));
                if ((info & 0x81) != 0) break;
                p += content;
                ++n;
            }
            if (p == set_end) count = n;
        }
    }
    clear_openssl_errors();
    return count;
}

// A bundle that cannot be counted from its headers is decoded only when it is small: decoding
// takes about 0.1 ms a certificate, and 1 MiB holds thousands of small ones.
constexpr long kUncountedBundleLimit = 64 * 1024;

enum class Appended { Yes, NotCertificates, TooMany };

// One certificate or a PKCS#7 bundle in DER, appended when `out` then holds at most `most`
// certificates; a bundle is counted before any certificate in it is decoded.
Appended append_der(const unsigned char* data, long length, ossl::CertificateList& out,
                    std::size_t most) {
    if (ossl::X509Ptr cert = whole_der_certificate(data, length)) {
        if (out.size() >= most) return Appended::TooMany;
        out.push_back(std::move(cert));
        return Appended::Yes;
    }
    if (const auto count = signed_data_certificate_count(data, length)) {
        if (*count > most - out.size()) return Appended::TooMany;
    } else if (length > kUncountedBundleLimit) {
        return Appended::NotCertificates;
    }
    const ossl::Pkcs7Ptr p7 = whole_der_pkcs7(data, length);
    if (!p7 || !append_pkcs7_certificates(p7.get(), out)) return Appended::NotCertificates;
    return out.size() > most ? Appended::TooMany : Appended::Yes;
}

Failure refusal(Appended outcome) {
    clear_openssl_errors();
    return fail(
        std::string(outcome == Appended::TooMany ? kTooManyCertificates : kNotACertificate));
}

bool is_certificate_label(std::string_view label) {
    return label == "CERTIFICATE" || label == "X509 CERTIFICATE";
}

bool is_bundle_label(std::string_view label) {
    return label == "PKCS7" || label == "PKCS #7 SIGNED DATA" || label == "CMS";
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether both texts hold the same bytes once every blank is taken out.
bool same_apart_from_blanks(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && is_blank(a[i])) ++i;
        while (j < b.size() && is_blank(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

std::string pem_blocks(std::span<X509* const> certs) {
    std::string out;
    for (X509* cert : certs) out += pem_block(cert);
    return out;
}

std::string pem_blocks(const ossl::CertificateList& certs) {
    std::string out;
    for (const ossl::X509Ptr& cert : certs) out += pem_block(cert.get());
    return out;
}

// Every PEM block that holds certificates; blocks of other kinds (keys, requests) are skipped.
Result<CertificateFile> decode_pem(std::string_view text, std::size_t most) {
    ossl::BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return not_a_certificate();
    CertificateFile file;
    for (;;) {
        char* raw_name = nullptr;
        char* raw_header = nullptr;
        unsigned char* raw_data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &raw_name, &raw_header, &raw_data, &length) != 1) break;
        const OpensslPtr<char> name(raw_name);
        const OpensslPtr<char> header(raw_header);
        const OpensslPtr<unsigned char> data(raw_data);
        const std::string_view label(name.get());
        // Some tools label a bundle as a certificate; append_der takes either.
        if (is_certificate_label(label) || is_bundle_label(label)) {
            const Appended outcome = append_der(data.get(), length, file.certificates, most);
            if (outcome != Appended::Yes) return refusal(outcome);
        } else if (label == "TRUSTED CERTIFICATE") {
            if (file.certificates.size() >= most) return refusal(Appended::TooMany);
            const unsigned char* p = data.get();
            X509* cert = d2i_X509_AUX(nullptr, &p, length);
            if (cert == nullptr) return not_a_certificate();
            file.certificates.emplace_back(cert);
        }
    }
    // The reader ends with "no start line" when the text simply has no further block.
    const unsigned long last = ERR_peek_last_error();
    const bool clean_end = last != 0 && ERR_GET_LIB(last) == ERR_LIB_PEM &&
                           ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    clear_openssl_errors();
    if (!clean_end || file.certificates.empty()) return not_a_certificate();
    // Kept only when it is the certificates' own blocks and blanks: a private key beside the
    // certificate must not end up on the screen with it, whatever its form (a block, an indented
    // or mangled block, another program's key format) and however the reader above skipped it.
    if (same_apart_from_blanks(text, pem_blocks(file.certificates))) {
        file.pem_text = std::string(text);
    }
    return file;
}

bool issued_by(X509* subject, X509* issuer) {
    return subject != issuer && X509_check_issued(issuer, subject) == X509_V_OK;
}

bool is_key_file(const std::filesystem::path& path) {
    std::string extension = platform::display_path(path.extension());
    std::ranges::transform(extension, extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return extension == ".key";
}

// The name a note gives a file, as it reads on disk; note() makes it printable.
std::string file_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return platform::display_path(name.empty() ? path : name);
}

void append_text(std::string& out, std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += piece;
}

// Shown in a note: a file name may hold anything but '/' and NUL.
std::string note(std::string_view name, std::string_view reason) {
    return printable(name) + ": " + std::string(reason);
}

struct NameLess {
    bool operator()(const X509_NAME* a, const X509_NAME* b) const {
        return X509_NAME_cmp(a, b) < 0;
    }
};

// Certificates by a name of theirs (subject or issuer), each name's in the order given.
using ByName = std::map<const X509_NAME*, std::vector<std::size_t>, NameLess>;

ByName index_by(std::span<X509* const> certs, X509_NAME* (*name_of)(const X509*)) {
    ByName index;
    for (std::size_t i = 0; i < certs.size(); ++i) index[name_of(certs[i])].push_back(i);
    return index;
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

Result<CertificateFile> decode_certificate_file(std::string_view bytes,
                                                std::size_t max_certificates) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return not_a_certificate();
    }
    if (bytes.find("-----BEGIN ") != std::string_view::npos) {
        auto pem = decode_pem(bytes, max_certificates);
        if (pem || pem.error().message() == kTooManyCertificates) return pem;
    }
    CertificateFile file;
    const Appended outcome =
        append_der(reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<long>(bytes.size()), file.certificates, max_certificates);
    if (outcome != Appended::Yes) return refusal(outcome);
    if (file.certificates.empty()) return not_a_certificate();
    clear_openssl_errors();
    return file;
}

std::string pem_block(X509* cert) {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        clear_openssl_errors();
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(std::max(0L, length)));
}

bool is_ca_certificate(X509* cert) {
    const bool ca = X509_check_ca(cert) != 0;
    clear_openssl_errors();
    return ca;
}

std::vector<X509*> in_issuer_order(std::span<X509* const> cas, X509* leaf) {
    const ByName by_subject = index_by(cas, X509_get_subject_name);
    std::vector<bool> taken(cas.size(), false);
    std::vector<X509*> out;
    // The first certificate not yet taken among those of `name` for which `pick` holds.
    const auto first_of = [&](const ByName& index, const X509_NAME* name, auto pick) {
        const auto found = index.find(name);
        if (found == index.end()) return cas.size();
        const auto at = std::ranges::find_if(
            found->second, [&](std::size_t i) { return !taken[i] && pick(cas[i]); });
        return at == found->second.end() ? cas.size() : *at;
    };
    const auto take = [&](std::size_t i) {
        taken[i] = true;
        out.push_back(cas[i]);
        return cas[i];
    };
    X509* current = leaf;
    if (current == nullptr) {
        // The bottom issued none of the others; those it issued name it as their issuer.
        const ByName by_issuer = index_by(cas, X509_get_issuer_name);
        for (std::size_t i = 0; i < cas.size() && current == nullptr; ++i) {
            const auto issued_by_candidate = [&](X509* other) { return issued_by(other, cas[i]); };
            if (first_of(by_issuer, X509_get_subject_name(cas[i]), issued_by_candidate) ==
                cas.size()) {
                current = take(i);
            }
        }
    }
    while (current != nullptr) {
        const std::size_t issuer =
            first_of(by_subject, X509_get_issuer_name(current),
                     [&](X509* candidate) { return issued_by(current, candidate); });
        current = issuer < cas.size() ? take(issuer) : nullptr;
    }
    for (std::size_t i = 0; i < cas.size(); ++i) {
        if (!taken[i]) out.push_back(cas[i]);
    }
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
    std::uintmax_t bytes_left = kIntakeByteLimit;
    std::size_t certificates_left = kIntakeCertificateLimit;
    if (files.size() > kIntakeFileLimit) {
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
            const bool over_total =
                bytes.error().message() == kLargerThanLimit && bytes_left < kCertificateFileLimit;
            intake.notes.push_back(
                note(file_name(path), over_total ? kTooManyBytes : bytes.error().message()));
            continue;
        }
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
        const std::vector<X509*> ordered_cas =
            in_issuer_order(cas, leaves.size() == 1 ? leaves.front() : nullptr);
        const bool as_is = file->pem_text.has_value() && (leaves.empty() || cas.empty());
        if (!leaves.empty()) append_text(signed_text, as_is ? *file->pem_text : pem_blocks(leaves));
        if (!cas.empty()) append_text(ca_text, as_is ? *file->pem_text : pem_blocks(ordered_cas));
        new_cas.insert(new_cas.end(), ordered_cas.begin(), ordered_cas.end());
        loaded.push_back(std::move(*file));
    }
    if (!signed_text.empty()) intake.signed_certificate_pem = signed_text;
    if (!ca_text.empty()) {
        // One CA certificate after another one completes the pair; anything else starts over.
        if (new_cas.size() == 1) {
            auto current = read_pem_certificates(current_ca_text);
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
