// The preferences submenu, the settings of the search palette, the "Actions…" items and the palette
// entries, driven through the application object's own menus and real key events (offscreen).

#include "app/shell/PreferencesMenu.h"

#include "../windows/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "UpdateTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandItem.h"
#include "app/shell/MenuBar.h"
#include "app/shell/PaletteEntries.h"
#include "app/shell/Updater.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/PanelHostView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "services/SettingsStore.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PromptSheet.h"
#include "ui/foundation/DSColor.h"
#include "ui/toolbar/ZoomMenu.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pelto::preferencesmenutest {

namespace fs = std::filesystem;

/// The item titled `title` under `menu`, following `path` through its submenus; none when missing.
CommandItem* itemAt(QMenu& menu, const std::vector<QString>& path) {
    QMenu* current = &menu;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        QMenu* next = nullptr;
        for (QAction* each : current->actions())
            if (each->menu() && each->text() == path[i])
                next = each->menu();
        if (!next)
            return nullptr;
        current = next;
    }
    for (QAction* each : current->actions())
        if (each->text() == path.back() && !isHiddenItem(each))
            return qobject_cast<CommandItem*>(each);
    return nullptr;
}

std::vector<std::string> titles(QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* each : menu.actions())
        if (!isHiddenItem(each))
            out.push_back(each->isSeparator() ? "—" : each->text().toStdString());
    return out;
}

QMenu* submenuOf(QMenu& menu, const QString& title) {
    for (QAction* each : menu.actions())
        if (each->menu() && each->text() == title)
            return each->menu();
    return nullptr;
}

/// The prompt sheet open now, if any.
PromptSheet* openPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = dynamic_cast<PromptSheet*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

void type(FormTextField& field, const QString& text) {
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, text);
}

const SearchItem* findItem(const std::vector<SearchItem>& items, const std::string& id) {
    for (const SearchItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

struct PrefsFixture : shelltest::ShellApp {
    std::vector<SearchTab> searches;

    PrefsFixture() {
        start([this](AppDelegate& delegate) {
            delegate.presentSearch = [this](std::function<std::vector<SearchItem>()>, QWidget*,
                                            SearchTab tab) { searches.push_back(tab); };
        });
    }
    ~PrefsFixture() override {
        if (PromptSheet* sheet = openPrompt())
            sheet->reject();
        app.reset();
        // The theme is the application's: later tests start from the desktop's again.
        QApplication::setPalette(QPalette());
    }

    QMenu& preferencesMenu() const {
        QMenu* pelto = bar->menu(QStringLiteral("Pelto"));
        EXPECT_NE(pelto, nullptr);
        QMenu* prefs = submenuOf(*pelto, QStringLiteral("Preferences"));
        EXPECT_NE(prefs, nullptr);
        return *prefs;
    }

    /// Fires the preferences command at `path` below the "Preferences" submenu.
    void choose(const std::vector<QString>& path) {
        CommandItem* item = itemAt(preferencesMenu(), path);
        ASSERT_NE(item, nullptr) << path.back().toStdString();
        item->fire();
    }
};

// ---- The submenu

TEST_F(PrefsFixture, TheSubmenuSitsAfterTheActionsItemsAndInThePopupWithEveryGroupInOrder) {
    QMenu* pelto = bar->menu(QStringLiteral("Pelto"));
    ASSERT_NE(pelto, nullptr);
    EXPECT_EQ(titles(*pelto),
              (std::vector<std::string>{"About Pelto", "Check for Updates…", "—", "Actions…", "Preferences",
                                        "—", "Hide Pelto", "Hide Others", "Show All", "—", "Quit Pelto"}));
    const std::unique_ptr<QMenu> popup = MenuBar::buildPopupMenu(app->menuHooks());
    QMenu* popupPrefs = submenuOf(*popup, QStringLiteral("Preferences"));
    ASSERT_NE(popupPrefs, nullptr);
    EXPECT_NE(popupPrefs, &preferencesMenu()) << "the popup has items of its own";

    const std::vector<std::string> expected{"Profile…", "File Storage…", "Sharing Account…", "—",
                                            "Snapping", "Canvas",        "Editing",          "Zoom and mouse",
                                            "—",        "Theme",         "Nudge amount…",    "—",
                                            "Updates"};
    // Without an e-mail sign-up offered, subscribed to or pending, no "Email Updates…" anywhere.
    EXPECT_EQ(titles(preferencesMenu()), expected);
    EXPECT_EQ(titles(*popupPrefs), expected);
    EXPECT_EQ(findItem(app->preferenceCommands().settingsSearchItems(), "email-updates"), nullptr);

    const std::map<QString, std::vector<std::string>> groups{
        {"Snapping", {"Snap to geometry", "Snap to objects", "Snap to pixel grid", "Snap to layout guides"}},
        {"Canvas",
         {"Highlight layers on hover", "Show dimensions on objects", "Hide canvas UI during changes"}},
        {"Editing",
         {"Keep tool selected after use", "Rename duplicated layers", "Flip objects while resizing",
          "Use number keys for opacity", "Ctrl+click opens right click menus"}},
        {"Zoom and mouse",
         {"Keyboard zooms into selection", "Invert zoom direction", "Use scroll wheel zoom",
          "Right-click and drag to pan"}},
        {"Theme", {"Light", "Dark", "System"}},
        {"Updates", {"Check for Updates Automatically", "Download and Install Automatically"}},
    };
    for (const auto& [title, rows] : groups) {
        QMenu* sub = submenuOf(preferencesMenu(), title);
        ASSERT_NE(sub, nullptr) << title.toStdString();
        EXPECT_EQ(titles(*sub), rows) << title.toStdString();
    }
    CommandItem* pixelGrid = itemAt(preferencesMenu(), {"Snapping", "Snap to pixel grid"});
    ASSERT_NE(pixelGrid, nullptr);
    EXPECT_EQ(pixelGrid->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Apostrophe));
}

TEST_F(PrefsFixture, CheckMarksFollowTheSharedPreferencesEachTimeTheMenuIsValidated) {
    host().showHome();
    Preferences& prefs = app->preferences();
    CommandItem* item = itemAt(preferencesMenu(), {"Editing", "Keep tool selected after use"});
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->validate()) << "enabled with only Home";
    EXPECT_FALSE(item->isChecked());
    prefs.set(Preferences::Switch::keepToolSelected, true);
    (void)item->validate();
    EXPECT_TRUE(item->isChecked());
    item->fire();
    EXPECT_FALSE(prefs.value(Preferences::Switch::keepToolSelected));
    EXPECT_EQ(settings.boolean("Pelto.pref.keepToolSelected"), false) << "written at once";
}

