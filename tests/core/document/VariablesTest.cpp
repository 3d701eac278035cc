#include "core/document/styles/Variables.h"

#include "core/model/VariableRefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace variablestest {

VariableValue num(double n) {
    return VariableValue::makeNumber(n);
}
VariableValue alias(std::string id) {
    return VariableValue::makeAlias(std::move(id));
}

struct Theme {
    Document doc;
    std::string c;
    std::string light; // the default mode
    std::string dark;

    Theme() {
        c = addCollection(doc, "Theme");
        light = collection(doc, c)->defaultMode;
        dark = *addMode(doc, c, "Dark");
    }
    std::string number(double value) { return *addVariable(doc, "n", c, VariableType::number, num(value)); }
    const Variable& var(const std::string& id) { return doc.variables.at(id); }
};

TEST(VariableCollections, NewCollectionHasOneDefaultMode) {
    Document doc;
    const std::string c = addCollection(doc, "Colours");
    ASSERT_NE(collection(doc, c), nullptr);
    const VariableCollection& made = *collection(doc, c);
    EXPECT_TRUE(c.starts_with("C:") && c.size() == 10) << c;
    ASSERT_EQ(made.modes.size(), 1u);
    EXPECT_EQ(made.modes[0].name, "Mode 1");
    EXPECT_EQ(made.defaultMode, made.modes[0].id);
    EXPECT_EQ(collection(doc, "C:none"), nullptr);
}

TEST(VariableCollections, MissingCollectionChangesNothing) {
    Theme t;
    const Document before = t.doc;
    EXPECT_EQ(addMode(t.doc, "C:none", "X"), std::nullopt);
    EXPECT_EQ(addVariable(t.doc, "v", "C:none", VariableType::number), std::nullopt);
    removeMode(t.doc, t.light, "C:none");
    removeCollection(t.doc, "C:none");
    removeVariable(t.doc, "V:none");
    EXPECT_EQ(t.doc.collections, before.collections);
    EXPECT_EQ(t.doc.variables, before.variables);
}

TEST(VariableCollections, NewVariablesTakeTheValueOrTheTypeDefaultInEveryMode) {
    Theme t;
    addMode(t.doc, t.c, "Third");
    const std::string s = *addVariable(t.doc, "label", t.c, VariableType::string);
    ASSERT_EQ(t.var(s).valuesByMode.size(), 3u);
    for (const auto& [mode, value] : t.var(s).valuesByMode)
        EXPECT_EQ(value, VariableValue::makeString("String value")) << mode;
    EXPECT_EQ(t.var(s).scopes, std::vector<VariableScope>{VariableScope::allScopes});
    EXPECT_EQ(collection(t.doc, t.c)->variableIDs, std::vector<std::string>{s});
}

TEST(VariableCollections, NewModeCopiesTheDefaultValueAliasesIncluded) {
    Theme t;
    const std::string y = t.number(1);
    const std::string x = t.number(2);
    ASSERT_TRUE(setVariableValue(t.doc, x, t.light, alias(y)));
    const std::string third = *addMode(t.doc, t.c, "Third");
    EXPECT_EQ(t.var(x).valuesByMode.at(third), alias(y));
    EXPECT_EQ(t.var(y).valuesByMode.at(third), num(1));
}

TEST(VariableCollections, RemovingModes) {
    Theme t;
    const std::string third = *addMode(t.doc, t.c, "Third");
    const std::string v = t.number(1);
    removeMode(t.doc, t.light, t.c); // the default
    const VariableCollection& c = *collection(t.doc, t.c);
    EXPECT_EQ(c.defaultMode, t.dark);
    EXPECT_EQ(c.modes.size(), 2u);
    EXPECT_FALSE(t.var(v).valuesByMode.contains(t.light));
    removeMode(t.doc, third, t.c);
    removeMode(t.doc, t.dark, t.c); // the last mode stays
    EXPECT_EQ(collection(t.doc, t.c)->modes.size(), 1u);
    EXPECT_TRUE(t.var(v).valuesByMode.contains(t.dark));
}

