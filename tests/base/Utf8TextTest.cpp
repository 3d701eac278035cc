#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <optional>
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

// Text that is checked letter by letter is read strictly: any byte out of place makes it no text at
// all, so the check never passes over bytes that another reader would take for a letter.
TEST(Utf8Text, CodePointsAreReadOnlyFromWellFormedText) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::u32string> read;
    };
    const std::vector<Case> cases{
        {"plain text", "bob", U"bob"},
        {"empty", "", U""},
        {"letters of two, three and four bytes", "\xC3\xB6\xE2\x82\xAC\xF0\x9D\x96\xBB",
         U"\u00F6\u20AC\U0001D5BB"},
        {"a stray continuation byte", "a\x80", std::nullopt},
        {"a letter cut short", "ab\xE2\x82", std::nullopt},
        {"a lead byte without its continuation",
         "\xC3"
         "b",
         std::nullopt},
        {"an overlong @", "\xC1\x80", std::nullopt},
        {"an overlong three-byte slash", "\xE0\x80\xAF", std::nullopt},
        {"a surrogate", "\xED\xA0\x80", std::nullopt},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"a byte that leads nothing", "\xFF", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8CodePoints(c.text), c.read) << c.what;
}

TEST(Utf8Text, APersonsNameJoinsItsPartsEachCut) {
    const std::string longGiven(kReadTextCodePoints + 10, 'g');
    const std::string longFamily(kReadTextCodePoints + 10, 'f');
    struct Case {
        const char* what;
        std::string given, family, name;
    };
    const std::vector<Case> cases{
        {"both", "Ada", "Lovelace", "Ada Lovelace"},
        {"a given name alone", "Ada", "", "Ada"},
        {"a family name alone", "", "Lovelace", "Lovelace"},
        {"neither", "", "", ""},
        {"each part cut", longGiven, longFamily,
         std::string(kReadTextCodePoints, 'g') + " " + std::string(kReadTextCodePoints, 'f')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(personName(c.given, c.family), c.name) << c.what;
}

} // namespace utf8texttest
} // namespace pelto
