/*
 * Walks UTF-8 with ICU's U8_NEXT, which moves the index past one character or one ill-formed
 * sequence and makes c negative for the latter. The index moves on every call, so the forward
 * loops end on malformed input too.
 */
#include "logic/common/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kavri {
// Returns a view into `text`, so the caller's bytes must outlive it. Text of white space alone
// brings begin up to length, the second loop does not run and the view is empty.
std::string_view trimmed(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t begin = 0;
    while (begin < length) {
        std::int64_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int64_t end = length;
    while (end > begin) {
        // Step back to the lead byte of the last character, then decode it forwards.
        std::int64_t start = end - 1;
        // Three steps are enough because a UTF-8 character has at most four bytes. For a final
        // U+00A0 (C2 A0), start moves from A0 to C2, the pair decodes as white space and end drops
        // by two.
        for (int steps = 0; start > begin && steps < 3 && (s[start] & 0xC0) == 0x80; ++steps) {
            --start;
        }
        std::int64_t next = start;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        // The next != end test catches stray trailing bytes: for 20 80, start steps back to 20,
        // which decodes as a space but ends one byte early, so trimming stops there.
        if (c < 0 || next != end || !u_isUWhiteSpace(c)) break;
        end = start;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::size_t count_scalar_values(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    std::size_t count = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        ++count;
    }
    return count;
}

namespace {

// Tab and line feed are control characters as well, so they are replaced too.
bool hides_or_breaks_text(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
           u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) != 0;
}

// The text with U+FFFD for every ill-formed sequence (maximal subpart) and for every character
// for which `replace` holds.
template <class Replace>
std::string with_replacements(std::string_view bytes, Replace replace) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || replace(c)) {
            // U+FFFD takes three bytes and may stand for a single one, so the result can outgrow
            // the reserved size.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    return with_replacements(bytes, [](UChar32) { return false; });
}

std::string printable(std::string_view text) {
    return with_replacements(text, hides_or_breaks_text);
}

}  // namespace kavri
