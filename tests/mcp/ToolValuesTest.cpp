// The lenient readers of agents' arguments and the values tools write back.

#include "mcp/ToolValues.h"
#include "mcp/MCPToolbox.h"

#include <gtest/gtest.h>

#include <limits>

namespace toolvaluestest {

using namespace pelto;

TEST(ToolValues, NumbersAreFiniteAndIntegersSaturate) {
    struct Case {
        Json value;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    };
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    const Case cases[] = {
        {2.9, 2.9, 2},
        {-2.9, -2.9, -2},
        {" 12.5\t", 12.5, 12},
        {"12px", std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-infinity", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {1e300, 1e300, top},
        {-1e300, -1e300, bottom},
        {9.3e18, 9.3e18, top},
        {"0x10", 16, 16},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const Args args(Json{{"v", c.value}});
        EXPECT_EQ(args.number("v"), c.number);
        EXPECT_EQ(args.integer("v"), c.integer);
    }
}

TEST(ToolValues, BooleansStringsAndColours) {
    EXPECT_EQ(JSONValue::boolean("Yes"), true);
    EXPECT_EQ(JSONValue::boolean(" yes"), std::nullopt);
    EXPECT_EQ(JSONValue::boolean(2), true);
    EXPECT_EQ(JSONValue::boolean("2"), std::nullopt);
    EXPECT_EQ(JSONValue::string(7), "7");
    EXPECT_EQ(JSONValue::string(2.5), "2.5");
    EXPECT_EQ(JSONValue::string(false), std::nullopt);
    struct Case {
        Json value;
        std::optional<std::string> hex;
    };
    for (const Case& c : std::vector<Case>{{"RED", "#FF0000"},
                                           {"#abc", "#AABBCC"},
                                           {"Transparent", "#00000000"},
                                           {Json{{"r", 255}, {"g", 128}, {"b", 0}}, "#FF8000"},
                                           {Json{{"r", 1}, {"g", 0.5}, {"b", 0}, {"a", 0.5}}, "#FF800080"},
                                           {"rgb(10, 20)", std::nullopt},
                                           {"rgba(255, 128, 0, 50%)", "#FF800080"},
                                           {"rgb(255 0 0 / 0.25)", "#FF000040"},
                                           {"rgb(1, 2, 3, 1)", "#010203"},
                                           {"nonsense", std::nullopt},
                                           {Json{{"r", "inf"}, {"g", 0}, {"b", 0}}, std::nullopt}}) {
        SCOPED_TRACE(c.value.dump());
        const auto color = JSONValue::color(c.value);
        EXPECT_EQ(color ? std::optional<std::string>(hexString(*color)) : std::nullopt, c.hex);
    }
    EXPECT_EQ(hexString(RGBA{1, 0, 0, 0.9995}), "#FF0000");
    EXPECT_EQ(hexString(RGBA{1, 0, 0, 0.998}), "#FF0000FE");
}

TEST(ToolValues, LayerIdsInEveryForm) {
    const Args args(Json{{"none", nullptr},
                         {"one", "12"},
                         {"mixed", Json::array({"1:5", 7})},
                         {"spaced", " 42 "},
                         {"colon", "1::5"},
                         {"negative", "-3"},
                         {"word", "frame"},
                         {"empty", ""},
                         {"numberNegative", -4},
                         {"huge", 1e30}});
    EXPECT_EQ(args.nodeID("none"), std::nullopt);
    EXPECT_TRUE(args.nodeIDs("none").empty());
    EXPECT_EQ(args.nodeIDs("one"), std::vector<NodeID>{NodeID(12)});
    EXPECT_EQ(args.nodeIDs("mixed"), (std::vector<NodeID>{NodeID(4294967301ull), NodeID(7)}));
    EXPECT_EQ(args.nodeID("spaced"), NodeID(42));
    EXPECT_EQ(args.nodeID("colon"), NodeID(1, 5));
    for (const char* key : {"negative", "word", "empty", "numberNegative", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW((void)args.nodeID(key), ToolError);
    }
    try {
        (void)Args(Json{{"parentId", "frame"}}).nodeID("parentId");
        FAIL();
    } catch (const ToolError& e) {
        EXPECT_STREQ(e.what(), "parentId: not a node id: frame");
    }
}

TEST(ToolValues, AgentNamesAndLookedAtLayers) {
    struct Case {
        std::string client, mention, display;
    };
    for (const Case& c : std::vector<Case>{{"Claude Code", "claude", "Claude"},
                                           {"MCP client", "mcp", "Agent"},
                                           {"zed-editor", "zed", "Zed"},
                                           {"copilot-x", "copilot", "GitHub Copilot"},
                                           {"!!", "agent", "Agent"}}) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(MCPToolbox::mentionName(c.client), c.mention);
        EXPECT_EQ(MCPToolbox::displayName(c.mention), c.display);
    }
    const Args args(Json{{"updates", Json::array({{{"id", "7"}}, {{"id", "8"}}})},
                         {"ids", Json::array({"9"})},
                         {"parentId", "10"},
                         {"_private", {{"id", "11"}}}});
    std::vector<NodeID> looked = MCPToolbox::lookedAt(args);
    std::sort(looked.begin(), looked.end(), [](NodeID a, NodeID b) { return a.raw < b.raw; });
    EXPECT_EQ(looked, (std::vector<NodeID>{NodeID(7), NodeID(8), NodeID(9), NodeID(10)}));
}

} // namespace toolvaluestest