TEST_F(PrefsFixture, TheSnapSwitchesReachEveryOpenEditorAndTheOthersNone) {
    EditorWindowController& first = app->shell().newDocument();
    EditorWindowController& second = app->shell().newDocument();
    struct Case {
        const char* group;
        const char* title;
        bool reachesEditors;
    };
    const Case cases[] = {
        {"Snapping", "Snap to geometry", false},         {"Snapping", "Snap to objects", true},
        {"Snapping", "Snap to pixel grid", true},        {"Snapping", "Snap to layout guides", false},
        {"Canvas", "Show dimensions on objects", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each editor's own switches set by hand against the preferences: only a carry-over changes them.
        for (Editor* editor : {&first.editor(), &second.editor()}) {
            editor->setSnapToObjects(!app->preferences().value(Preferences::Switch::snapToObjects));
            editor->setSnapToPixelGrid(!app->preferences().value(Preferences::Switch::snapToPixelGrid));
        }
        choose({c.group, c.title});
        for (Editor* editor : {&first.editor(), &second.editor()}) {
            EXPECT_EQ(editor->snapToObjects() == app->preferences().value(Preferences::Switch::snapToObjects),
                      c.reachesEditors);
            EXPECT_EQ(editor->snapToPixelGrid() ==
                          app->preferences().value(Preferences::Switch::snapToPixelGrid),
                      c.reachesEditors);
        }
    }
}

TEST_F(PrefsFixture, TheSnapToPixelGridKeyFlipsItInEveryEditorFromTheKeyboard) {
    EditorWindowController& back = app->shell().newDocument();
    EditorWindowController& front = app->shell().newDocument();
    front.canvas().setFocus();
    const bool before = app->preferences().value(Preferences::Switch::snapToPixelGrid);
    QTest::keyClick(&front.canvas(), Qt::Key_Apostrophe, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(app->preferences().value(Preferences::Switch::snapToPixelGrid), before);
    EXPECT_NE(back.editor().snapToPixelGrid(), before);
    EXPECT_NE(front.editor().snapToPixelGrid(), before);
}

TEST_F(PrefsFixture, EveryTabFollowsTheCanvasAndGesturePreferencesFromItsOpening) {
    Preferences& prefs = app->preferences();
    prefs.set(Preferences::Switch::useNumberKeysForOpacity, false);
    prefs.set(Preferences::Switch::flipWhileResizing, true);
    EditorWindowController& before = app->shell().newDocument();
    EXPECT_FALSE(before.canvas().inputPreferences.useNumberKeysForOpacity) << "taken when the tab opens";
    EXPECT_TRUE(before.interaction().preferences.flipWhileResizing);
    EXPECT_TRUE(before.interaction().preferences.applyDefaults) << "new layers take the default look";
    EditorWindowController& after = app->shell().newDocument();
    choose({"Canvas", "Highlight layers on hover"});
    choose({"Editing", "Keep tool selected after use"});
    choose({"Editing", "Use number keys for opacity"});
    for (EditorWindowController* tab : {&before, &after}) {
        EXPECT_FALSE(tab->canvas().inputPreferences.highlightLayersOnHover);
        EXPECT_FALSE(tab->interaction().preferences.highlightLayersOnHover);
        EXPECT_TRUE(tab->interaction().preferences.keepToolSelected);
        EXPECT_TRUE(tab->canvas().inputPreferences.useNumberKeysForOpacity);
    }
}

TEST_F(PrefsFixture, TheInspectorsZoomMenuReadsAndSetsTheStoredSnapToLayoutGuides) {
    Preferences& prefs = app->preferences();
    EditorWindowController& tab = app->shell().newDocument();
    auto* zoom = tab.rightHost().findChild<ZoomMenu*>();
    ASSERT_NE(zoom, nullptr) << "the zoom control ends the inspector's tab row";
    EXPECT_EQ(zoom->label(), QStringLiteral("100%"));
    const auto snapItem = [&]() -> DarkMenu::Item {
        for (const auto& item : zoom->items(zoom->snapshot()))
            if (item && item->title == QStringLiteral("Snap to layout guides"))
                return *item;
        ADD_FAILURE() << "no snap item";
        return {};
    };
    for (const bool stored : {true, false}) {
        prefs.set(Preferences::Switch::snapToLayoutGrids, stored);
        const DarkMenu::Item item = snapItem();
        EXPECT_EQ(item.checked, stored);
        item.action();
        EXPECT_EQ(prefs.value(Preferences::Switch::snapToLayoutGrids), !stored) << "the pick is stored";
        EXPECT_EQ(tab.interaction().preferences.snapToLayoutGrids, !stored) << "and reaches the gestures";
    }
}

TEST_F(PrefsFixture, TheViewAndEditMenusShareTheOnePreferencesObject) {
    EditorWindowController& tab = app->shell().newDocument();
    QMenu* view = bar->menu(QStringLiteral("View"));
    ASSERT_NE(view, nullptr);
    CommandItem* animate = itemAt(*view, {"Animate shaders"});
    ASSERT_NE(animate, nullptr);
    EXPECT_TRUE(animate->validate());
    EXPECT_TRUE(animate->isChecked());
    animate->fire();
    EXPECT_FALSE(app->preferences().value(Preferences::Switch::animateShaders))
        << "a second copy of the preferences would leave the tabs' canvases animating";
    (void)animate->validate();
    EXPECT_FALSE(animate->isChecked());
    (void)tab;
}

// ---- Theme and nudge

TEST_F(PrefsFixture, AThemeChoiceSetsTheApplicationsPaletteAndSystemClearsIt) {
    struct Case {
        const char* title;
        Preferences::Theme theme;
        bool ownPalette;
        Appearance shown;
    };
    const Case cases[] = {
        {"Dark", Preferences::Theme::dark, true, Appearance::dark},
        {"Light", Preferences::Theme::light, true, Appearance::light},
        {"Dark", Preferences::Theme::dark, true, Appearance::dark},
        {"System", Preferences::Theme::system, false, Appearance::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        choose({"Theme", c.title});
        EXPECT_EQ(app->preferences().theme(), c.theme);
        EXPECT_EQ(settings.string("Pelto.pref.theme"),
                  std::string(c.title == std::string("Dark")    ? "dark"
                              : c.title == std::string("Light") ? "light"
                                                                : "system"));
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_SetPalette), c.ownPalette)
            << "System leaves the desktop's palette in charge, so its later changes show at once";
        if (c.ownPalette) {
            EXPECT_EQ(appearanceOf(QApplication::palette()), c.shown);
        }
        for (const char* other : {"Light", "Dark", "System"}) {
            CommandItem* item = itemAt(preferencesMenu(), {"Theme", other});
            (void)item->validate();
            EXPECT_EQ(item->isChecked(), std::string(other) == c.title) << other;
        }
    }
}

TEST_F(PrefsFixture, TheNudgePromptOpensOverTheWindowAndStoresOnlyPositiveFiniteValues) {
    EditorWindowController& tab = app->shell().newDocument();
    struct Case {
        const char* small;
        const char* big;
        double expectedSmall;
        double expectedBig;
    };
    const Case cases[] = {
        {"2", "0", 2, 10},
        {"2,5", "-3", 2.5, 10},
        {"inf", "12,5", 2.5, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.small) + " / " + c.big);
        choose({"Nudge amount…"});
        PromptSheet* sheet = openPrompt();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->parentWidget(), &host());
        type(sheet->field(0), QString::fromUtf8(c.small));
        type(sheet->field(1), QString::fromUtf8(c.big));
        QWidget& save = sheet->button(0);
        QTest::mouseClick(&save, Qt::LeftButton, {}, save.rect().center());
        EXPECT_EQ(app->preferences().smallNudge(), c.expectedSmall);
        EXPECT_EQ(app->preferences().bigNudge(), c.expectedBig);
        EXPECT_EQ(tab.canvas().inputPreferences.smallNudge, c.expectedSmall) << "the arrow keys follow";
        EXPECT_EQ(tab.canvas().inputPreferences.bigNudge, c.expectedBig);
    }
    const auto items = app->preferenceCommands().settingsSearchItems();
    const SearchItem* nudge = findItem(items, "nudge");
    ASSERT_NE(nudge, nullptr);
    EXPECT_EQ(nudge->detail, "2.5 / 12.5");
}

