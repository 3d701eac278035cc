#include "core/model/VariableRefs.h"

#include "core/model/BindingKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace variablerefstest {

Paint colourPaint(std::optional<std::string> variable, std::vector<std::optional<std::string>> stops = {}) {
    Paint p;
    p.colorVariable = std::move(variable);
    for (auto& s : stops)
        p.stops.emplace_back(0.0, RGBA::black(), std::move(s));
    return p;
}

// One reaction with `actions` actions.
Node withReactions(std::vector<std::size_t> actionsPerReaction) {
    Node n(NodeID(1, 5), NodeKind::frame);
    std::vector<Reaction> reactions;
    for (std::size_t count : actionsPerReaction) {
        Reaction r;
        r.actions.resize(count);
        reactions.push_back(r);
    }
    n.reactions = reactions;
    return n;
}

TEST(VariableRefs, TimingKeysNamePlacesByPosition) {
    struct Case {
        const char* name;
        std::string key;
        bool names;   // set and get see a place
        bool hasSlot; // hasTimingSlot also checks the words
        bool isDelay;
    };
    const std::vector<Case> cases{
        {"delay of reaction 0", "reactions/0/delay", true, true, true},
        {"empty segment dropped", "reactions//0/delay", true, true, true},
        {"negative index", "reactions/-1/delay", false, false, true},
        {"index not a number", "reactions/x/delay", false, false, true},
        {"index past the end", "reactions/2/delay", false, false, true},
        {"three segments not delay", "reactions/0/wait", false, false, true},
        {"too short", "reactions/0", false, false, true},
        {"duration of action 1", "reactions/0/actions/1/duration", true, true, false},
        {"duration with other words", "reactions/0/steps/1/length", true, false, false},
        {"action past the end", "reactions/0/actions/2/duration", false, false, false},
        {"four segments", "reactions/0/actions/1", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n = withReactions({2, 0});
        setTimingVariable(n, c.key, "V:x");
        EXPECT_EQ(timingVariable(n, c.key), c.names ? std::optional<std::string>("V:x") : std::nullopt);
        EXPECT_EQ(hasTimingSlot(n, c.key), c.hasSlot);
        if (c.names) {
            const Reaction& r = (*n.reactions)[0];
            EXPECT_EQ(c.isDelay ? r.delayVariable : r.actions[1].transition.durationVariable, "V:x");
            setTimingVariable(n, c.key, std::nullopt);
            EXPECT_EQ(timingVariable(n, c.key), std::nullopt);
        } else {
            EXPECT_EQ(n, withReactions({2, 0})) << "a key naming nothing changed the layer";
        }
    }
}

TEST(VariableRefs, DelayKeyOnALayerWithoutReactionsNamesNothing) {
    Node n(NodeID(1, 5), NodeKind::frame);
    const Node before = n;
    setTimingVariable(n, BindKey::reactionDelay(0), "V:x");
    EXPECT_EQ(n, before);
    EXPECT_EQ(timingVariable(n, BindKey::reactionDelay(0)), std::nullopt);
    EXPECT_FALSE(hasTimingSlot(n, BindKey::reactionDelay(0)));
}

TEST(VariableRefs, ListsReferencesInTheirFixedOrder) {
    Node n = withReactions({1});
    n.fills = std::vector<Paint>{colourPaint("F", {"S1", std::nullopt, "S2"})};
    n.strokes = std::vector<Paint>{colourPaint("F")}; // the same variable twice stands twice
    Effect e;
    e.colorVariable = "E";
    e.shader = ShaderSettings();
    e.shader->colorVariables = {{"b", "X"}, {"a", "Y"}};
    n.effects = std::vector<Effect>{e};
    TextStyle base;
    base.fills = std::vector<Paint>{colourPaint("T")};
    n.text = Cow<TextData>(TextData(u"hi", base));
    setTimingVariable(n, "reactions/0/delay", "D");
    setTimingVariable(n, "reactions/0/actions/0/duration", "R");
    n.bindings = std::map<std::string, std::string>{{"width", "W"}};

    EXPECT_EQ(variableRefs(n),
              (std::vector<std::string>{"F", "S1", "S2", "F", "E", "Y", "X", "T", "D", "R"}));
    EXPECT_EQ(timingVariables(n), (std::vector<std::string>{"D", "R"}));
}

TEST(VariableRefs, EachPlaceCountsForUseReferenceAndRemoval) {
    struct Case {
        const char* name;
        void (*place)(Node&); // puts a reference to "V" somewhere
        bool listed;          // in variableRefs
        bool referenced;      // referencesVariable / removeVariableReferences see it
    };
    const std::vector<Case> cases{
        {"binding",
         [](Node& n) {
             n.bindings = std::map<std::string, std::string>{{"opacity", "V"}};
         },
         false, true},
        {"fill colour", [](Node& n) { n.fills = std::vector<Paint>{colourPaint("V")}; }, true, true},
        {"stroke stop", [](Node& n) { n.strokes = std::vector<Paint>{colourPaint(std::nullopt, {"V"})}; },
         true, true},
        {"effect colour",
         [](Node& n) {
             Effect e;
             e.colorVariable = "V";
             n.effects = std::vector<Effect>{e};
         },
         true, true},
        {"shader colour",
         [](Node& n) {
             Effect e;
             e.shader = ShaderSettings();
             e.shader->colorVariables = {{"a", "V"}};
             n.effects = std::vector<Effect>{e};
         },
         true, true},
        {"text base fill",
         [](Node& n) {
             TextStyle base;
             base.fills = std::vector<Paint>{colourPaint("V")};
             n.text = Cow<TextData>(TextData(u"hi", base));
         },
         true, false},
        {"reaction delay", [](Node& n) { setTimingVariable(n, "reactions/0/delay", "V"); }, true, true},
        {"action duration", [](Node& n) { setTimingVariable(n, "reactions/0/actions/0/duration", "V"); },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n = withReactions({1});
        EXPECT_FALSE(usesVariables(n));
        c.place(n);
        EXPECT_TRUE(usesVariables(n));
        EXPECT_EQ(variableRefs(n), c.listed ? std::vector<std::string>{"V"} : std::vector<std::string>{});
        EXPECT_EQ(referencesVariable(n, "V"), c.referenced);
        EXPECT_FALSE(referencesVariable(n, "W"));
        removeVariableReferences(n, "W");
        EXPECT_TRUE(usesVariables(n)) << "removing another variable took this one";
        removeVariableReferences(n, "V");
        EXPECT_EQ(usesVariables(n), !c.referenced);
    }
}

TEST(VariableRefs, RemovalKeepsOtherReferencesAndResolvedValues) {
    Node n(NodeID(1, 5), NodeKind::rectangle);
    Paint p = colourPaint("V", {"V", "W"});
    p.color = RGBA{1, 0, 0, 1};
    n.fills = std::vector<Paint>{p};
    Effect e;
    e.shader = ShaderSettings();
    e.shader->colorVariables = {{"a", "V"}, {"b", "W"}};
    n.effects = std::vector<Effect>{e};
    n.bindings = std::map<std::string, std::string>{{"width", "V"}, {"height", "W"}};
    removeVariableReferences(n, "V");
    EXPECT_EQ(variableRefs(n), (std::vector<std::string>{"W", "W"}));
    EXPECT_EQ(*n.bindings, (std::map<std::string, std::string>{{"height", "W"}}));
    EXPECT_EQ((*n.fills)[0].color, (RGBA{1, 0, 0, 1}));
}

} // namespace variablerefstest
} // namespace pelto
