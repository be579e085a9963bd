#include "logic/keystore/certificate_decoding.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "logic/common/error.h"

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

}  // namespace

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

}  // namespace kavri