// ---- Updates

/// A release source that counts the checks and has nothing newer.
class CountingSource final : public ReleaseSource {
public:
    int checks = 0;
    void latest(std::function<void(Latest)> done) override {
        ++checks;
        done({std::nullopt, std::nullopt});
    }
    void downloadLatest(const fs::path&, std::function<void(Download)> done) override {
        done({{}, {}, {}, std::string("none")});
    }
};

class SilentDialogs final : public UpdaterDialogs {
public:
    Answer ask(const Question&) override { return {}; }
    void alert(const std::string&, const std::string&) override {}
    OfferAnswer offer(const std::string&, const std::string&, bool) override { return OfferAnswer::later; }
    bool offerRestart(const std::string&, const std::string&) override { return false; }
    void showProgress(std::function<void()>) override {}
    bool raiseProgress() override { return false; }
    void hideProgress() override {}
    bool isQuiet() override { return true; }
    bool terminate() override { return false; }
};

TEST(PreferenceUpdatesTest, TurningChecksOnFromTheMenuChecksAtOnceAndFromThePaletteDoesNot) {
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    SettingsStore settings{(root / "settings.ini").string()};
    Preferences preferences(settings);
    CountingSource source;
    SilentDialogs dialogs;
    testing::SigningKey key;
    UpdaterEnvironment environment;
    environment.build = 10;
    environment.key = key.publicKey();
    environment.bundle = root / "Pelto.app";
    environment.now = [] { return 800'000'000.0; };
    environment.after = [](double, std::function<void()>) {};
    Updater updater(settings, environment, source, dialogs);
    PreferenceCommands::App app;
    app.updater = [&updater] { return &updater; };
    PreferenceCommands commands(preferences, settings, app);
    const std::unique_ptr<QMenu> menu(commands.menu()->menu());
    CommandItem* check = itemAt(*menu, {"Updates", "Check for Updates Automatically"});
    CommandItem* install = itemAt(*menu, {"Updates", "Download and Install Automatically"});
    ASSERT_NE(check, nullptr);
    ASSERT_NE(install, nullptr);
    const auto runSetting = [&](const std::string& id) {
        const std::vector<SearchItem> items = commands.settingsSearchItems();
        const SearchItem* item = findItem(items, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->keepsOpen);
        item->run();
    };

    check->fire();
    EXPECT_TRUE(commands.checksAutomatically());
    EXPECT_EQ(source.checks, 1) << "the menu turns checks on and looks at once";
    (void)check->validate();
    EXPECT_TRUE(check->isChecked());
    check->fire();
    EXPECT_FALSE(commands.checksAutomatically());
    EXPECT_EQ(source.checks, 1) << "turning off looks for nothing";

    runSetting("updates-check");
    EXPECT_TRUE(commands.checksAutomatically());
    EXPECT_EQ(source.checks, 1) << "the palette only stores the choice";
    EXPECT_EQ(findItem(commands.settingsSearchItems(), "updates-check")->isOn, true);

    runSetting("updates-check");
    install->fire();
    EXPECT_TRUE(commands.installsAutomatically());
    EXPECT_TRUE(commands.checksAutomatically()) << "installing on its own implies checking";
    runSetting("updates-install");
    EXPECT_FALSE(commands.installsAutomatically());
}

