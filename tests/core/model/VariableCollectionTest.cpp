#include "core/model/VariableCollection.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace variablecollectiontest {

using testing::decodeFailure;
using testing::keysOf;

bool isModeID(const std::string& id) {
    if (id.size() != 10 || id.rfind("M:", 0) != 0)
        return false;
    return id.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

TEST(VariableCollection, NewCollectionHasOneFreshModeThatIsItsDefault) {
    const VariableCollection c("C:1", "Theme");
    ASSERT_EQ(c.modes.size(), 1u);
    EXPECT_EQ(c.modes[0].name, "Mode 1");
    EXPECT_TRUE(isModeID(c.modes[0].id)) << c.modes[0].id;
    EXPECT_EQ(c.defaultMode, c.modes[0].id);
    EXPECT_TRUE(c.variableIDs.empty());
    EXPECT_FALSE(c.hiddenFromPublishing);
    EXPECT_NE(VariableCollection("C:1", "Theme").defaultMode, c.defaultMode)
        << "each collection draws its own";
}

TEST(VariableCollection, WritesAllSixKeys) {
    const VariableCollection c("C:1", "Theme");
    const Json tree = encodeJson(c);
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"id", "name", "modes", "defaultMode", "variableIDs",
                                                   "hiddenFromPublishing"}));
    EXPECT_EQ(tree["variableIDs"], Json::array());
    EXPECT_EQ(tree["modes"], Json::array({Json{{"id", c.defaultMode}, {"name", "Mode 1"}}}));
    VariableCollection full = c;
    full.modes.push_back({"M:dark0000", "Dark"});
    full.variableIDs = {"V:2", "V:1"};
    full.hiddenFromPublishing = true;
    EXPECT_EQ(decodeJson<VariableCollection>(parseJson(writeJson(encodeJson(full)))), full);
}

TEST(VariableCollection, EmptyObjectReadsAsANewCollection) {
    const VariableCollection c = decodeJson<VariableCollection>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.name, "");
    ASSERT_EQ(c.modes.size(), 1u);
    EXPECT_EQ(c.modes[0].name, "Mode 1");
    EXPECT_TRUE(isModeID(c.modes[0].id));
    EXPECT_EQ(c.defaultMode, c.modes[0].id);
    EXPECT_TRUE(c.variableIDs.empty());
    EXPECT_NE(VariableCollection::schemaDefault().defaultMode,
              VariableCollection::schemaDefault().defaultMode)
        << "the default is made afresh each time it is asked for";
}

TEST(VariableCollection, OneDecodeRunGivesEveryCollectionLackingModesTheSameMode) {
    const Json list = parseJson(R"([{"id":"C:1"},{"id":"C:2","name":"x"}])");
    const auto first = decodeJson<std::vector<VariableCollection>>(list, DecodeMode::tolerant);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].modes, first[1].modes);
    EXPECT_EQ(first[0].defaultMode, first[1].defaultMode);
    const auto second = decodeJson<std::vector<VariableCollection>>(list, DecodeMode::tolerant);
    EXPECT_NE(first[0].defaultMode, second[0].defaultMode) << "another run makes another default";
}

TEST(VariableCollection, DecodingFailures) {
    const Json complete =
        parseJson(R"({"id":"C:1","name":"n","modes":[{"id":"M:1","name":"Light"}],"defaultMode":"M:1",
                      "variableIDs":["V:1"],"hiddenFromPublishing":false})");
    EXPECT_EQ(decodeJson<VariableCollection>(complete).modes[0].name, "Light");
    const struct {
        const char* key;
        Json value; // null: the key is removed
        const char* strict;
    } cases[] = {
        {"modes", nullptr, "No value for \"modes\" and no default."},
        {"defaultMode", nullptr, "No value for \"defaultMode\" and no default."},
        {"variableIDs", nullptr, "No value for \"variableIDs\" and no default."},
        {"hiddenFromPublishing", nullptr, "No value for \"hiddenFromPublishing\" and no default."},
        {"modes", parseJson(R"([{"id":"M:1"}])"), "No value for \"name\" and no default."},
        {"modes", Json::object(), "Expected Array<Any>, found Dictionary"},
        {"variableIDs", parseJson("[1]"), "Expected String, found Number"},
        {"hiddenFromPublishing", 0, "Expected Bool, found Number"},
    };
    for (const auto& c : cases) {
        Json tree = complete;
        if (c.value.is_null())
            tree.erase(c.key);
        else
            tree[c.key] = c.value;
        EXPECT_EQ(decodeFailure<VariableCollection>(tree, DecodeMode::strict), c.strict)
            << c.key << " " << c.value;
        const bool tolerated = c.value.is_null() || c.value == parseJson(R"([{"id":"M:1"}])");
        EXPECT_EQ(decodeFailure<VariableCollection>(tree, DecodeMode::tolerant),
                  tolerated ? "(no error)" : c.strict)
            << c.key << " " << c.value;
    }
}

TEST(VariableMode, EmptyObjectReadsAsEmptyMode) {
    EXPECT_EQ(decodeJson<VariableMode>(Json::object(), DecodeMode::tolerant), VariableMode{});
    EXPECT_EQ(keysOf(encodeJson(VariableMode{"M:1", "Light"})), (std::set<std::string>{"id", "name"}));
}

} // namespace variablecollectiontest
} // namespace pelto
