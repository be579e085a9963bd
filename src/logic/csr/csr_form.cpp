/*
 * Summarises, checks and completes the fields of a certificate request form. can_generate is the
 * quick yes or no, while validate_for_generation applies the full rules and returns the message of
 * the first one broken. Both read the subject fields and the file prefix through trimmed, so
 * surrounding white space does not count, but take the password exactly as typed.
 * apply_automatic_prefix is the one form method here that changes a field. The free functions
 * supply the starting folder, the prefix clean-up and the path checks.
 */
#include "logic/csr/csr_form.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "logic/common/text.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

// Matched byte by byte, so an entry outside ASCII would match parts of unrelated characters.
constexpr std::string_view kForbiddenDnChars = "!#$%&()*,./<>?@\\^~";
// NUL too: no file name can hold one, and the system calls would cut the name short there.
constexpr std::string_view kReservedFileNameChars{"*/:<>?\\|\"\0", 10};

bool is_ascii_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_ascii_letter(char c) {
    return is_ascii_upper(c) || (c >= 'a' && c <= 'z');
}

bool is_ascii_alnum(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// Lower case is refused, not converted: "SE" passes and "se" does not.
bool is_valid_country(std::string_view country) {
    return country.size() == 2 && is_ascii_upper(country[0]) && is_ascii_upper(country[1]);
}

bool is_identifier_char(char c) {
    return is_ascii_alnum(c) || c == '-' || c == '.';
}

bool is_windows_separator(char c) {
    return c == '\\' || c == '/';
}

// Accepts letters and numbers of any script, including number characters that are not decimal
// digits, such as U+00BD (one half).
bool is_prefix_alphanumeric(UChar32 c) {
    if (u_isUAlphabetic(c)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void append_code_point(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    // When the code point cannot be encoded, U8_APPEND sets error and nothing is appended.
    U8_APPEND(buf, length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(length));
}

}  // namespace

std::string default_output_dir() {
    std::filesystem::path base;
    // HOME wins over USERPROFILE when both are set; the temporary folder is the last resort.
    if (auto home = platform::env_path("HOME")) {
        base = std::move(*home);
    } else if (auto profile = platform::env_path("USERPROFILE")) {
        base = std::move(*profile);
    } else {
        base = platform::temp_directory();
    }
    const std::filesystem::path documents = base / u8"Documents";
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    // Without a home the base is the shared temporary folder, where another user may have made
    // the Documents folder to collect the key; only one that is the user's alone is offered.
    if (std::filesystem::is_directory(documents, ec) && platform::check_private_folder(documents)) {
        return platform::display_path(documents);
    }
    return platform::display_path(base);
}

std::string CsrForm::subject_summary() const {
    std::string out;
    const auto add = [&out](std::string_view key, std::string_view value) {
        if (!out.empty()) out += ", ";
        out += key;
        out += value;
    };
    if (const auto cn = trimmed(common_name); !cn.empty()) add("CN=", cn);
    if (const auto ou = trimmed(organizational_unit); !ou.empty()) add("OU=", ou);
    add("O=", trimmed(organization));
    add("2.5.4.97=", trimmed(organization_identifier));
    add("C=", trimmed(country));
    return out;
}

// Looks mainly at whether the required fields are filled in. Forbidden characters, the key size,
// the password's length and its confirmation are left to validate_for_generation, which can
// therefore still refuse a form that passes here.
bool CsrForm::can_generate() const {
    return !trimmed(organization).empty() && !trimmed(organization_identifier).empty() &&
           is_valid_country(trimmed(country)) && !platform::path_field_text(output_dir).empty() &&
           !trimmed(file_prefix).empty() && (!encrypt_private_key || !password.empty());
}

// Stops at the first broken rule, so the order of the checks decides which message is returned
// when several fields are wrong.
Result<void> CsrForm::validate_for_generation() const {
    const auto ou = trimmed(organizational_unit);
    if (!ou.empty()) {
        if (auto r = validate_dn_without_forbidden_chars("Organisational Unit (OU)", ou); !r) {
            return r;
        }
    }
    const auto org = trimmed(organization);
    if (org.empty()) return fail("Organisation Name (O) is required.");
    if (auto r = validate_dn_without_forbidden_chars("Organisation Name (O)", org); !r) return r;

    const auto identifier = trimmed(organization_identifier);
    if (identifier.empty()) return fail("Organisation Identifier (OID 2.5.4.97) is required.");
    // Bytes of a non-ASCII character fail the test too, so accented letters are refused.
    for (const char c : identifier) {
        if (!is_identifier_char(c)) {
            return fail("Organisation Identifier may only contain letters, digits, '-' or '.'.");
        }
    }
    if (!is_valid_country(trimmed(country))) {
        return fail("Country (C) must be exactly two uppercase letters, for example SE.");
    }
    if (key_size != 2048 && key_size != 3072 && key_size != 4096) {
        return fail("Key size must be 2048, 3072, or 4096 bits.");
    }
    // With encryption off, the password fields are not looked at, even if they differ.
    if (encrypt_private_key) {
        if (password.empty()) {
            return fail("Private key password is required because encryption is enabled.");
        }
        // Counts characters, not bytes: four two-byte letters fill eight bytes but count as four
        // and are refused.
        if (count_scalar_values(password) < 8) {
            return fail("Password must be at least 8 characters.");
        }
        if (password != confirm_password)
            return fail("Password and Confirm Password do not match.");
    }
    const auto dir = platform::path_field_text(output_dir);
    if (dir.empty()) return fail("Please choose an output folder.");
    if (!is_absolute_output_dir(dir)) return fail("Output folder must be an absolute path.");

    const auto prefix = trimmed(file_prefix);
    if (prefix.empty()) return fail("File name prefix is required.");
    // The set holds both slashes, so a prefix cannot carry a folder part.
    if (prefix.find_first_of(kReservedFileNameChars) != std::string_view::npos) {
        return fail("File name prefix contains characters that are not allowed in file names.");
    }
    return {};
}

// Once prefix_edited is set, the prefix no longer follows the organisation name.
void CsrForm::apply_automatic_prefix() {
    if (!prefix_edited) file_prefix = sanitize_as_prefix(trimmed(organization));
}

Result<void> validate_dn_without_forbidden_chars(std::string_view label, std::string_view value) {
    // The forbidden characters are all ASCII, and UTF-8 never uses ASCII bytes inside a
    // multi-byte character, so a byte scan finds exactly the first forbidden character.
    const auto pos = value.find_first_of(kForbiddenDnChars);
    if (pos == std::string_view::npos) return {};
    std::string message(label);
    message += " contains a forbidden character: ";
    // The byte found is a whole ASCII character, so appending it alone keeps the message valid
    // UTF-8.
    message += value[pos];
    return fail(std::move(message));
}

// Keeps letters and numbers in lower case, turns each run of spaces and dashes into one dash and
// drops everything else. "Data  & Co." becomes "data-co": the first space adds the dash, '&'
// leaves last_was_dash set so the spaces around it add no more, and the full stop vanishes. Text
// with nothing to keep gives an empty string.
std::string sanitize_as_prefix(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string out;
    bool last_was_dash = false;
    std::int64_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) continue;  // an ill-formed sequence is no character worth keeping
        if (is_prefix_alphanumeric(c)) {
            // The simple lowercase mapping equals the first character of the full mapping for
            // every character (U+0130 maps to a plain 'i' in both).
            append_code_point(out, u_tolower(c));
            last_was_dash = false;
        } else if (c == ' ' || c == '-') {
            // A separator before the first kept character is skipped, so the prefix cannot begin
            // with a dash.
            if (out.empty()) {
                last_was_dash = false;
            } else if (!last_was_dash) {
                out += '-';
                last_was_dash = true;
            }
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Judges the text alone, without touching the file system. "C:temp" and "\temp" are refused
// because Windows resolves them against the current folder or drive.
bool is_absolute_windows_path(std::string_view text) {
    if (text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' &&
        is_windows_separator(text[2])) {
        return true;
    }
    if (text.size() < 2 || !is_windows_separator(text[0]) || !is_windows_separator(text[1])) {
        return false;
    }
    const auto rest = text.substr(2);
    // Device and verbatim paths: \\.\name and \\?\name.
    if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == '?') && is_windows_separator(rest[1])) {
        return true;
    }
    // UNC: \\server\share, both parts non-empty.
    std::size_t end = 0;
    while (end < rest.size() && !is_windows_separator(rest[end])) ++end;
    // Either the server name is empty or no separator follows it, as in \\server.
    if (end == 0 || end == rest.size()) return false;
    // For \\server\share, rest is "server\share", end is 6 and share is "share". A second
    // separator right after the server means an empty share name and is refused.
    const auto share = rest.substr(end + 1);
    return !share.empty() && !is_windows_separator(share[0]);
}

// The answer depends on the platform: C:\keys is absolute on Windows, but elsewhere an absolute
// path starts with '/'.
bool is_absolute_output_dir(std::string_view text) {
#ifdef _WIN32
    return is_absolute_windows_path(text);
#else
    return platform::path_from_text(text).is_absolute();
#endif
}

}  // namespace kavri