TEST(PreferenceCommandsTest, OnboardingItemsBringTheWindowForwardAndTheItemsOutliveNothing) {
    QTemporaryDir folder;
    SettingsStore settings{(folder.path() + "/settings.ini").toStdString()};
    Preferences preferences(settings);
    QWidget window;
    std::vector<std::pair<OnboardingMode, QWidget*>> presented;
    PreferenceCommands::App app;
    app.window = [&window] { return &window; };
    app.presentOnboarding = [&presented](OnboardingMode mode, QWidget& over) {
        presented.emplace_back(mode, &over);
    };
    app.profileName = [] { return std::string("Ada"); };
    auto commands = std::make_unique<PreferenceCommands>(preferences, settings, app);
    const std::unique_ptr<QMenu> menu(commands->menu()->menu());
    itemAt(*menu, {"File Storage…"})->fire();
    EXPECT_TRUE(window.isVisible()) << "the window is shown before the sheet opens on it";
    const std::vector<SearchItem> items = commands->settingsSearchItems();
    EXPECT_EQ(findItem(items, "profile")->detail, "Ada");
    findItem(items, "profile")->run();
    EXPECT_EQ(presented, (std::vector<std::pair<OnboardingMode, QWidget*>>{
                             {OnboardingMode::storage, &window}, {OnboardingMode::profile, &window}}));

    // Items kept past their commands do nothing and show no mark.
    commands.reset();
    CommandItem* snap = itemAt(*menu, {"Snapping", "Snap to objects"});
    ASSERT_NE(snap, nullptr);
    snap->fire();
    (void)snap->validate();
    EXPECT_FALSE(snap->isChecked());
    findItem(items, "pref-Snap to objects")->run();
    EXPECT_TRUE(preferences.value(Preferences::Switch::snapToObjects));
}

