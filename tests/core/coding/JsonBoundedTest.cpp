// The parser for text from peers: nesting is refused past its bound, before any deeper value is built.

#include "core/coding/CodingError.h"
#include "core/coding/Json.h"

#include <gtest/gtest.h>

namespace jsonboundedtest {

using namespace pelto;

std::string nestedArrays(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

TEST(JsonBounded, TheBoundedParserRefusesOnlyPastItsDepth) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"arrays at the bound", nestedArrays(maxNesting), true},
        {"arrays one past the bound", nestedArrays(maxNesting + 1), false},
        {"objects one past the bound",
         [] {
             std::string s;
             for (int i = 0; i <= maxNesting; ++i)
                 s += R"({"a":)";
             return s + "1" + std::string(std::size_t(maxNesting + 1), '}');
         }(),
         false},
        {"far past the bound", nestedArrays(200000), false},
        {"many siblings at little depth",
         "[" +
             [] {
                 std::string s = "[]";
                 for (int i = 0; i < 10000; ++i)
                     s += ",[[1]]";
                 return s;
             }() +
             "]",
         true},
        {"not JSON", "[[1]", false},
        {"trailing text", "[] x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJsonBounded(c.text).has_value(), c.parses);
    }
}

// The tree parser refuses what nests past the bound with the place it goes deeper, before any tree.
TEST(JsonBounded, TheTreeParserNamesWhereTheTextGoesTooDeep) {
    for (const int depth : {maxNesting + 1, 100000, 1000000}) {
        SCOPED_TRACE(depth);
        const std::string text = "{\"a\":\n" + nestedArrays(depth) + "}";
        try {
            (void)parseJson(text);
            ADD_FAILURE() << "parsed";
        } catch (const JSONParseError& e) {
            EXPECT_EQ(e.fault(), JSONParseError::Fault::tooDeep);
            EXPECT_EQ(e.line(), 2u);
            EXPECT_EQ(e.column(), std::size_t(maxNesting));
            EXPECT_STREQ(e.what(), "The given data was not valid JSON. It nests more than 512 levels deep at "
                                   "line 2, column 512.");
        }
    }
    EXPECT_NO_THROW((void)parseJson(nestedArrays(maxNesting)));
}

} // namespace jsonboundedtest
