#include "core/model/UnicodeText.h"

#include <gtest/gtest.h>

namespace pelto::unicode {
namespace unicodetexttest {

TEST(UnicodeText, Trim) {
    struct Case {
        const char* text;
        TrimSet set;
        const char* expected;
    };
    const Case cases[] = {
        {"  a b  ", TrimSet::spaces, "a b"},
        {"\t\u00a0\u3000a\u2009", TrimSet::spaces, "a"},
        {"\na\n", TrimSet::spaces, "\na\n"},
        {" \r\n\u0085\u2028a\u2029\v\f ", TrimSet::spacesAndLineBreaks, "a"},
        {"   ", TrimSet::spaces, ""},
        {"", TrimSet::spacesAndLineBreaks, ""},
        {"\u200ba\u200b", TrimSet::spacesAndLineBreaks, "\u200ba\u200b"}, // zero-width space is not Zs
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim(c.text, c.set), c.expected) << c.text;
}

TEST(UnicodeText, CaseMapping) {
    EXPECT_EQ(lowercased("ÄBC İ"), "äbc i\u0307");
    EXPECT_EQ(lowercasedFirstCharacter("Éva Ü"), "éva Ü");
    EXPECT_EQ(lowercasedFirstCharacter("E\u0301VA"), "e\u0301VA") << "the whole first grapheme";
    EXPECT_EQ(lowercasedFirstCharacter("İK"), "i\u0307K") << "full mapping may lengthen the text";
    EXPECT_EQ(lowercasedFirstCharacter(""), "");
    EXPECT_EQ(lowercasedFirstCharacter("\xff"
                                       "A"),
              "\xff"
              "A")
        << "invalid UTF-8 is left alone";
}

TEST(UnicodeText, ContainsIgnoringCaseAndDiacritics) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool expected;
    };
    const Case cases[] = {
        {"sunset", "Sun", true}, {"Sûn", "sun", true},
        {"SÛN", "sûn", true},    {"Straße", "STRASSE", true},
        {"moon", "sun", false},  {"résumé", "resume", true},
        {"a\nb", "\n", true},    {"ab", "\n", false},
        {"anything", "", true},  {"", "a", false},
        {"Ωmega", "ωM", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsIgnoringCaseAndDiacritics(c.haystack, c.needle), c.expected)
            << c.haystack << " / " << c.needle;
}

TEST(UnicodeText, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEqual("caf\u00e9", "cafe\u0301"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\u00e9"));
    EXPECT_FALSE(canonicallyEqual("\xff", "\xfe"));
    EXPECT_EQ(canonicalForm("cafe\u0301"), "caf\u00e9");
    EXPECT_TRUE(isValidUtf8("é青"));
    EXPECT_FALSE(isValidUtf8("\xc3"));
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80")) << "encoded surrogate";
}

TEST(UnicodeText, Alphanumerics) {
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'青', U'\u0301', U'٣'})
        EXPECT_TRUE(isAlphanumeric(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'-', U'_', U'.', U'%', U' ', U'\u00a0', U'€'})
        EXPECT_FALSE(isAlphanumeric(c)) << static_cast<unsigned>(c);
}

} // namespace unicodetexttest
} // namespace pelto::unicode
