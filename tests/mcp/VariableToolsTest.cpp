// get_variables and set_variables through the dispatch: collections and modes made on the way, value
// forms, type inference, aliases that could never resolve refused, failing calls that change nothing,
// bound layers re-resolved at once, and every change seen by a second editor over the hub.

#include "AgentDesk.h"

#include "core/document/styles/Variables.h"
#include "mcp/VariableTools.h"

#include <gtest/gtest.h>

namespace variabletoolstest {

using namespace pelto;
using namespace pelto::test;

const VariableCollection& only(const Document& doc) {
    EXPECT_EQ(doc.collections->size(), 1u);
    return doc.collections->front();
}

std::string modeNamed(const VariableCollection& c, const std::string& name) {
    for (const VariableMode& m : c.modes)
        if (m.name == name)
            return m.id;
    ADD_FAILURE() << "no mode " << name;
    return {};
}

/// A document with the collection Theme (Light default, Dark) and the colour variable color/bg in it.
Document themed(std::string* bgOut = nullptr) {
    Document doc = fixtureDocument();
    const std::string c = addCollection(doc, "Theme");
    updateCollection(doc, c, [](VariableCollection& edit) { edit.modes.front().name = "Light"; });
    const std::string dark = *addMode(doc, c, "Dark");
    const std::string bg =
        *addVariable(doc, "color/bg", c, VariableType::color, VariableValue::makeColor(RGBA{1, 1, 1, 1}));
    setVariableValue(doc, bg, dark, VariableValue::makeColor(RGBA{0, 0, 0, 1}));
    if (bgOut)
        *bgOut = bg;
    (void)doc.takeChanges();
    return doc;
}

TEST(VariableTools, NewCollectionsTakeTheirFirstModeNameFromTheCall) {
    struct Case {
        const char* what;
        Json args;
        std::vector<std::string> modes; // in collection order, the first the default
    };
    const Json lightDark = {{"Light", "#FFFFFF"}, {"Dark", "#000000"}};
    const Case cases[] = {
        {"modes listed",
         {{"collection", "Theme"},
          {"modes", {"Light", "Dark"}},
          {"variables", {{{"name", "color/bg"}, {"values", lightDark}}}}},
         {"Light", "Dark"}},
        {"light sorts before dark",
         {{"collection", "Theme"}, {"variables", {{{"name", "color/bg"}, {"values", lightDark}}}}},
         {"Light", "Dark"}},
        {"default comes first",
         {{"collection", "Theme"},
          {"variables", {{{"name", "color/bg"}, {"values", {{"dark", "#000"}, {"default", "#FFF"}}}}}}},
         {"default", "dark"}},
        {"modes of several kinds",
         {{"collection", "Theme"},
          {"modes", {"Light", 2, true}},
          {"variables", {{{"name", "size"}, {"value", 4}}}}},
         {"Light", "2"}},
    };
    for (const Case& c : cases) {
        AgentDesk desk(fixtureDocument());
        const Json out = desk.write("set_variables", c.args, "Agent: Set variables");
        const VariableCollection& theme = only(desk.agentSide().document());
        EXPECT_EQ(theme.name, "Theme") << c.what;
        std::vector<std::string> names;
        for (const VariableMode& m : theme.modes)
            names.push_back(m.name);
        EXPECT_EQ(names, c.modes) << c.what;
        EXPECT_EQ(theme.defaultMode, theme.modes.front().id) << c.what;
        ASSERT_EQ(out["variables"].size(), 1u) << c.what;
        EXPECT_EQ(out["variables"][0]["id"], theme.variableIDs.front()) << c.what;
    }
}

TEST(VariableTools, ValuesLandInTheirModesAndAreListedBack) {
    AgentDesk desk(themed());
    desk.write("set_variables",
               {{"collection", "theme"}, // names match ignoring letter case
                {"variables",
                 {{{"name", "space/m"}, {"value", 4}, {"values", {{"Dark", 8}}}, {"description", "Gaps"}},
                  {{"name", "color/glass"}, {"value", "#FFFFFF80"}},
                  {{"name", "ratio"}, {"value", 0.125}},
                  {{"name", "label"}, {"value", "12"}},
                  {{"name", "flag"}, {"type", "bool"}, {"value", "yes"}},
                  {{"name", "color/link"}, {"value", {{"alias", "COLOR/BG"}}}}}}},
               "Agent: Set variables");
    const Json info = desk.json("get_variables");
    ASSERT_EQ(info["collections"].size(), 1u);
    const Json& theme = info["collections"][0];
    EXPECT_EQ(theme["defaultMode"], "Light");
    std::map<std::string, Json> byName;
    for (const Json& v : theme["variables"])
        byName[v["name"].get<std::string>()] = v;
    EXPECT_EQ(byName["space/m"]["values"], Json({{"Light", 4}, {"Dark", 8}}));
    EXPECT_EQ(byName["space/m"]["description"], "Gaps");
    EXPECT_EQ(byName["color/bg"]["values"], Json({{"Light", "#FFFFFF"}, {"Dark", "#000000"}}));
    EXPECT_FALSE(byName["color/bg"].contains("description"));
    EXPECT_EQ(byName["color/glass"]["values"]["Light"], "#FFFFFF80");
    EXPECT_EQ(byName["ratio"]["values"]["Light"], 0.13);
    EXPECT_EQ(byName["label"]["type"], "string");
    EXPECT_EQ(byName["label"]["values"]["Light"], "12");
    EXPECT_EQ(byName["flag"]["type"], "boolean");
    EXPECT_EQ(byName["flag"]["values"]["Light"], true);
    EXPECT_EQ(byName["color/link"]["type"], "color");
    EXPECT_EQ(byName["color/link"]["values"]["Light"], Json({{"alias", "color/bg"}}));
    // A collection id matches only when it is the id itself.
    const std::string id = theme["id"];
    desk.write("set_variables", {{"collection", id}, {"variables", {{{"name", "x"}, {"value", 1}}}}},
               "Agent: Set variables");
    desk.write("set_variables", {{"collection", id + "x"}, {"variables", {{{"name", "x"}, {"value", 1}}}}},
               "Agent: Set variables");
    EXPECT_EQ(desk.agentSide().document().collections->size(), 2u);
}

TEST(VariableTools, TheListSkipsLostIdsAndNamesNoDefaultItCannotFind) {
    Document doc = themed();
    doc.collections.write().front().variableIDs.push_back("V:gone");
    doc.collections.write().front().defaultMode = "M:gone";
    doc.styles["S:b"] = Style("S:b", StyleKind::text, "Body");
    doc.styles["S:a"] = Style("S:a", StyleKind::paint, "Accent");
    const Json info = ToolBodies::variablesInfo(doc);
    EXPECT_EQ(info["collections"][0]["defaultMode"], "");
    EXPECT_EQ(info["collections"][0]["variables"].size(), 1u);
    EXPECT_EQ(info["styles"], Json::parse(R"([{"id":"S:a","name":"Accent","type":"paint"},
                                              {"id":"S:b","name":"Body","type":"text"}])"));
}

TEST(VariableTools, TypesAreInferredFromTheFirstValue) {
    const Document doc = themed();
    const std::pair<Json, VariableType> cases[] = {
        {"#ff0000", VariableType::color},
        {"rgb(255, 0, 0)", VariableType::color},
        {"rgbish", VariableType::string},
        {12, VariableType::number},
        {"12", VariableType::string},
        {true, VariableType::boolean},
        {"red", VariableType::string},
        {{{"alias", "color/bg"}}, VariableType::color},
        {{{"alias", "nothing"}}, VariableType::string},
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ(ToolBodies::inferType(value, doc), type) << value.dump();
}

TEST(VariableTools, FailingCallsChangeNothing) {
    struct Case {
        const char* what;
        Json args;
        std::string message;
    };
    const Json ok = {{"name", "fine"}, {"value", 1}};
    const Case cases[] = {
        {"no collection", {{"variables", {ok}}}, "collection is required"},
        {"empty collection", {{"collection", ""}, {"variables", {ok}}}, "collection is required"},
        {"no variables", {{"collection", "Theme"}}, "variables: give at least one"},
        {"variables not a list",
         {{"collection", "Theme"}, {"variables", ok}},
         "variables: give at least one"},
        {"second spec without a name",
         {{"collection", "New"}, {"variables", {ok, {{"value", 2}}}}},
         "variables[1]: needs a name"},
        {"spec not an object", {{"collection", "Theme"}, {"variables", {"x"}}}, "variables[0]: needs a name"},
        {"no value",
         {{"collection", "Theme"}, {"variables", {{{"name", "x"}}}}},
         "variables[0]: give value or values"},
        {"type in capitals",
         {{"collection", "Theme"}, {"variables", {{{"name", "x"}, {"type", "Color"}, {"value", "#FFF"}}}}},
         "variables[0].type: color, number, string or boolean"},
        {"alias to nothing",
         {{"collection", "Theme"}, {"variables", {ok, {{"name", "y"}, {"value", {{"alias", "nope"}}}}}}},
         "alias: no variable nope"},
        {"not a colour",
         {{"collection", "Theme"},
          {"variables", {{{"name", "x"}, {"type", "color"}, {"value", "teal-ish"}}}}},
         "teal-ish is not a color"},
        {"not a number",
         {{"collection", "Theme"}, {"variables", {{{"name", "x"}, {"type", "number"}, {"value", "wide"}}}}},
         "wide is not a number"},
        {"not a boolean",
         {{"collection", "Theme"}, {"variables", {{{"name", "x"}, {"type", "boolean"}, {"value", "maybe"}}}}},
         "maybe is not a boolean"},
        // An existing variable keeps its type: a colour variable never takes a number.
        {"type of an existing variable",
         {{"collection", "Theme"}, {"variables", {{{"name", "color/bg"}, {"type", "number"}, {"value", 3}}}}},
         "variables[0].type: color/bg is a color variable"},
        {"value of another type",
         {{"collection", "Theme"}, {"variables", {{{"name", "color/bg"}, {"value", 3}}}}},
         "3 is not a color"},
    };
    for (const Case& c : cases) {
        AgentDesk desk(themed());
        EXPECT_EQ(desk.refuse("set_variables", c.args), c.message) << c.what;
    }
}

TEST(VariableTools, AliasesThatCouldNeverResolveAreRefused) {
    std::string bg;
    Document doc = themed(&bg);
    const std::string c = doc.collections->front().id;
    const std::string link =
        *addVariable(doc, "color/link", c, VariableType::color, VariableValue::makeAlias(bg));
    (void)addVariable(doc, "space", c, VariableType::number, VariableValue::makeNumber(4));
    (void)doc.takeChanges();
    struct Case {
        const char* what;
        Json spec;
        std::string message;
    };
    const Case cases[] = {
        {"to itself",
         {{"name", "color/bg"}, {"value", {{"alias", "color/bg"}}}},
         "alias: color/bg cannot point at itself"},
        {"a loop through another variable",
         {{"name", "color/bg"}, {"values", {{"Dark", {{"alias", "color/link"}}}}}},
         "alias: color/link leads back to color/bg; aliases may not form a loop"},
        {"to another type",
         {{"name", "color/bg"}, {"value", {{"alias", "space"}}}},
         "alias: space is a number variable and color/bg holds a color"},
        {"a new variable to another type",
         {{"name", "gap"}, {"type", "number"}, {"value", {{"alias", "color/bg"}}}},
         "alias: color/bg is a color variable and gap holds a number"},
    };
    for (const Case& k : cases) {
        AgentDesk desk(doc);
        EXPECT_EQ(desk.refuse("set_variables", {{"collection", "Theme"}, {"variables", {k.spec}}}), k.message)
            << k.what;
    }
    // A chain of aliases that ends in a value is fine.
    AgentDesk desk(doc);
    desk.write(
        "set_variables",
        {{"collection", "Theme"}, {"variables", {{{"name", "color/visited"}, {"value", {{"alias", link}}}}}}},
        "Agent: Set variables");
    const Document& after = desk.agentSide().document();
    const std::string visited = *ToolBodies::variableID("color/visited", after);
    EXPECT_EQ(Variables::resolveColor(after, visited, {}), (RGBA{1, 1, 1, 1}));
}

TEST(VariableTools, BoundLayersShowNewValuesAtOnce) {
    std::string bg;
    Document doc = themed(&bg);
    const NodeID card = doc.children(doc.pages().front()).front();
    doc.mutate(card, [&](Node& n) {
        std::vector<Paint> fills = *n.fills;
        fills.front().colorVariable = bg;
        n.fills = Cow<std::vector<Paint>>(std::move(fills));
    });
    (void)doc.takeChanges();
    AgentDesk desk(doc);
    desk.write("set_variables",
               {{"collection", "Theme"}, {"variables", {{{"name", "color/bg"}, {"value", "#336699"}}}}},
               "Agent: Set variables");
    for (Editor* e : {&desk.agentSide(), &desk.peer()})
        EXPECT_EQ(e->document().find(card)->fills->front().color.hex(), "336699");
}

TEST(VariableTools, ViewOnlyDocumentsAreNotChanged) {
    AgentDesk desk(themed());
    desk.agentSide().setCanEdit(false);
    const std::string message = desk.refuse(
        "set_variables", {{"collection", "Theme"}, {"variables", {{{"name", "x"}, {"value", 1}}}}});
    EXPECT_EQ(message.rfind("This file is view only", 0), 0u) << message;
    EXPECT_FALSE(desk.call("get_variables").isError);
}

} // namespace variabletoolstest
