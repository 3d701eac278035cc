// The parser for text from peers: nesting is refused past its bound, before any deeper value is built.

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
        {"arrays at the bound", nestedArrays(maxPeerJsonDepth), true},
        {"arrays one past the bound", nestedArrays(maxPeerJsonDepth + 1), false},
        {"objects one past the bound",
         [] {
             std::string s;
             for (int i = 0; i <= maxPeerJsonDepth; ++i)
                 s += R"({"a":)";
             return s + "1" + std::string(std::size_t(maxPeerJsonDepth + 1), '}');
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

} // namespace jsonboundedtest
