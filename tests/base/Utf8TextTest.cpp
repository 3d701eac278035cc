#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace utf8texttest {

TEST(Utf8Text, APrefixKeepsWholeCodePointsAndCountsCharactersNotBytes) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t keep;
        std::string kept;
        std::size_t length;
    };
    const std::vector<Case> cases{
        {"plain text", "Payroll", 3, "Pay", 7},
        {"shorter than the cut", "Pay", 10, "Pay", 3},
        {"two-byte letters", "\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t", 3},
        {"a three-byte letter at the cut",
         "a\xE2\x82\xAC"
         "b",
         2, "a\xE2\x82\xAC", 3},
        {"a four-byte letter at the cut", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80", 2},
        {"a letter cut short in the text", "ab\xE2\x82", 3, "ab\xE2\x82", 3},
        {"a stray continuation byte",
         "a\x80"
         "b",
         2, "a\x80", 3},
        {"nothing kept", "abc", 0, "", 3},
        {"empty", "", 5, "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Prefix(c.text, c.keep), c.kept) << c.what;
        EXPECT_EQ(utf8Length(c.text), c.length) << c.what;
    }
}

} // namespace utf8texttest
} // namespace pelto
