#pragma once

#include <openssl/x509.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// One line about one pasted certificate; `warning` lines are shown in red.
struct CertificateLine {
    std::string text;
    bool warning = false;
};

// A certificate's name for people: its common name, or the whole name when it has none.
std::string certificate_name(const X509_NAME* name);

// "YYYY-MM-DD" of a certificate time, or "unknown date".
std::string certificate_date(const ASN1_TIME* time);

// "<subject> · issued by <issuer> · valid until YYYY-MM-DD", with " · expired" or " · not valid
// before YYYY-MM-DD" added (and `warning` set) when `now` lies outside the validity period.
CertificateLine describe_certificate(X509* cert, std::time_t now);

// One line per certificate of a field's text; none when the text does not read as PEM
// certificates (creating the keystore reports that).
std::vector<CertificateLine> certificate_lines(std::string_view pem_text, std::time_t now);

// When the fields hold one signed certificate and two CA certificates that do not form a chain
// (signed certificate issued by one CA certificate, that one by the other, which is
// self-issued): "These certificates do not form a chain: " and the broken link. Nothing
// otherwise.
std::optional<std::string> chain_problem(std::string_view signed_text, std::string_view ca_text);

// The lines of both certificate fields with the texts they were made from. Reading a certificate
// takes about 0.2 ms with OpenSSL 3.0, too long to repeat in every frame of an idle page.
struct CertificateSummary {
    std::string signed_text;
    std::string ca_text;
    std::time_t minute = -1;  // validity is judged to the minute
    std::vector<CertificateLine> signed_lines;
    std::vector<CertificateLine> ca_lines;
    std::optional<std::string> chain_problem;
};

// Brings the summary up to date: reads the certificates again only of a text that changed, and
// all of them when the minute of `now` did.
void update_certificate_summary(CertificateSummary& summary, std::string_view signed_text,
                                std::string_view ca_text, std::time_t now);

}  // namespace kavri
