/*
 * Turns pasted PEM text into display lines, one per certificate, and checks whether one signed
 * certificate and two CA certificates link up to a self-issued top. update_certificate_summary
 * compares its input with the texts and the minute kept in the summary, and only on a difference
 * calls certificate_lines and chain_problem. Those two parse the text again on their own, so no
 * certificate object outlives a call; only strings and flags are kept. The OpenSSL error queue is
 * shared state, so failed lookups and comparisons are cleared from it before results go back.
 */
#include "logic/keystore/certificate_summary.h"

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "logic/common/error.h"
#include "logic/common/ossl.h"
#include "logic/common/text.h"
#include "logic/keystore/certificate_chain.h"
#include "logic/keystore/pem_input.h"

namespace kavri {
namespace {

constexpr std::string_view kSeparator = " \xC2\xB7 ";  // a middle dot between blanks

// OPENSSL_free is a macro, so it cannot be named as a deleter itself and needs this wrapper.
struct OpensslFree {
    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

// The search resumes after the index passed in, and -1 starts it at the first entry. With common
// names at entries 1 and 3, `next` becomes 1, then 3, then negative, which leaves `index` at 3.
std::string common_name(const X509_NAME* name) {
    int index = -1;
    for (int next = -1; (next = X509_NAME_get_index_by_NID(name, NID_commonName, next)) >= 0;) {
        index = next;  // the last one is the most specific
    }
    if (index < 0) return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return {};
    // OpenSSL allocated the buffer, so it is freed here on return, after printable has built its
    // own string.
    const std::unique_ptr<unsigned char, OpensslFree> owned(utf8);
    return printable(
        std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
}

std::string whole_name(const X509_NAME* name) {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    // One line, "C = SE, O = ...", with UTF-8 left as it is.
    if (!bio ||
        X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return {};
    }
    // `data` will point into the BIO's own memory, which has no terminating NUL and goes away with
    // `bio`; hence the explicit length.
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0) return {};
    return printable(std::string_view(data, static_cast<std::size_t>(length)));
}

bool self_issued(X509* cert) {
    // Only the two names are compared; 0 means equal, and any other result counts as not
    // self-issued.
    return X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)) == 0;
}

// A link of the chain: named as the issuer and signed with its key.
bool issued_and_signed_by(X509* subject, X509* issuer) {
    return issued_by(subject, issuer) && signed_by(subject, issuer);
}

std::string name_of(X509* cert) {
    return certificate_name(X509_get_subject_name(cert));
}

// The broken link of one reading of the CA pair: `middle` issued the signed certificate.
std::string broken_link(X509* middle, X509* top) {
    // The link is tested before the root, so one sentence names the first break found. An empty
    // string means this reading holds.
    if (!issued_and_signed_by(middle, top))
        return name_of(middle) + " was not issued by " + name_of(top) + ".";
    if (!self_issued(top)) return name_of(top) + " is not self-issued, so it is not a root CA.";
    return {};
}

}  // namespace

std::string certificate_name(const X509_NAME* name) {
    std::string text = common_name(name);
    if (text.empty()) text = whole_name(name);
    clear_openssl_errors();
    return text.empty() ? std::string("(no name)") : text;
}

std::string certificate_date(const ASN1_TIME* time) {
    std::tm tm{};
    // The null test must come first: ASN1_TIME_to_tm takes a null time to mean the current time
    // and would return today's date.
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
        clear_openssl_errors();
        return "unknown date";
    }
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 131, 2 and 9 print as 2031-03-09.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text;
}

CertificateLine describe_certificate(X509* cert, std::time_t now) {
    // Both times belong to the certificate and must not be freed here.
    const ASN1_TIME* not_before = X509_get0_notBefore(cert);
    const ASN1_TIME* not_after = X509_get0_notAfter(cert);
    CertificateLine line;
    line.text = name_of(cert);
    line.text += kSeparator;
    line.text += "issued by " + certificate_name(X509_get_issuer_name(cert));
    line.text += kSeparator;
    line.text += "valid until " + certificate_date(not_after);
    // X509_cmp_time: -1 when the certificate's time lies before `now`, 1 after, 0 unreadable.
    if (X509_cmp_time(not_after, &now) < 0) {
        // A time equal to `now` also compares as -1, so a certificate counts as expired from the
        // very second of its end time.
        line.text += kSeparator;
        line.text += "expired";
        line.warning = true;
    } else if (X509_cmp_time(not_before, &now) > 0) {
        line.text += kSeparator;
        line.text += "not valid before " + certificate_date(not_before);
        line.warning = true;
    }
    clear_openssl_errors();
    return line;
}

std::vector<CertificateLine> certificate_lines(std::string_view pem_text, std::time_t now) {
    std::vector<CertificateLine> lines;
    auto certs = read_pem_certificates(pem_text);
    // One block that cannot be decoded fails the whole read, so the certificates before it get no
    // line either.
    if (!certs) return lines;
    for (const ossl::X509Ptr& cert : *certs) lines.push_back(describe_certificate(cert.get(), now));
    return lines;
}

std::optional<std::string> chain_problem(std::string_view signed_text, std::string_view ca_text) {
    auto leaves = read_pem_certificates(signed_text);
    auto cas = read_pem_certificates(ca_text);
    // Any other count means the fields are not ready for this check, which is reported as no
    // problem.
    if (!leaves || !cas || leaves->size() != 1 || cas->size() != 2) return std::nullopt;
    X509* leaf = leaves->front().get();
    X509* first = (*cas)[0].get();
    X509* second = (*cas)[1].get();

    std::string problem;
    bool leaf_issued = false;
    // The CA certificates may be pasted in either order, so both are tried. If the root comes
    // first, the first round has the root as `middle`, fails the leaf test and is skipped; the
    // second round finds the chain.
    for (const auto& [middle, top] : {std::pair{first, second}, std::pair{second, first}}) {
        if (!issued_and_signed_by(leaf, middle)) continue;
        const std::string link = broken_link(middle, top);
        if (link.empty()) {
            clear_openssl_errors();
            return std::nullopt;
        }
        // The leaf can fit both readings, for example when one CA is pasted twice; the first
        // reading's problem is then the one shown.
        if (!leaf_issued) problem = link;
        leaf_issued = true;
    }
    if (!leaf_issued) {
        problem = "the signed certificate was not issued by either CA certificate (its issuer is " +
                  certificate_name(X509_get_issuer_name(leaf)) + ").";
    }
    clear_openssl_errors();
    return "These certificates do not form a chain: " + problem;
}

void update_certificate_summary(CertificateSummary& summary, std::string_view signed_text,
                                std::string_view ca_text, std::time_t now) {
    const std::time_t minute = now / 60;
    // The summary starts with minute -1, so the first call with a present-day time fills it even
    // if both texts are empty. Times 120 and 179 both give minute 2, and 180 gives 3, which renews
    // everything.
    const bool new_minute = minute != summary.minute;
    const bool new_signed = new_minute || signed_text != summary.signed_text;
    const bool new_ca = new_minute || ca_text != summary.ca_text;
    if (new_signed) {
        summary.signed_text = signed_text;
        summary.signed_lines = certificate_lines(signed_text, now);
    }
    if (new_ca) {
        summary.ca_text = ca_text;
        summary.ca_lines = certificate_lines(ca_text, now);
    }
    // The chain depends on both fields, so a change in either one requires a new check.
    if (new_signed || new_ca) summary.chain_problem = chain_problem(signed_text, ca_text);
    summary.minute = minute;
}

}  // namespace kavri