TEST(VariableCollections, RemovingAVariableResetsAliasesAndStripsLayers) {
    Theme t;
    const std::string v = t.number(1);
    const std::string w = t.number(0);
    ASSERT_TRUE(setVariableValue(t.doc, w, t.light, alias(v)));
    ASSERT_TRUE(setVariableValue(t.doc, w, t.dark, alias(v)));
    const std::string colour = *addVariable(t.doc, "c", t.c, VariableType::color, alias(v));
    t.doc.variables.write().at(colour).valuesByMode[t.dark] = VariableValue::makeColor(RGBA::black());

    const NodeID page = t.doc.pages().front();
    const NodeID layer = t.doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
        n.setWidth(42);
        n.bindings = std::map<std::string, std::string>{{"width", v}};
        Paint p;
        p.color = RGBA{0, 1, 0, 1};
        p.colorVariable = v;
        n.fills = std::vector<Paint>{p};
    });
    removeVariable(t.doc, v);

    EXPECT_FALSE(t.doc.variables.contains(v));
    EXPECT_EQ(collection(t.doc, t.c)->variableIDs, (std::vector<std::string>{w, colour}));
    EXPECT_EQ(t.var(w).valuesByMode.at(t.light), num(0));
    EXPECT_EQ(t.var(w).valuesByMode.at(t.dark), num(0));
    EXPECT_EQ(t.var(colour).valuesByMode.at(t.light), VariableValue::makeColor(RGBA::white()));
    EXPECT_EQ(t.var(colour).valuesByMode.at(t.dark), VariableValue::makeColor(RGBA::black()));
    const Node& n = *t.doc.find(layer);
    EXPECT_FALSE(usesVariables(n));
    EXPECT_EQ(n.width(), 42);
    EXPECT_EQ((*n.fills)[0].color, (RGBA{0, 1, 0, 1}));
}

// A document's copy (an undo record keeps one) goes on sharing every variable an edit did not change,
// so a step on one of many variables costs that variable, not the table.
TEST(VariableCollections, EditsWriteOnlyTheVariablesTheyChange) {
    struct Case {
        const char* name;
        std::function<void(Theme&, const std::vector<std::string>&)> edit;
        std::vector<int> written; // indexes of the variables the edit may change or remove
    };
    const std::vector<Case> cases = {
        {"set one value", [](Theme& t, const auto& v) { ASSERT_TRUE(setVariableValue(t.doc, v[7], t.dark, num(3))); },
         {7}},
        {"remove an aliased variable", [](Theme& t, const auto& v) { removeVariable(t.doc, v[1]); }, {1, 2}},
        {"remove a lone variable", [](Theme& t, const auto& v) { removeVariable(t.doc, v[9]); }, {9}},
        {"add a mode to a small collection",
         [](Theme& t, const auto&) {
             const std::string other = addCollection(t.doc, "Other");
             (void)addMode(t.doc, other, "Wide");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Theme t;
        std::vector<std::string> v;
        for (int i = 0; i < 300; ++i)
            v.push_back(t.number(i));
        ASSERT_TRUE(setVariableValue(t.doc, v[2], t.light, alias(v[1])));
        const Document copy = t.doc;
        c.edit(t, v);
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (std::find(c.written.begin(), c.written.end(), static_cast<int>(i)) != c.written.end())
                continue;
            ASSERT_TRUE(t.doc.variables.contains(v[i])) << i;
            EXPECT_EQ(&t.doc.variables.at(v[i]), &copy.variables.at(v[i])) << "variable " << i << " was copied";
        }
    }
}

TEST(VariableCollections, RemovingACollectionRemovesItsVariables) {
    Theme t;
    const std::string other = addCollection(t.doc, "Other");
    const std::string v = t.number(3);
    const std::string outside = *addVariable(t.doc, "o", other, VariableType::number, alias(v));
    removeCollection(t.doc, t.c);
    EXPECT_EQ(collection(t.doc, t.c), nullptr);
    EXPECT_EQ(t.doc.variables.size(), 1u);
    EXPECT_EQ(t.var(outside).valuesByMode.begin()->second, num(0));
}

TEST(VariableResolution, ModesNearestTheLayerWin) {
    Theme t;
    const NodeID page = t.doc.pages().front();
    t.doc.mutate(page, [&](Node& n) {
        n.explicitModes = std::map<std::string, std::string>{{t.c, t.light}};
    });
    const NodeID frame = t.doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& n) {
        n.explicitModes = std::map<std::string, std::string>{{t.c, t.dark}, {"C:other", "M:x"}};
    });
    const NodeID inside = t.doc.create(NodeKind::rectangle, std::nullopt, frame);
    const NodeID sibling = t.doc.create(NodeKind::rectangle, std::nullopt, page);
    EXPECT_EQ(Variables::effectiveModes(t.doc, inside), (ModeChoice{{t.c, t.dark}, {"C:other", "M:x"}}));
    EXPECT_EQ(Variables::effectiveModes(t.doc, sibling), (ModeChoice{{t.c, t.light}}));
    EXPECT_EQ(Variables::effectiveModes(t.doc, NodeID(9, 9)), ModeChoice{});
}