// ---- Actions items and the search palette

TEST_F(PrefsFixture, EachActionsKeyOpensTheSearchOnTheAllTab) {
    host().showHome();
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_K, "⌘K"}, {Qt::Key_Comma, "⌘, (hidden)"}, {Qt::Key_Slash, "⌘/ (hidden)"}};
    for (const auto& [key, name] : keys) {
        searches.clear();
        QTest::keyClick(&host(), key, Qt::ControlModifier);
        EXPECT_EQ(searches, std::vector<SearchTab>{SearchTab::all}) << name;
    }
    QMenu* help = bar->menu(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    searches.clear();
    itemAt(*help, {"Actions…"})->fire();
    EXPECT_EQ(searches, std::vector<SearchTab>{SearchTab::all});
    QMenu* pelto = bar->menu(QStringLiteral("Pelto"));
    EXPECT_FALSE(itemAt(*pelto, {"Actions…"})->icon().isNull()) << "the visible item shows the search icon";
}

TEST_F(PrefsFixture, WithOnlyHomeTheSearchListsEveryCommandThenTheSettings) {
    host().showHome();
    const std::vector<SearchItem> items = app->searchItems();
    std::size_t actions = 0;
    while (actions < items.size() && items[actions].tab == SearchTab::actions)
        ++actions;
    ASSERT_GT(actions, 0u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SearchItem& item = items[i];
        if (i < actions) {
            // The id carries the position and the command's title; the heading is the top menu.
            EXPECT_EQ(item.id.rfind("action-" + std::to_string(i) + "-", 0), 0u) << item.id;
            EXPECT_EQ(item.group, item.detail.substr(0, item.detail.find(" › "))) << item.detail;
            EXPECT_EQ(item.icon, "layout-grid-2");
            EXPECT_FALSE(item.isOn.has_value());
            EXPECT_FALSE(item.keepsOpen);
        } else {
            EXPECT_EQ(item.tab, SearchTab::settings) << item.id << ": settings come after every command";
            EXPECT_TRUE(item.enabled);
        }
    }
    EXPECT_EQ(items[actions].id, "profile");

    std::map<std::string, const SearchItem*> byPathAndTitle;
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < actions; ++i) {
        // A checked command's title carries its check mark ("✓ Snap to pixel grid").
        std::string title = items[i].title;
        if (title.rfind("✓ ", 0) == 0)
            title.erase(0, std::string("✓ ").size());
        const std::string key = items[i].detail + "|" + title;
        byPathAndTitle[key] = &items[i];
        ++counts[key];
    }
    for (const auto& [key, count] : counts)
        EXPECT_EQ(count, 1) << key << " is listed once";
    struct Expect {
        const char* key;
        bool listed;
        bool enabled = false;
        const char* shortcut = "";
    };
    const Expect expected[] = {
        {"File|New design", true, true, "⌘N"},
        {"Edit|Delete", true, false, "⌫"},
        {"Edit|Cut", true, true, "⌘X"},            // a hidden command is an entry
        {"View|Show/Hide UI", true, false, "⌘\\"}, // its hidden second key gives no second entry
        {"Preferences › Snapping|Snap to pixel grid", true, true, "⇧⌘'"},
        {"Help|About Pelto", true, true, ""},
        {"|Actions…", false},
        {"Pelto|Check for Updates…", false},
        {"Window|Home", false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.key);
        const auto found = byPathAndTitle.find(e.key);
        ASSERT_EQ(found != byPathAndTitle.end(), e.listed);
        if (!e.listed)
            continue;
        EXPECT_EQ(found->second->enabled, e.enabled);
        EXPECT_EQ(found->second->shortcut, e.shortcut);
    }
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const SearchItem& item) { return item.title == "Zoom to selection"; }),
              1)
        << "an alias twin is no entry";
}

