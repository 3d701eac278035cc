#include "render/export/XMLEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace pelto {
namespace xmlescapetest {

using namespace std::string_literals;

TEST(XMLEscape, AttributeValuesKeepOnlyWhatXMLAllowsAndEscapeTheRest) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text", "Frame 1", "Frame 1"},
        {"markup characters", "A & \"B\" <c>", "A &amp; &quot;B&quot; &lt;c&gt;"},
        {"an entity stays literal text", "&amp;", "&amp;amp;"},
        {"the apostrophe needs no escape inside double quotes", "it's", "it's"},
        {"tab, line feed and return survive attribute normalisation", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"other C0 controls are dropped", "bell\x07 esc\x1b unit\x1f", "bell esc unit"},
        {"NUL is dropped", "a\0b"s, "ab"},
        {"DEL and C1 controls are allowed characters", "\x7f\xc2\x85", "\x7f\xc2\x85"},
        {"U+FFFE and U+FFFF are dropped",
         "a\xef\xbf\xbe"
         "b\xef\xbf\xbf"
         "c",
         "abc"},
        {"U+FFFD is kept", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"a lone high surrogate in UTF-8 form is dropped", "x\xed\xa0\x80y", "xy"},
        {"a lone low surrogate in UTF-8 form is dropped", "x\xed\xbf\xbfy", "xy"},
        {"bytes that never start a character are dropped", "\xff\xfe\x80z", "z"},
        {"an overlong form is dropped", "\xc0\xaf\xe0\x80\xaf/", "/"},
        {"a sequence cut short loses only its own bytes", "\xe2\x82x", "x"},
        {"a sequence cut off at the end", "end\xf0\x9f\x98", "end"},
        {"code points past U+10FFFF are dropped", "\xf4\x90\x80\x80ok", "ok"},
        {"letters, symbols and emoji are kept", "Café € 😀 日本", "Café € 😀 日本"},
        {"an empty name", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLEscape::attribute(c.input), c.expected) << c.name;
}

TEST(XMLEscape, AppendingKeepsWhatWasWritten) {
    std::string out = "<g id=\"";
    XMLEscape::appendAttribute(out, "a<b");
    EXPECT_EQ(out, "<g id=\"a&lt;b");
}

} // namespace xmlescapetest
} // namespace pelto
