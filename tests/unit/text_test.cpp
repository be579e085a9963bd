#include <gtest/gtest.h>

#include "common/text.h"

namespace kavri {
namespace {

TEST(Trimmed, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string input, expected;
    };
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

}  // namespace
}  // namespace kavri
