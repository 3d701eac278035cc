// Theme tokens: the theme made on first use, names made unique among all variables, the category
// table, the starter set, live value edits that end in one step, duplicates and deletion.

#include "CommandsFixture.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "core/model/StarterTheme.h"
#include "core/model/TokenCategory.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"

namespace pelto::test {
namespace {

using namespace commands;

const Variable& variable(const CommandsFixture& f, const std::string& id) {
    return f.d().variables.find(id)->second;
}

TEST(ThemeTokensTest, EachCategoryMakesItsKindOfToken) {
    struct Case {
        TokenCategory category;
        const char* name;
        VariableType type;
        VariableValue value;
        VariableScope scope;
    };
    const Case cases[] = {
        {TokenCategory::color, "color-new", VariableType::color,
         VariableValue::makeColor(RGBA{0.6, 0.6, 0.6, 1}), VariableScope::allFills},
        {TokenCategory::opacity, "opacity-new", VariableType::number, VariableValue::makeNumber(50),
         VariableScope::opacity},
        {TokenCategory::radius, "radius-new", VariableType::number, VariableValue::makeNumber(8),
         VariableScope::cornerRadius},
        {TokenCategory::spacing, "spacing-new", VariableType::number, VariableValue::makeNumber(16),
         VariableScope::gap},
        {TokenCategory::container, "container-new", VariableType::number, VariableValue::makeNumber(640),
         VariableScope::widthHeight},
        {TokenCategory::breakpoint, "breakpoint-new", VariableType::number, VariableValue::makeNumber(1024),
         VariableScope::widthHeight},
        {TokenCategory::fontFamily, "font-new", VariableType::string, VariableValue::makeString("Inter"),
         VariableScope::fontFamily},
        {TokenCategory::fontWeight, "font-weight-new", VariableType::number, VariableValue::makeNumber(400),
         VariableScope::fontWeight},
        {TokenCategory::fontSize, "text-new", VariableType::number, VariableValue::makeNumber(16),
         VariableScope::fontSize},
        {TokenCategory::lineHeight, "leading-new", VariableType::number, VariableValue::makeNumber(150),
         VariableScope::lineHeight},
        {TokenCategory::letterSpacing, "tracking-new", VariableType::number, VariableValue::makeNumber(0),
         VariableScope::letterSpacing},
        {TokenCategory::motion, "motion-new", VariableType::number, VariableValue::makeNumber(200),
         VariableScope::duration},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        Editor& e = f.start();
        const std::optional<std::string> id = createToken(e, c.category);
        ASSERT_TRUE(id) << c.name;
        const Variable& v = variable(f, *id);
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.type, c.type) << c.name;
        EXPECT_EQ(v.category, c.category) << c.name;
        ASSERT_EQ(v.valuesByMode.size(), 1u) << c.name;
        EXPECT_EQ(v.valuesByMode.begin()->second, c.value) << c.name;
        EXPECT_NE(std::find(v.scopes.begin(), v.scopes.end(), c.scope), v.scopes.end()) << c.name;
        EXPECT_EQ(f.lastStep(), "Create token");
    }
}

TEST(ThemeTokensTest, TheFirstTokenMakesTheThemeAndNamesStayUnique) {
    CommandsFixture f;
    Editor& e = f.start();
    EXPECT_FALSE(themeCollection(e));
    const std::string first = *createToken(e, TokenCategory::color);
    const std::optional<VariableCollection> theme = themeCollection(e);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->name, "Theme");
    ASSERT_EQ(theme->modes.size(), 1u);
    EXPECT_EQ(theme->modes[0].name, "Default");
    EXPECT_EQ(theme->variableIDs, std::vector<std::string>{first});
    EXPECT_EQ(variable(f, *createToken(e, TokenCategory::color)).name, "color-new-2");
    // Names are unique among every collection's variables, groups included.
    e.perform("Other", [](Document& d) {
        const std::string other = addCollection(d, "Other");
        (void)addVariable(d, "brand/spacing-new", other, VariableType::number);
    });
    EXPECT_EQ(variable(f, *createToken(e, TokenCategory::spacing, "brand")).name, "brand/spacing-new-2");
    EXPECT_EQ(variable(f, *createToken(e, TokenCategory::spacing, "other")).name, "other/spacing-new");
}

