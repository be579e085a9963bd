/*
 * Checks the text helpers on raw UTF-8 bytes: trimming, counting, validation, repair of ill-formed
 * input and making text fit to show on one line. The expected values separate helpers that keep
 * invalid bytes, as trimmed does, from those that put U+FFFD in their place, as utf8_lossy and
 * printable do.
 */
#include <gtest/gtest.h>

#include <string>

#include "logic/common/text.h"

namespace kavri {
namespace {

TEST(Trimmed, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string input, expected;
    };
    // Literals are split where the next letter is a hex digit, because "\xA0ACME" would be read as
    // one long escape.
    const Case cases[] = {
        {"", ""},
        {"  \t\r\n", ""},
        {"\xC2\xA0"
         "ACME AB"
         "\xE3\x80\x80",
         "ACME AB"},                               // no-break space, ideographic
        {"\xE2\x80\xA8 a b \xE2\x80\x89", "a b"},  // line separator, thin space
        {"\xE2\x80\x8B"
         "a",
         "\xE2\x80\x8B"
         "a"},               // zero width space is not White_Space
        {" \xFF ", "\xFF"},  // invalid bytes stop trimming
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trimmed(c.input), c.expected);
    }
}

TEST(Utf8, CountsScalarValuesAndReplacesIllFormedSequences) {
    EXPECT_EQ(count_scalar_values("abcdefg"), 7u);
    // Three letters of two bytes and an emoji of four: 10 bytes, but 4 scalar values.
    EXPECT_EQ(count_scalar_values("\xC3\xA5\xC3\xA4\xC3\xB6\xF0\x9F\x94\x91"), 4u);
    EXPECT_TRUE(is_valid_utf8("F\xC3\xB6retag"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_lossy("ok"), "ok");
}

// What could break a shown line or reorder and hide what follows becomes U+FFFD; letters, marks,
// joiners and other spaces stay.
TEST(Printable, ReplacesWhatBreaksOrTurnsTheLine) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Each replaced character becomes one U+FFFD whatever its length in bytes. Left alone, the
    // override would show invoice, then gpj.exe backwards, as invoiceexe.jpg. The joiner U+200D
    // must stay or the emoji would fall apart into two.
    const Case cases[] = {
        {"line feed, carriage return, tab", "a\nb\rc\td", "a" + r + "b" + r + "c" + r + "d"},
        {"DEL and C1 next line (U+0085)",
         "a\x7F"
         "b\xC2\x85",
         "a" + r + "b" + r},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a" + r + "b" + r},
        {"right-to-left override (U+202E)", "invoice\xE2\x80\xAEgpj.exe",
         "invoice" + r + "gpj.exe"},
        {"isolates and marks (U+2067, U+200F, U+061C)", "\xE2\x81\xA7x\xE2\x80\x8Fy\xD8\x9C",
         r + "x" + r + "y" + r},
        {"ill-formed UTF-8", "a\xFF", "a" + r},
        {"letters, a no-break space and an emoji with a joiner",
         "\xC3\x85sa\xC2\xA0\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xAC",
         "\xC3\x85sa\xC2\xA0\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.text), c.expected);
    }
}

}  // namespace
}  // namespace kavri
