// The nesting check every reader of outside data runs before it builds a tree: exact at the bound,
// blind to brackets inside strings, and a single pass however deep the input goes.

#include "base/Nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace nestingtest {

using namespace pelto;

std::string arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(Nesting, JSONIsMeasuredByItsBracketsOutsideStrings) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> tooDeepAt;
    };
    const Case cases[] = {
        {"arrays at the bound", arrays(maxNesting), std::nullopt},
        {"arrays one past the bound", arrays(maxNesting + 1), maxNesting},
        {"objects one past the bound",
         [] {
             std::string s;
             for (int i = 0; i <= maxNesting; ++i)
                 s += R"({"a":)";
             return s + "1" + std::string(std::size_t(maxNesting + 1), '}');
         }(),
         5 * std::size_t(maxNesting)},
        {"100,000 deep", arrays(100000), maxNesting},
        {"1,000,000 deep", arrays(1000000), maxNesting},
        {"brackets inside a string", "[\"" + std::string(100000, '[') + "\"]", std::nullopt},
        {"an escaped quote does not end the string", R"(["\"[[[[", 1])", std::nullopt},
        {"closing brackets alone", std::string(100000, ']') + "[]", std::nullopt},
        {"siblings at little depth",
         [] {
             std::string s = "[";
             for (int i = 0; i < 10000; ++i)
                 s += "[[1]],";
             return s + "[]]";
         }(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonTooDeepAt(c.text), c.tooDeepAt);
        EXPECT_EQ(jsonNestsWithin(c.text), !c.tooDeepAt);
    }
}

TEST(Nesting, CBORIsWalkedWithoutRecursionAndOnlyWholeItemsPass) {
    const auto item = [](std::initializer_list<int> bytes) {
        std::string out;
        for (const int b : bytes)
            out += static_cast<char>(b);
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int maxDepth;
        bool within;
    };
    const Case cases[] = {
        {"a number", item({0x01}), 0, true},
        {"a map of a two-element array", item({0xA1, 0x61, 'k', 0x82, 0x00, 0x61, 'v'}), 2, true},
        {"the same one level too deep for the bound", item({0xA1, 0x61, 'k', 0x82, 0x00, 0x61, 'v'}), 1,
         false},
        {"an empty array counts as a level", item({0x81, 0x80}), 1, false},
        {"an indefinite array with its break", item({0x9F, 0x01, 0x02, 0xFF}), 1, true},
        {"an indefinite text in chunks", item({0x7F, 0x61, 'a', 0x61, 'b', 0xFF}), 0, true},
        {"a byte string with a two-byte length", item({0x59, 0x00, 0x02, 'a', 'b'}), 0, true},
        {"a tag is a level", item({0xC1, 0x01}), 0, false},
        {"a length past the end", item({0x59, 0x00, 0x09, 'a'}), 0, false},
        {"an array cut short", item({0x83, 0x01}), 1, false},
        {"a break with nothing open", item({0xFF}), 4, false},
        {"reserved additional information", item({0x1C}), 4, false},
        {"bytes after the item", item({0x01, 0x02}), 4, false},
        {"100,000 one-element arrays", std::string(100000, '\x81') + '\x00', maxNesting, false},
        {"1,000,000 one-element arrays", std::string(1000000, '\x81') + '\x00', maxNesting, false},
        {"1,000,000 tags", std::string(1000000, '\xC1') + '\x00', maxNesting, false},
        {"1,000,000 elements side by side",
         [&] {
             std::string s = item({0x9A, 0x00, 0x0F, 0x42, 0x40}); // 1,000,000 elements
             return s + std::string(1000000, '\x80');
         }(),
         2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cborNestsWithin(c.bytes, c.maxDepth), c.within);
    }
}

} // namespace nestingtest
