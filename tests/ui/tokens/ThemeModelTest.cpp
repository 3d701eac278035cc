#include "ui/tokens/ThemeList.h"
#include "ui/tokens/ThemeSnapshot.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelto {
namespace {

struct ThemeDoc {
    Document doc = Document::empty();
    std::string collection = addCollection(doc, "Theme");
    std::string mode = pelto::collection(doc, collection)->defaultMode;

    std::string add(const std::string& name, VariableType type, std::optional<VariableValue> value,
                    std::optional<TokenCategory> category = std::nullopt,
                    std::vector<VariableScope> scopes = {}) {
        const std::string id = *addVariable(doc, name, collection, type, std::move(value));
        Variable& v = doc.variables.write().at(id);
        v.category = category;
        v.scopes = std::move(scopes);
        return id;
    }
    void alias(const std::string& from, const std::string& to) {
        doc.variables.write().at(from).valuesByMode[mode] = VariableValue::makeAlias(to);
    }
    ThemeSnapshot snapshot() const {
        return ThemeSnapshot::make(doc, pelto::collection(doc, collection), std::nullopt);
    }
};

std::vector<std::string> sectionKeys(const ThemeSnapshot& s) {
    std::vector<std::string> keys;
    for (const auto& section : s.sections)
        keys.push_back(sectionKey(section.category));
    return keys;
}

TEST(ThemeSnapshot, WithoutCollectionIsEmpty) {
    const Document doc = Document::empty();
    EXPECT_EQ(ThemeSnapshot::make(doc, nullptr, std::nullopt), ThemeSnapshot{});
    auto clock = std::make_shared<FakeClock>();
    Editor editor(Document::empty(), clock);
    EXPECT_EQ(ThemeSnapshot::make(editor), ThemeSnapshot{});
}

TEST(ThemeSnapshot, MissingIdsCountButMakeNoToken) {
    ThemeDoc t;
    updateCollection(t.doc, t.collection, [](VariableCollection& c) {
        c.variableIDs = {"V:gone1", "V:gone2"};
    });
    const ThemeSnapshot s = t.snapshot();
    EXPECT_EQ(s.count, 2);
    EXPECT_TRUE(s.sections.empty());
    EXPECT_EQ(s.current, t.mode);
    EXPECT_EQ(s.defaultMode, t.mode);
}

TEST(ThemeSnapshot, SectionsInCategoryOrderOtherLast) {
    ThemeDoc t;
    t.add("flag", VariableType::boolean, VariableValue::makeBool(true));
    t.add("plain", VariableType::number, VariableValue::makeNumber(3));
    t.add("label", VariableType::string, VariableValue::makeString("x"));
    t.add("fade", VariableType::number, VariableValue::makeNumber(50), TokenCategory::opacity);
    t.add("bg", VariableType::color, VariableValue::makeColor({1, 0, 0, 1}), TokenCategory::color);
    const ThemeSnapshot s = t.snapshot();
    EXPECT_EQ(sectionKeys(s), (std::vector<std::string>{"color", "opacity", "other"}));
    const auto& other = s.sections.back().tokens;
    ASSERT_EQ(other.size(), 3u);
    struct Case {
        std::string name, value;
    };
    const Case cases[] = {{"flag", "True"}, {"plain", ""}, {"label", ""}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other[i].name, cases[i].name);
        EXPECT_EQ(other[i].value, cases[i].value) << cases[i].name;
    }
    EXPECT_EQ(s.sections[1].tokens[0].value, "50%");
    EXPECT_EQ(s.sections[0].tokens[0].value, "FF0000");
    EXPECT_EQ(s.sections[0].tokens[0].color, (RGBA{1, 0, 0, 1}));
}

