#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::platform {

// The path as shown to the user: the platform's separators (backslashes on Windows), and U+FFFD
// for every part that is not valid Unicode.
std::string display_path(const std::filesystem::path& path);

// The path named by a UTF-8 text typed or shown in the window.
std::filesystem::path path_from_text(std::string_view text);

// The part of a path field's text that names the path: the text trimmed of white space and, on
// Windows, without one pair of double quotes around all of it, as Explorer's "Copy as path" puts
// there (a Windows file name cannot hold a double quote; elsewhere it can, and stays). Quotes with
// nothing inside stay: such a field is not empty, it names no file. A view into the field's text,
// which itself stays exactly as typed.
std::string_view path_field_text(std::string_view field);

// The text a "Browse..." dialog starts from: the field's text as held, blanks included, except
// that on Windows a quoted field gives the text inside the quotes, as in path_field_text.
std::string_view dialog_start_text(std::string_view field);

// The value of an environment variable as a path; a variable counts as set whatever its value,
// so an empty value gives an empty path rather than nothing.
std::optional<std::filesystem::path> env_path(const char* name);

// The operating system's folder for temporary files.
std::filesystem::path temp_directory();

// True when the file system returns metadata for the path (following links), whatever it is.
// Never true for a path holding a NUL character.
bool path_exists(const std::filesystem::path& path);

// True when the path holds a NUL character. No file name can contain one, and the system calls
// would see such a path cut short at it, naming another file; every file operation refuses it.
inline bool has_nul(const std::filesystem::path& path) {
    return path.native().find(std::filesystem::path::value_type{}) !=
           std::filesystem::path::string_type::npos;
}

}  // namespace kavri::platform
