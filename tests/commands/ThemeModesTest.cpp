// The theme's modes: the mode a page shows, plain and dark modes (colour scales mirrored from the
// mode shown), renaming and deleting.

#include "CommandsFixture.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/model/TokenCategory.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"

namespace pelto::test {
namespace {

using namespace commands;

RGBA grey(double level) {
    return RGBA{level, level, level, 1};
}

// A theme with one mode named `modeName` and tokens: the grey scale 50 ... 950 (each step s has the
// grey s / 1000), "accent", a number "radius-100", "color-gray-150" and "color-blue-100" (no 900).
struct Theme {
    CommandsFixture f;
    std::string theme, light;
    std::map<std::string, std::string> ids;
    explicit Theme(const std::string& modeName = "Mode 1") {
        theme = addCollection(f.doc, "Theme");
        light = pelto::collection(f.doc, theme)->defaultMode;
        updateCollection(f.doc, theme, [&](VariableCollection& c) { c.modes[0].name = modeName; });
        for (const int step : {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950}) {
            const std::string name = "color-gray-" + std::to_string(step);
            ids[name] = *addVariable(f.doc, name, theme, VariableType::color,
                                     VariableValue::makeColor(grey(step / 1000.0)));
        }
        ids["accent"] =
            *addVariable(f.doc, "accent", theme, VariableType::color, VariableValue::makeColor(grey(0.42)));
        ids["radius-100"] =
            *addVariable(f.doc, "radius-100", theme, VariableType::number, VariableValue::makeNumber(4));
        ids["color-gray-150"] = *addVariable(f.doc, "color-gray-150", theme, VariableType::color,
                                             VariableValue::makeColor(grey(0.15)));
        ids["color-blue-100"] = *addVariable(f.doc, "color-blue-100", theme, VariableType::color,
                                             VariableValue::makeColor(grey(0.11)));
        f.start();
    }
    VariableValue value(const std::string& name, const std::string& mode) const {
        return f.d().variables.find(ids.at(name))->second.valuesByMode.at(mode);
    }
};

TEST(ThemeModesTest, DarkModeMirrorsTheScalesOfTheModeShown) {
    Theme t;
    Editor& e = t.f.editor();
    const std::optional<std::string> dark = addDarkMode(e);
    ASSERT_TRUE(dark);
    EXPECT_EQ(t.f.lastStep(), "Add dark mode");
    const VariableCollection theme = *themeCollection(e);
    ASSERT_EQ(theme.modes.size(), 2u);
    EXPECT_EQ(theme.modes[0].name, "Light");
    EXPECT_EQ(theme.modes[1].name, "Dark");
    EXPECT_EQ(theme.defaultMode, t.light);
    EXPECT_EQ(themeMode(e), dark);
    const std::pair<const char*, const char*> mirrored[] = {
        {"color-gray-50", "color-gray-950"},  {"color-gray-950", "color-gray-50"},
        {"color-gray-100", "color-gray-900"}, {"color-gray-400", "color-gray-600"},
        {"color-gray-500", "color-gray-500"}, {"accent", "accent"},
        {"radius-100", "radius-100"},         {"color-gray-150", "color-gray-150"},
        {"color-blue-100", "color-blue-100"},
    };
    for (const auto& [token, source] : mirrored)
        EXPECT_EQ(t.value(token, *dark), t.value(source, t.light)) << token;
    // A second dark mode is "Dark 2".
    const std::optional<std::string> dark2 = addDarkMode(e);
    ASSERT_TRUE(dark2);
    EXPECT_EQ(themeCollection(e)->modes[2].name, "Dark 2");
    // Copied from the mode shown (Dark), so mirrored back to Light's values.
    EXPECT_EQ(t.value("color-gray-50", *dark2), t.value("color-gray-50", t.light));
}

TEST(ThemeModesTest, AModeNamedOtherwiseKeepsItsName) {
    Theme t("Brand");
    addDarkMode(t.f.editor());
    EXPECT_EQ(themeCollection(t.f.editor())->modes[0].name, "Brand");
}

TEST(ThemeModesTest, DarkModeInADocumentWithoutThemeMakesLightAndDark) {
    CommandsFixture f;
    Editor& e = f.start();
    EXPECT_FALSE(themeMode(e));
    const std::optional<std::string> dark = addDarkMode(e);
    ASSERT_TRUE(dark);
    const VariableCollection theme = *themeCollection(e);
    EXPECT_EQ(theme.name, "Theme");
    ASSERT_EQ(theme.modes.size(), 2u);
    EXPECT_EQ(theme.modes[0].name, "Light");
    EXPECT_EQ(theme.modes[1].name, "Dark");
    EXPECT_EQ(f.n(f.page).explicitModes->at(theme.id), *dark);
}

TEST(ThemeModesTest, APlainModeCopiesTheModeShown) {
    Theme t;
    Editor& e = t.f.editor();
    const std::string dark = *addDarkMode(e);
    const std::optional<std::string> extra = addThemeMode(e, "Dark");
    ASSERT_TRUE(extra);
    EXPECT_EQ(t.f.lastStep(), "Add mode");
    EXPECT_EQ(themeCollection(e)->modes.back().name, "Dark 2");
    EXPECT_EQ(t.value("color-gray-50", *extra), t.value("color-gray-50", dark));
    EXPECT_EQ(themeMode(e), extra);
}

TEST(ThemeModesTest, SwitchingStoresOnlyModesOtherThanTheDefault) {
    Theme t;
    Editor& e = t.f.editor();
    const std::string dark = *addThemeMode(e, "Dark");
    const std::size_t steps = t.f.steps();
    setThemeMode(e, dark);
    EXPECT_EQ(t.f.steps(), steps);
    setThemeMode(e, t.light);
    EXPECT_EQ(t.f.lastStep(), "Switch theme mode");
    EXPECT_FALSE(t.f.n(t.f.page).explicitModes->contains(t.theme));
    EXPECT_EQ(themeMode(e), t.light);
    setThemeMode(e, dark);
    EXPECT_EQ(t.f.n(t.f.page).explicitModes->at(t.theme), dark);
}

TEST(ThemeModesTest, DeletingAModeSendsItsPagesToTheDefault) {
    Theme t;
    Editor& e = t.f.editor();
    deleteThemeMode(e, t.light);
    EXPECT_EQ(t.f.steps(), 0u);
    const std::string dark = *addThemeMode(e, "Dark");
    NodeID rect;
    e.perform("Add", [&](Document& d) {
        rect = d.create(NodeKind::rectangle, std::nullopt, t.f.page);
        d.mutate(rect, [&](Node& n) { n.explicitModes.write()[t.theme] = dark; });
    });
    deleteThemeMode(e, t.light);
    EXPECT_EQ(t.f.lastStep(), "Delete mode");
    const VariableCollection theme = *themeCollection(e);
    ASSERT_EQ(theme.modes.size(), 1u);
    EXPECT_EQ(theme.defaultMode, dark);
    EXPECT_EQ(t.f.n(t.f.page).explicitModes->at(t.theme), dark);
    deleteThemeMode(e, dark);
    EXPECT_EQ(themeCollection(e)->modes.size(), 1u);
    // Deleting the mode a page and a layer show clears both pins.
    const std::string other = *addThemeMode(e, "Other");
    e.perform("Pin", [&](Document& d) {
        d.mutate(rect, [&](Node& n) { n.explicitModes.write()[t.theme] = other; });
    });
    deleteThemeMode(e, other);
    EXPECT_FALSE(t.f.n(t.f.page).explicitModes->contains(t.theme));
    EXPECT_FALSE(t.f.n(rect).explicitModes->contains(t.theme));
}

TEST(ThemeModesTest, RenamingTrimsAndAllowsRepeats) {
    Theme t;
    Editor& e = t.f.editor();
    const std::string dark = *addThemeMode(e, "Dark");
    renameThemeMode(e, dark, "   ");
    EXPECT_EQ(themeCollection(e)->modes[1].name, "Dark");
    renameThemeMode(e, dark, " Night ");
    renameThemeMode(e, t.light, "Night");
    EXPECT_EQ(t.f.lastStep(), "Rename mode");
    EXPECT_EQ(themeCollection(e)->modes[0].name, "Night");
    EXPECT_EQ(themeCollection(e)->modes[1].name, "Night");
}

TEST(ThemeModesTest, MirroredAliasesThatWouldReachThemselvesAreNotStored) {
    Theme t;
    Editor& e = t.f.editor();
    // 950 in Light is an alias of 50, so a mirrored 50 would alias itself in Dark.
    e.perform("Alias", [&](Document& d) {
        setVariableValue(d, t.ids["color-gray-950"], t.light,
                         VariableValue::makeAlias(t.ids["color-gray-50"]));
    });
    const std::string dark = *addDarkMode(e);
    EXPECT_EQ(t.value("color-gray-50", dark), t.value("color-gray-50", t.light));
    EXPECT_EQ(t.value("color-gray-950", dark), t.value("color-gray-50", t.light));
}

} // namespace
} // namespace pelto::test
