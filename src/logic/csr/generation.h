#pragma once

#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "logic/common/result.h"
#include "logic/csr/csr_form.h"
#include "logic/csr/key_generation.h"

namespace kavri {

// The files written by the last successful generation.
struct GenerationResult {
    std::filesystem::path key_path;
    std::filesystem::path csr_path;
    std::string subject;
    // The request exactly as written to csr_path (public data, unlike the key).
    std::string request_pem;
};

// Everything from validation to the written request file: validates the form, then writes
// <prefix>.key and <prefix>.csr into the output folder. The key, name and request objects live
// only inside this call. `race` sets how the key is searched for (see KeygenRace).
Result<GenerationResult> write_key_and_request(const CsrForm& form, const KeygenRace& race = {});

// Appends one RDN with a UTF8String value.
Result<void> append_utf8_entry(X509_NAME* name, std::string_view field, std::string_view value);

// As append_utf8_entry, but does nothing for an empty value.
Result<void> append_if_present_utf8(X509_NAME* name, std::string_view field,
                                    std::string_view value);

}  // namespace kavri