TEST(VariableResolution, ModeFallbacks) {
    Theme t;
    const std::string v = t.number(1);
    t.doc.variables.write().at(v).valuesByMode[t.dark] = num(2);
    struct Case {
        const char* name;
        ModeChoice modes;
        std::optional<double> expected;
    };
    const std::vector<Case> cases{
        {"no choice: default mode", {}, 1},
        {"chosen mode", {{t.c, t.dark}}, 2},
        {"removed mode", {{t.c, "M:gone"}}, 1},
        {"another collection's mode", {{t.c, "M:ofother"}, {"C:other", t.dark}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Variables::resolveNumber(t.doc, v, c.modes), c.expected);
    }
    t.doc.variables.write().at(v).valuesByMode.erase(t.light); // no default value: some other value serves
    EXPECT_EQ(Variables::resolveNumber(t.doc, v, {}), 2);
    t.doc.variables.write().at(v).valuesByMode.clear();
    EXPECT_EQ(Variables::resolve(t.doc, v, {}), std::nullopt);
}

TEST(VariableResolution, AliasesResolveInTheirOwnCollection) {
    Theme t;
    const std::string base = addCollection(t.doc, "Base");
    const std::string baseDark = *addMode(t.doc, base, "Dark");
    const std::string target = *addVariable(t.doc, "t", base, VariableType::number, num(1));
    t.doc.variables.write().at(target).valuesByMode[baseDark] = num(2);
    const std::string v = *addVariable(t.doc, "v", t.c, VariableType::number, alias(target));
    EXPECT_EQ(Variables::resolveNumber(t.doc, v, {{t.c, t.dark}}), 1);
    EXPECT_EQ(Variables::resolveNumber(t.doc, v, {{t.c, t.dark}, {base, baseDark}}), 2);
}

TEST(VariableResolution, AliasChainsStopAfterFifteenSteps) {
    for (int length : {15, 16}) {
        SCOPED_TRACE(length);
        Theme t;
        std::string last = t.number(7);
        // Stored directly, as a file could hold them: the chain itself is what is tested.
        for (int i = 0; i < length; ++i) {
            const std::string next = t.number(0);
            t.doc.variables.write().at(next).valuesByMode[t.light] = alias(last);
            last = next;
        }
        EXPECT_EQ(Variables::resolveNumber(t.doc, last, {}),
                  length <= maxAliasDepth ? std::optional<double>(7) : std::nullopt);
    }
}

TEST(VariableResolution, BrokenValuesYieldNothing) {
    Theme t;
    const std::string self = t.number(0);
    t.doc.variables.write().at(self).valuesByMode[t.light] = alias(self); // as a damaged file could hold it
    const std::string dangling = t.number(0);
    t.doc.variables.write().at(dangling).valuesByMode[t.light] = alias("V:gone");
    const std::string orphan = t.number(1);
    t.doc.variables.write().at(orphan).collection = "C:gone";
    const std::string colour = *addVariable(t.doc, "c", t.c, VariableType::color);
    const std::string number = t.number(1);
    EXPECT_EQ(Variables::resolve(t.doc, self, {}), std::nullopt);
    EXPECT_EQ(Variables::resolve(t.doc, dangling, {}), std::nullopt);
    EXPECT_EQ(Variables::resolve(t.doc, orphan, {}), std::nullopt);
    EXPECT_EQ(Variables::resolve(t.doc, "V:none", {}), std::nullopt);
    EXPECT_EQ(Variables::resolveColor(t.doc, number, {}), std::nullopt);
    EXPECT_EQ(Variables::resolveNumber(t.doc, colour, {}), std::nullopt);
    EXPECT_EQ(Variables::resolveColor(t.doc, colour, {}), RGBA::white());
}

TEST(VariableValues, AliasesThatWouldNeverResolveAreRefused) {
    Theme t;
    const std::string a = t.number(1);
    const std::string b = t.number(2);
    const std::string c = t.number(3);
    ASSERT_TRUE(setVariableValue(t.doc, b, t.light, alias(a))); // b → a
    ASSERT_TRUE(setVariableValue(t.doc, c, t.dark, alias(b)));  // c → b in the other mode
    struct Case {
        const char* name;
        std::string variable;
        std::string mode;
        std::string target;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"self alias", a, t.light, a, false},
        {"two-step cycle", a, t.light, b, false},
        {"cycle through another mode", a, t.light, c, false},
        {"missing target", a, t.light, "V:gone", false},
        {"replacing the only alias that closes the cycle", b, t.light, c, false},
        {"plain chain", a, t.dark, t.number(4), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto before = t.doc.variables;
        EXPECT_EQ(setVariableValue(t.doc, k.variable, k.mode, alias(k.target)), k.accepted);
        if (!k.accepted) {
            EXPECT_EQ(t.doc.variables, before);
        }
    }
    EXPECT_FALSE(setVariableValue(t.doc, "V:none", t.light, num(1)));
    // Replacing an alias by a value breaks the chain; the old cycle candidate is fine then.
    ASSERT_TRUE(setVariableValue(t.doc, b, t.light, num(5)));
    EXPECT_TRUE(setVariableValue(t.doc, a, t.light, alias(c)));
    EXPECT_EQ(Variables::resolveNumber(t.doc, a, {}), 3);
}

TEST(VariableValues, AliasesThatWouldMakeAChainTooLongAreRefused) {
    Theme t;
    std::vector<std::string> chain{t.number(1)};
    for (int i = 0; i < maxAliasDepth; ++i) {
        chain.push_back(t.number(0));
        ASSERT_TRUE(setVariableValue(t.doc, chain.back(), t.light, alias(chain[chain.size() - 2]))) << i;
    }
    EXPECT_EQ(Variables::resolveNumber(t.doc, chain.back(), {}), 1);
    const std::string head = t.number(0);
    EXPECT_FALSE(setVariableValue(t.doc, head, t.light, alias(chain.back()))) << "16 aliases from the head";
    // Lengthening the chain at its far end is refused just the same.
    const std::string tail = t.number(9);
    EXPECT_FALSE(setVariableValue(t.doc, chain.front(), t.light, alias(tail)));
    EXPECT_TRUE(setVariableValue(t.doc, head, t.light, alias(chain[1])));
}

} // namespace variablestest
} // namespace pelto
