#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logic/common/result.h"

namespace kavri {

// The folder offered for new key files: Documents under the home folder when it exists, else the
// home folder itself. Probes the file system.
std::string default_output_dir();

// The certificate request form, edited in place by the request page.
struct CsrForm {
    std::string common_name;
    std::string organizational_unit;
    std::string organization;
    std::string organization_identifier;
    std::string country = "SE";
    std::uint32_t key_size = 4096;
    bool encrypt_private_key = true;
    std::string password;
    std::string confirm_password;
    std::string output_dir = default_output_dir();
    std::string file_prefix;
    bool prefix_edited = false;

    // The readable subject line, e.g. "O=ACME AB, 2.5.4.97=559123-4567, C=SE".
    std::string subject_summary() const;
    // Whether the generate button is enabled in this frame (quick checks only).
    bool can_generate() const;
    // The ordered validation rules; the first failing rule's message.
    Result<void> validate_for_generation() const;
    // While the prefix was not edited by hand, it follows the organisation name.
    void apply_automatic_prefix();
};

Result<void> validate_dn_without_forbidden_chars(std::string_view label, std::string_view value);

// A file-name prefix derived from an organisation name, e.g. "ACME AB" -> "acme-ab".
std::string sanitize_as_prefix(std::string_view text);

// Absolute by Windows rules: a drive letter and separator, or a UNC or device path.
bool is_absolute_windows_path(std::string_view text);

// Absolute by the rules of the platform the program runs on.
bool is_absolute_output_dir(std::string_view text);

}  // namespace kavri