TEST_F(PrefsFixture, SettingsItemsShowTheValuesAsTheyAreWhenTheListIsMade) {
    Preferences& prefs = app->preferences();
    prefs.set(Preferences::Switch::invertZoomDirection, true);
    prefs.setTheme(Preferences::Theme::dark);
    const std::vector<SearchItem> items = app->preferenceCommands().settingsSearchItems();
    std::vector<std::string> ids;
    for (const SearchItem& item : items)
        ids.push_back(item.id);
    const std::vector<std::string> head{"profile", "file-storage", "pref-Snap to geometry"};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), ids.begin()));
    const std::vector<std::string> tail{"theme-light", "theme-dark",    "theme-system",
                                        "nudge",       "updates-check", "updates-install"};
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), ids.rbegin()));
    EXPECT_EQ(ids.size(), 2u + 16u + 3u + 3u);

    struct Expect {
        const char* id;
        const char* group;
        const char* title;
        const char* detail;
        std::optional<bool> isOn;
        bool keepsOpen;
        const char* shortcut = "";
    };
    const Expect expected[] = {
        {"file-storage", "Storage", "File Storage…", "On this computer", std::nullopt, false},
        {"pref-Invert zoom direction", "Zoom and mouse", "Invert zoom direction", "", true, true},
        {"pref-Snap to pixel grid", "Snapping", "Snap to pixel grid", "", true, true, "⇧⌘'"},
        {"pref-Keep tool selected after use", "Editing", "Keep tool selected after use", "", false, true},
        {"theme-dark", "Appearance", "Theme: Dark", "", true, true},
        {"theme-system", "Appearance", "Theme: System", "", false, true},
        {"nudge", "Appearance", "Nudge amount…", "1 / 10", std::nullopt, false},
        {"updates-install", "Updates", "Download and Install Automatically", "", false, true},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        const SearchItem* item = findItem(items, e.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->group, e.group);
        EXPECT_EQ(item->title, e.title);
        EXPECT_EQ(item->detail, e.detail);
        EXPECT_EQ(item->isOn, e.isOn);
        EXPECT_EQ(item->keepsOpen, e.keepsOpen);
        EXPECT_EQ(item->shortcut, e.shortcut);
    }

    findItem(items, "pref-Invert zoom direction")->run();
    EXPECT_FALSE(prefs.value(Preferences::Switch::invertZoomDirection));
    settings.set("PeltoFileStorage", std::string("iCloudDrive"));
    EXPECT_EQ(findItem(app->preferenceCommands().settingsSearchItems(), "file-storage")->detail,
              "Cloud Folder");
}

