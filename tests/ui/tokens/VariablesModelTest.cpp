#include "ui/tokens/VariablesModel.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

using namespace VariablesRules;

/// A real editor over a document with one collection, "Theme", and no variables.
struct ModelWindow {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{start(), clock};
    VariablesContent content{editor};

    static Document start() {
        Document doc = Document::empty();
        addCollection(doc, "Theme");
        return doc;
    }
    VariablesSnapshot snapshot() const { return VariablesSnapshot::make(editor.document()); }
    VariableCollection theme() const { return snapshot().collections.front(); }
    std::string mode() const { return theme().defaultMode; }
    std::string create(VariableType type, const std::string& group = {}) {
        const auto before = theme().variableIDs;
        content.create(snapshot(), type, theme(), group);
        return theme().variableIDs.back();
    }
    const Variable& variable(const std::string& id) const {
        return editor.document().variables.find(id)->second;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& id : theme().variableIDs)
            out.push_back(variable(id).name);
        return out;
    }
};

TEST(VariablesRules, NewNames) {
    ModelWindow w;
    for (int i = 0; i < 3; ++i)
        w.create(VariableType::color);
    for (int i = 0; i < 3; ++i)
        w.create(VariableType::color, "brand");
    EXPECT_EQ(w.names(), (std::vector<std::string>{"color", "color 2", "color 3", "brand/color",
                                                   "brand/color 2", "brand/color 3"}));
    EXPECT_EQ(w.editor.undoName(), "Create variable");
    // Only the collection's own variables count.
    VariablesSnapshot s = w.snapshot();
    VariableCollection other;
    other.id = "C:other";
    EXPECT_EQ(newVariableName(s, other, VariableType::color, ""), "color");
    EXPECT_EQ(newCollectionName(0), "Collection");
    EXPECT_EQ(newCollectionName(1), "Collection 2");
    EXPECT_EQ(newModeName(w.theme()), "Mode 2");
    // The type default in every mode.
    const std::string s1 = w.create(VariableType::string);
    EXPECT_EQ(shownValue(w.variable(s1), w.mode()), VariableValue::makeString("String value"));
}

TEST(VariablesRules, NewCollectionSelectsAndRenamesAndRepeatsNamesAfterDeletes) {
    ModelWindow w;
    w.content.addCollection(w.snapshot());
    auto s = w.snapshot();
    ASSERT_EQ(s.collections.size(), 2u);
    EXPECT_EQ(s.collections[1].name, "Collection 2");
    EXPECT_EQ(w.content.selected, s.collections[1].id);
    EXPECT_EQ(w.content.renamingCollection, s.collections[1].id);
    EXPECT_EQ(w.editor.undoName(), "Create collection");
    w.content.deleteCollection(s.collections[0].id);
    w.content.addCollection(w.snapshot());
    s = w.snapshot();
    EXPECT_EQ(s.collections[0].name, "Collection 2");
    EXPECT_EQ(s.collections[1].name, "Collection 2");
}

TEST(VariablesRules, ShownCollectionFallsBackToTheFirst) {
    VariablesSnapshot s;
    EXPECT_EQ(shown(s, std::nullopt), nullptr);
    s.collections.resize(2);
    s.collections[0].id = "C:a";
    s.collections[1].id = "C:b";
    EXPECT_EQ(shown(s, std::nullopt)->id, "C:a");
    EXPECT_EQ(shown(s, std::string("C:b"))->id, "C:b");
    EXPECT_EQ(shown(s, std::string("C:gone"))->id, "C:a");
}