TEST(ThemeTokensTest, LiveValueEditsEndInOneStep) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::string id = *createToken(e, TokenCategory::radius);
    const std::string mode = themeCollection(e)->defaultMode;
    const std::size_t steps = f.steps();
    for (const double v : {10.0, 12.0, 14.0})
        setTokenValue(e, id, mode, VariableValue::makeNumber(v), false);
    EXPECT_EQ(f.steps(), steps);
    setTokenValue(e, id, mode, VariableValue::makeNumber(20), true);
    EXPECT_EQ(f.steps(), steps + 1);
    EXPECT_EQ(f.lastStep(), "Edit token");
    EXPECT_EQ(variable(f, id).valuesByMode.at(mode), VariableValue::makeNumber(20));
    e.undo();
    EXPECT_EQ(variable(f, id).valuesByMode.at(mode), VariableValue::makeNumber(8));
    // An alias of the token to itself is never stored.
    setTokenValue(e, id, mode, VariableValue::makeAlias(id), true);
    EXPECT_EQ(variable(f, id).valuesByMode.at(mode), VariableValue::makeNumber(8));
}

TEST(ThemeTokensTest, RenameTrimsAndDuplicatesStandAfterTheirSource) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::string id = *createToken(e, TokenCategory::color);
    const std::string after = *createToken(e, TokenCategory::color);
    renameToken(e, id, "  color-blue-500 ");
    EXPECT_EQ(variable(f, id).name, "color-blue-500");
    EXPECT_EQ(f.lastStep(), "Rename token");
    const std::size_t steps = f.steps();
    renameToken(e, id, "   ");
    renameToken(e, id, "color-blue-500");
    EXPECT_EQ(f.steps(), steps);
    const std::string copy1 = *duplicateToken(e, id);
    const std::string copy2 = *duplicateToken(e, id);
    EXPECT_EQ(variable(f, copy1).name, "color-blue-500-copy");
    EXPECT_EQ(variable(f, copy2).name, "color-blue-500-copy-2");
    EXPECT_EQ(variable(f, copy2).valuesByMode, variable(f, id).valuesByMode);
    EXPECT_EQ(variable(f, copy2).category, TokenCategory::color);
    EXPECT_EQ(copy1.substr(0, 2), "V:");
    EXPECT_EQ(themeCollection(e)->variableIDs, (std::vector<std::string>{id, copy2, copy1, after}));
    EXPECT_EQ(f.lastStep(), "Duplicate token");
    EXPECT_FALSE(duplicateToken(e, "V:missing"));
}

TEST(ThemeTokensTest, TheStarterThemeNeverOverwritesATokenOfItsNames) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::string mine = *createToken(e, TokenCategory::color);
    renameToken(e, mine, "color-gray-50");
    const Variable before = variable(f, mine);
    applyStarterTheme(e);
    EXPECT_EQ(f.lastStep(), "Use starter theme");
    EXPECT_EQ(variable(f, mine), before);
    EXPECT_EQ(f.d().variables.size(), StarterTheme::tokens().size());
    const std::size_t steps = f.steps();
    applyStarterTheme(e);
    EXPECT_EQ(f.d().variables.size(), StarterTheme::tokens().size());
    EXPECT_EQ(f.steps(), steps);
}

TEST(ThemeTokensTest, DeletingNamesItsStepByCount) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::string a = *createToken(e, TokenCategory::color);
    const std::string b = *createToken(e, TokenCategory::color);
    const std::string c = *createToken(e, TokenCategory::color);
    const std::size_t steps = f.steps();
    deleteTokens(e, {});
    EXPECT_EQ(f.steps(), steps);
    deleteTokens(e, {a});
    EXPECT_EQ(f.lastStep(), "Delete token");
    deleteTokens(e, {b, c});
    EXPECT_EQ(f.lastStep(), "Delete tokens");
    EXPECT_TRUE(f.d().variables.empty());
    EXPECT_TRUE(themeCollection(e)->variableIDs.empty());
}

} // namespace
} // namespace pelto::test