TEST(ThemeSnapshot, AliasesShowTheirTargetMissingTargetsShowNothing) {
    ThemeDoc t;
    const std::string base =
        t.add("base", VariableType::color, VariableValue::makeColor({0, 0, 1, 1}), TokenCategory::color);
    const std::string link = t.add("link", VariableType::color, std::nullopt, TokenCategory::color);
    const std::string lost = t.add("lost", VariableType::color, std::nullopt, TokenCategory::color);
    t.alias(link, base);
    t.alias(lost, "V:nowhere");
    const ThemeSnapshot snapshot = t.snapshot();
    const auto& tokens = snapshot.sections.at(0).tokens;
    EXPECT_EQ(tokens[1].value, "0000FF");
    EXPECT_EQ(tokens[1].color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(tokens[2].value, "");
    EXPECT_EQ(tokens[2].color, std::nullopt);
}

TEST(ThemeSnapshot, NumbersOutsideTheIntegerRangeAreNeverCast) {
    ThemeDoc t;
    const double values[] = {std::numeric_limits<double>::infinity(), std::nan(""), 1e300, -1e19};
    for (double v : values)
        t.add("n", VariableType::number, VariableValue::makeNumber(v), TokenCategory::spacing);
    const ThemeSnapshot snapshot = t.snapshot();
    const auto& tokens = snapshot.sections.at(0).tokens;
    EXPECT_EQ(tokens[0].value, "inf");
    EXPECT_TRUE(tokens[1].value == "nan" || tokens[1].value == "-nan") << tokens[1].value;
    // Huge numbers show their magnitude and sign, not a digit string any row cuts.
    EXPECT_EQ(tokens[2].value, "1e300");
    EXPECT_EQ(tokens[3].value, "-1e19");
}

TEST(ThemeSym, IconsAndTheFullList) {
    EXPECT_EQ(ThemeSym::symbol(TokenCategory::color), "color-palette");
    EXPECT_EQ(ThemeSym::symbol(TokenCategory::letterSpacing), "squized");
    EXPECT_EQ(ThemeSym::symbol(std::nullopt), "variables");
    ASSERT_EQ(ThemeSym::all.size(), 15u);
    EXPECT_EQ(ThemeSym::all[11], "animation");
    EXPECT_EQ(ThemeSym::all[14], "table");
}

ThemeSnapshot::Token token(const std::string& id, const std::string& name) {
    return {id, name, TokenCategory::color, "", std::nullopt};
}

struct Line {
    std::string identity, title;
    int depth;
    std::vector<std::string> parents;
    bool operator==(const Line&) const = default;
};

std::vector<Line> lines(const std::vector<ThemeList::Entry>& entries) {
    std::vector<Line> out;
    for (const auto& e : entries)
        out.push_back({e.identity(), e.title, e.depth, e.parents});
    return out;
}

TEST(ThemeList, TheWorkedExample) {
    const auto entries = ThemeList::entries({token("1", "Brand/Primary"), token("2", "Accent"),
                                             token("3", "Brand/Dark/Primary"), token("4", "brand/Secondary")},
                                            "color");
    const std::vector<Line> expected = {
        {"2", "Accent", 0, {}},
        {"g:color|Brand", "Brand", 0, {}},
        {"1", "Primary", 1, {"color|Brand"}},
        {"g:color|Brand/Dark", "Dark", 1, {"color|Brand"}},
        {"3", "Primary", 2, {"color|Brand", "color|Brand/Dark"}},
        {"g:color|brand", "brand", 0, {}},
        {"4", "Secondary", 1, {"color|brand"}},
    };
    EXPECT_EQ(lines(entries), expected);
}

TEST(ThemeList, TrimmingAndEmptyPieces) {
    struct Case {
        const char* label;
        std::vector<ThemeSnapshot::Token> tokens;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        {"leading slash is ungrouped",
         {token("1", "/Primary"), token("2", "Primary")},
         {{"1", "Primary", 0, {}}, {"2", "Primary", 0, {}}}},
        {"trailing slash",
         {token("1", "Brand/"), token("2", "Brand/A")},
         {{"1", "Brand", 0, {}}, {"g:color|Brand", "Brand", 0, {}}, {"2", "A", 1, {"color|Brand"}}}},
        {"blanks trimmed for grouping, not sorting",
         {token("1", "Brand /Primary"), token("2", "Brand/Secondary"), token("3", "Brand/Third")},
         {{"g:color|Brand", "Brand", 0, {}},
          {"2", "Secondary", 1, {"color|Brand"}},
          {"3", "Third", 1, {"color|Brand"}},
          {"1", "Primary", 1, {"color|Brand"}}}},
        {"double slash", {token("1", "a//b")}, {{"g:color|a", "a", 0, {}}, {"1", "b", 1, {"color|a"}}}},
        {"collection order inside a folder",
         {token("2", "f/z"), token("1", "f/a")},
         {{"g:color|f", "f", 0, {}}, {"2", "z", 1, {"color|f"}}, {"1", "a", 1, {"color|f"}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines(ThemeList::entries(c.tokens, "color")), c.expected) << c.label;
}

TEST(ThemeList, CollapsedAncestorAndHiddenByGroup) {
    const std::set<std::string> collapsed = {"color|Brand", "spacing"};
    struct Case {
        std::string key;
        bool hidden;
    };
    const Case ancestors[] = {
        {"color|Brand", false}, // its own key is never asked
        {"color|Brand/Dark", true}, {"color|Brand/Dark/Deep", true}, {"color|Other/Dark", false},
        {"color", false},           {"spacing|Brand/Dark", false},
    };
    for (const Case& c : ancestors)
        EXPECT_EQ(ThemeList::collapsedAncestor(c.key, collapsed), c.hidden) << c.key;

    ThemeList::Entry row;
    row.parents = {"color|Brand", "color|Brand/Dark"};
    EXPECT_TRUE(ThemeList::hiddenByGroup(row, "", collapsed));
    EXPECT_FALSE(ThemeList::hiddenByGroup(row, "dark", collapsed));
    row.parents = {"color|Other"};
    EXPECT_FALSE(ThemeList::hiddenByGroup(row, "", collapsed));
}

TEST(ThemeList, Search) {
    EXPECT_EQ(ThemeList::normalisedQuery("  BrAnd\t"), "brand");
    EXPECT_EQ(ThemeList::normalisedQuery("   "), "");
    EXPECT_TRUE(ThemeList::matches(token("1", "Brand/Primary"), "brand/pri"));
    EXPECT_FALSE(ThemeList::matches(token("1", "Brand/Primary"), "accent"));
}

} // namespace
} // namespace pelto