TEST_F(PrefsFixture, AnActionItemRunsItsCommandEvenAfterTheListIsGone) {
    EditorWindowController& tab = app->shell().newDocument();
    std::optional<SearchItem> rulers;
    {
        const std::vector<SearchItem> items = app->searchItems();
        for (const SearchItem& item : items)
            if (item.detail == "View" && item.title == "Rulers")
                rulers = item;
    }
    ASSERT_TRUE(rulers.has_value());
    EXPECT_TRUE(rulers->enabled) << "a document is in front";
    const bool before = tab.editor().showRulers();
    rulers->run();
    EXPECT_NE(tab.editor().showRulers(), before);
}

TEST(PaletteEntriesTest, KeepsTheFirstOfEachPathAndTitleAndSkipsAliasTwinsAndUntitledItems) {
    const auto nothing = [] {};
    std::vector<MenuGroup> first{
        appCmd("Same", "", {}, nothing),   appCmd("Same", "", {}, nothing),
        appCmd("", "", {}, nothing),       hidden(appCmd("Secret", "⌘J", {}, nothing)),
        appCmd("Grid", "⇧'", {}, nothing), submenu("Inner", {appCmd("Same", "", {}, nothing)})};
    auto popup = std::make_unique<QMenu>();
    const MenuItems top{appCmd("Loose", "", {}, nothing).front(), submenu("A", first),
                        submenu("B", {appCmd("Same", "", {}, nothing)})};
    for (QAction* item : top)
        popup->addAction(item);
    adopt(popup.get(), top);
    const PaletteEntries list = paletteEntries(std::move(popup));
    std::vector<std::string> listed;
    for (const MenuWalker::Entry& entry : list.entries)
        listed.push_back(entry.path + "|" + entry.title);
    EXPECT_EQ(listed, (std::vector<std::string>{"A|Same", "A|Secret", "A|Grid", "A › Inner|Same", "B|Same"}));
}

TEST(PreferenceCommandsTest, EmailUpdatesAndTheSharingAccountFollowWhatTheApplicationSays) {
    QTemporaryDir folder;
    SettingsStore settings{(folder.path() + "/settings.ini").toStdString()};
    Preferences preferences(settings);
    QWidget window;
    bool shows = false;
    std::optional<std::string> address;
    std::vector<std::string> opened;
    PreferenceCommands::App app;
    app.window = [&window] { return &window; };
    app.presentOnboarding = [&opened](OnboardingMode mode, QWidget&) {
        opened.push_back(mode == OnboardingMode::email ? "email" : "other");
    };
    app.showsEmailUpdates = [&shows] { return shows; };
    app.subscribedAddress = [&address] { return address; };
    app.sharingAccount = [&opened, &window](QWidget& over) {
        EXPECT_EQ(&over, &window);
        opened.push_back("sharing account");
    };
    PreferenceCommands commands(preferences, settings, app);
    struct Case {
        bool shows;
        std::optional<std::string> address;
        const char* detail; // nullptr: no item
    };
    for (const Case& c : std::vector<Case>{{false, std::nullopt, nullptr},
                                           {true, std::nullopt, "Not subscribed"},
                                           {true, "ada@example.org", "ada@example.org"}}) {
        shows = c.shows;
        address = c.address;
        const std::unique_ptr<QMenu> menu(commands.menu()->menu());
        const std::vector<SearchItem> items = commands.settingsSearchItems();
        const SearchItem* item = findItem(items, "email-updates");
        EXPECT_EQ(itemAt(*menu, {"Email Updates…"}) != nullptr, c.detail != nullptr);
        ASSERT_EQ(item != nullptr, c.detail != nullptr);
        if (item) {
            EXPECT_EQ(item->detail, c.detail);
        }
    }
    const std::unique_ptr<QMenu> menu(commands.menu()->menu());
    itemAt(*menu, {"Email Updates…"})->fire();
    itemAt(*menu, {"Sharing Account…"})->fire();
    EXPECT_EQ(opened, (std::vector<std::string>{"email", "sharing account"}));
    EXPECT_TRUE(window.isVisible());
}

} // namespace pelto::preferencesmenutest
