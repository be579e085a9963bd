#pragma once

#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kavri {

struct KavriCsrApp;

// The files written by the last successful generation.
struct GenerationResult {
    std::filesystem::path key_path;
    std::filesystem::path csr_path;
    std::string subject;
};

// The "Generate Key and CSR" action: validates the form, writes <prefix>.key and <prefix>.csr,
// remembers the key and sets the page's status and result.
void generate_key_and_csr(KavriCsrApp& app);

// Appends one RDN with a UTF8String value.
Result<void> append_utf8_entry(X509_NAME* name, std::string_view field, std::string_view value);

// As append_utf8_entry, but does nothing for an empty value.
Result<void> append_if_present_utf8(X509_NAME* name, std::string_view field,
                                    std::string_view value);

}  // namespace kavri