TEST(VariablesRules, GroupsAndSearch) {
    ModelWindow w;
    for (const char* name : {"bg", "brand/primary", "text", "brand/secondary", "/lead", "a/b/c"}) {
        const std::string id = w.create(VariableType::color);
        w.content.update(id, "Rename variable", [&](Variable& v) { v.name = name; });
    }
    struct Case {
        std::string query;
        std::vector<std::pair<std::string, std::size_t>> groups;
    };
    const Case cases[] = {
        {"", {{"", 3}, {"brand", 2}, {"a/b", 1}}},
        {"  BRAND ", {{"brand", 2}}},
        {"second", {{"brand", 1}}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::size_t>> got;
        for (const auto& g : groups(w.snapshot(), w.theme(), c.query))
            got.emplace_back(g.group, g.variables.size());
        EXPECT_EQ(got, c.groups) << c.query;
    }
}

TEST(VariablesRules, RenameGroupAndVariable) {
    ModelWindow w;
    const std::string a = w.create(VariableType::color, "colors");
    const std::string b = w.create(VariableType::color, "colorsX");
    const std::string c = w.create(VariableType::color);
    w.content.renameGroup(w.theme().id, "colors", " brand/colors/ ");
    EXPECT_EQ(w.variable(a).name, "brand/colors/color");
    EXPECT_EQ(w.variable(b).name, "colorsX/color"); // a prefix that is not the whole first piece stays
    EXPECT_EQ(w.editor.undoName(), "Rename group");

    struct Case {
        std::string current, typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"brand/old", "new", "brand/new"},       {"brand/old", " /new/ ", "brand/new"}, {"old", "new", "new"},
        {"brand/old", "other/new", "other/new"}, {"brand/old", " / ", std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(renamedVariable(k.current, k.typed), k.expected) << k.current << " <- " << k.typed;
    w.content.renameVariable(c, "  ");
    EXPECT_EQ(w.variable(c).name, "color");
}

TEST(VariablesRules, DuplicateLandsRightAfterItsSource) {
    ModelWindow w;
    const std::string a = w.create(VariableType::number);
    const std::string b = w.create(VariableType::number);
    w.content.duplicate(a);
    w.content.duplicate(a);
    const auto ids = w.theme().variableIDs;
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], a);
    EXPECT_EQ(ids[3], b);
    EXPECT_EQ(w.variable(ids[1]).name, "number copy");
    EXPECT_EQ(w.variable(ids[2]).name, "number copy");
    EXPECT_EQ(w.editor.undoName(), "Duplicate variable");
    w.content.deleteVariable(ids[1]);
    EXPECT_EQ(w.theme().variableIDs.size(), 3u);
}

