#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "logic/common/error.h"

namespace kavri::platform::win {

// UTF-16 as Windows stores it to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);

// UTF-8 to UTF-16; every invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view utf8);

// A Windows error code as an std::error_code. The codes that callers test for portably
// (file exists, not found, access denied, disk full...) become their std::errc equivalents.
std::error_code error_code_from_win32(unsigned long code);

// Error::from_os for the thread's last Windows error.
Error last_os_error();

}  // namespace kavri::platform::win