TEST(VariablesRules, ScopeToggles) {
    using S = VariableScope;
    struct Case {
        const char* label;
        VariableType type;
        std::vector<S> scopes;
        S scope;
        bool on;
        std::vector<S> expected;
    };
    const Case cases[] = {
        {"gap off from all",
         VariableType::number,
         {S::allScopes},
         S::gap,
         false,
         {S::cornerRadius, S::widthHeight, S::textContent, S::strokeFloat, S::opacity, S::effectFloat,
          S::fontWeight, S::fontSize, S::lineHeight, S::letterSpacing, S::paragraphSpacing,
          S::paragraphIndent, S::duration}},
        {"last one on makes all",
         VariableType::color,
         {S::allFills, S::frameFill, S::shapeFill, S::textFill, S::strokeColor},
         S::effectColor,
         true,
         {S::allScopes}},
        {"all off empties", VariableType::color, {S::allScopes}, S::allScopes, false, {}},
        {"all on", VariableType::string, {S::fontFamily}, S::allScopes, true, {S::allScopes}},
        {"one on appends",
         VariableType::string,
         {S::fontFamily},
         S::textContent,
         true,
         {S::fontFamily, S::textContent}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggledScopes(c.type, c.scopes, c.scope, c.on), c.expected) << c.label;
    EXPECT_TRUE(scopeIsOn({S::allScopes}, S::gap));
    EXPECT_FALSE(scopeIsOn({}, S::gap));
    EXPECT_EQ(scopeOptions(VariableType::boolean).size(), 1u);
}

TEST(VariablesRules, CodeSyntaxAndHex) {
    std::map<std::string, std::string> table{{"ANDROID", "x"}, {"WEB", "--a"}};
    setCodeSyntax(table, "ANDROID", "");
    setCodeSyntax(table, "iOS", "tokenName");
    EXPECT_EQ(table, (std::map<std::string, std::string>{{"WEB", "--a"}, {"iOS", "tokenName"}}));
    EXPECT_EQ(hexText({1, 0, 0, 1}), "FF0000");
    EXPECT_EQ(hexText({1, 0, 0, 0.5}), "FF000080");
    EXPECT_EQ(hexText({0, 0, 0, 0.9995}), "000000");
}

TEST(VariablesRules, AliasCandidatesLeaveOutItselfOtherTypesAndCycles) {
    ModelWindow w;
    const std::string edited = w.create(VariableType::color);
    const std::string a = w.create(VariableType::color);
    const std::string b = w.create(VariableType::color);
    const std::string free = w.create(VariableType::color);
    (void)w.create(VariableType::number);
    // b → a → edited: both lead back to the edited variable.
    w.content.setValue(a, w.mode(), VariableValue::makeAlias(edited), NumberEdit::Phase::commit);
    w.content.setValue(b, w.mode(), VariableValue::makeAlias(a), NumberEdit::Phase::commit);
    std::vector<std::string> ids;
    for (const auto& c : aliasCandidates(w.editor.document(), w.variable(edited)))
        ids.push_back(c.id);
    EXPECT_EQ(ids, std::vector<std::string>{free});
    // The write path refuses such an alias too: the plain value stays.
    const VariableValue before = w.variable(edited).valuesByMode.at(w.mode());
    w.content.setValue(edited, w.mode(), VariableValue::makeAlias(b), NumberEdit::Phase::commit);
    EXPECT_EQ(w.variable(edited).valuesByMode.at(w.mode()), before);
    EXPECT_EQ(aliasCandidates(w.editor.document(), w.variable(free)).size(), 3u);
}

TEST(VariablesRules, DetachStoresWhatTheAliasShowsOrTheDefault) {
    ModelWindow w;
    const std::string target = w.create(VariableType::number);
    const std::string link = w.create(VariableType::number);
    w.content.setValue(target, w.mode(), VariableValue::makeNumber(12), NumberEdit::Phase::commit);
    w.content.setValue(link, w.mode(), VariableValue::makeAlias(target), NumberEdit::Phase::commit);
    w.content.detach(link, w.mode());
    EXPECT_EQ(w.variable(link).valuesByMode.at(w.mode()), VariableValue::makeNumber(12));
    // A cycle from a file: neither resolves, so detaching stores the type default.
    Document doc = w.editor.document();
    doc.variables.write().at(target).valuesByMode[w.mode()] = VariableValue::makeAlias(link);
    doc.variables.write().at(link).valuesByMode[w.mode()] = VariableValue::makeAlias(target);
    EXPECT_EQ(detachedValue(doc, doc.variables.find(link)->second, w.mode()), VariableValue::makeNumber(0));
}

TEST(VariablesContent, ScrubIsOneStepAndCommitsJoinAnOpenTransaction) {
    ModelWindow w;
    const std::string n = w.create(VariableType::number);
    const std::size_t steps = w.editor.undoStack().size();
    for (double v : {1.0, 2.0, 3.0})
        w.content.setValue(n, w.mode(), VariableValue::makeNumber(v), NumberEdit::Phase::live);
    EXPECT_TRUE(w.editor.isEditing());
    w.content.setValue(n, w.mode(), VariableValue::makeNumber(4), NumberEdit::Phase::commit);
    EXPECT_FALSE(w.editor.isEditing());
    EXPECT_EQ(w.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(w.editor.undoName(), "Edit variable");
    w.editor.undo();
    EXPECT_EQ(w.variable(n).valuesByMode.at(w.mode()), VariableValue::makeNumber(0));
    // A flip while another transaction is open goes into it and commits it under "Edit variable".
    const std::string flag = w.create(VariableType::boolean);
    w.editor.edit([](Document&) {});
    w.content.setValue(flag, w.mode(), VariableValue::makeBool(true), NumberEdit::Phase::commit);
    EXPECT_FALSE(w.editor.isEditing());
    EXPECT_EQ(w.editor.undoName(), "Edit variable");
    EXPECT_EQ(w.variable(flag).valuesByMode.at(w.mode()), VariableValue::makeBool(true));
}

TEST(VariablesContent, ViewOnlyChangesNothing) {
    ModelWindow w;
    const std::string n = w.create(VariableType::number);
    w.editor.setCanEdit(false);
    const Document before = w.editor.document();
    w.content.setValue(n, w.mode(), VariableValue::makeNumber(5), NumberEdit::Phase::commit);
    w.content.addCollection(w.snapshot());
    EXPECT_EQ(w.content.selected, std::nullopt);
    EXPECT_EQ(w.content.renamingCollection, std::nullopt);
    EXPECT_EQ(w.variable(n).valuesByMode.at(w.mode()), VariableValue::makeNumber(0));
    EXPECT_EQ(w.snapshot(), VariablesSnapshot::make(before));
}

TEST(VariablesContent, ModesAndDetails) {
    ModelWindow w;
    const std::string n = w.create(VariableType::number);
    w.content.addMode(w.theme());
    auto theme = w.theme();
    ASSERT_EQ(theme.modes.size(), 2u);
    EXPECT_EQ(theme.modes[1].name, "Mode 2");
    w.content.renameMode(theme.id, theme.modes[1].id, " \tDark ");
    w.content.setDefaultMode(theme.id, theme.modes[1].id);
    theme = w.theme();
    EXPECT_EQ(theme.modes[1].name, "Dark");
    EXPECT_EQ(theme.defaultMode, theme.modes[1].id);
    w.content.deleteMode(theme.id, theme.modes[0].id);
    w.content.deleteMode(theme.id, theme.modes[1].id); // never the last
    EXPECT_EQ(w.theme().modes.size(), 1u);
    w.content.update(n, "Edit code syntax", [](Variable& v) { setCodeSyntax(v.codeSyntax, "WEB", "--n"); });
    EXPECT_EQ(w.variable(n).codeSyntax.at("WEB"), "--n");
    EXPECT_EQ(w.editor.undoName(), "Edit code syntax");
}

} // namespace
} // namespace pelto
