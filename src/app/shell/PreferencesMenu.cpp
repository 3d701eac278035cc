#include "app/shell/PreferencesMenu.h"

#include "app/shell/AppTheme.h"
#include "app/shell/CommandItem.h"
#include "app/shell/Prompts.h"
#include "app/shell/Updater.h"
#include "services/FileStorage.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/controls/NumberExpression.h"
#include "ui/foundation/Sym.h"

#include <QPointer>
#include <QWidget>

#include <array>

namespace pelto {

namespace {

using S = Preferences::Switch;

constexpr std::array snappingSwitches{
    PrefToggle{"Snap to geometry", S::snapToGeometry, "", false},
    PrefToggle{"Snap to objects", S::snapToObjects, "", true},
    PrefToggle{"Snap to pixel grid", S::snapToPixelGrid, "⇧⌘'", true},
    PrefToggle{"Snap to layout guides", S::snapToLayoutGrids, "", false},
};
constexpr std::array canvasSwitches{
    PrefToggle{"Highlight layers on hover", S::highlightLayersOnHover, "", false},
    PrefToggle{"Show dimensions on objects", S::showDimensions, "", false},
    PrefToggle{"Hide canvas UI during changes", S::hideCanvasUIDuringChanges, "", false},
};
constexpr std::array editingSwitches{
    PrefToggle{"Keep tool selected after use", S::keepToolSelected, "", false},
    PrefToggle{"Rename duplicated layers", S::renameDuplicatedLayers, "", false},
    PrefToggle{"Flip objects while resizing", S::flipWhileResizing, "", false},
    PrefToggle{"Use number keys for opacity", S::useNumberKeysForOpacity, "", false},
    PrefToggle{"Ctrl+click opens right click menus", S::ctrlClickOpensContextMenu, "", false},
};
constexpr std::array zoomSwitches{
    PrefToggle{"Keyboard zooms into selection", S::keyboardZoomsIntoSelection, "", false},
    PrefToggle{"Invert zoom direction", S::invertZoomDirection, "", false},
    PrefToggle{"Use scroll wheel zoom", S::scrollWheelZoom, "", false},
    PrefToggle{"Right-click and drag to pan", S::rightClickDragToPan, "", false},
};
constexpr std::array switchGroups{
    PreferenceGroup{"Snapping", snappingSwitches},
    PreferenceGroup{"Canvas", canvasSwitches},
    PreferenceGroup{"Editing", editingSwitches},
    PreferenceGroup{"Zoom and mouse", zoomSwitches},
};

constexpr std::array themeChoices{Preferences::Theme::light, Preferences::Theme::dark, Preferences::Theme::system};

constexpr const char* updateAutoCheckKey = "PeltoUpdateAutoCheck";
constexpr const char* updateAutoInstallKey = "PeltoUpdateAutoInstall";

/// A closure that runs `body` on the commands while they live.
template <class Body> std::function<void()> weakly(const QPointer<PreferenceCommands>& self, Body body) {
    return [self, body] {
        if (self)
            body(*self);
    };
}

/// A check-mark closure that reads the commands while they live (no mark once they are gone).
template <class Body> std::function<bool()> checkedBy(const QPointer<PreferenceCommands>& self, Body body) {
    return [self, body] { return self && body(*self); };
}

std::string nudgeDetail(const Preferences& preferences) {
    return NumberExpression::format(preferences.smallNudge(), 2).toStdString() + " / " +
           NumberExpression::format(preferences.bigNudge(), 2).toStdString();
}

} // namespace

std::span<const PreferenceGroup> preferenceGroups() {
    return switchGroups;
}

PreferenceCommands::PreferenceCommands(Preferences& preferences, SettingsStore& settings, App app,
                                       QObject* parent)
    : QObject(parent), preferences_(preferences), settings_(settings), app_(std::move(app)) {}

QAction* PreferenceCommands::menu() {
    const QPointer<PreferenceCommands> self(this);
    const auto onboarding = [&](const char* title, OnboardingMode mode) {
        return appCmd(title, "", {}, weakly(self, [mode](PreferenceCommands& c) { c.showOnboarding(mode); }));
    };
    std::vector<MenuGroup> items{onboarding("Profile…", OnboardingMode::profile),
                                 onboarding("File Storage…", OnboardingMode::storage)};
    if (showsEmailUpdates())
        items.emplace_back(onboarding("Email Updates…", OnboardingMode::email));
    if (app_.sharingAccount)
        items.emplace_back(appCmd("Sharing Account…", "", {},
                                  weakly(self, [](PreferenceCommands& c) { c.showSharingAccount(); })));
    items.emplace_back(separator);
    for (const PreferenceGroup& group : preferenceGroups()) {
        std::vector<MenuGroup> switches;
        for (const PrefToggle& toggle : group.toggles) {
            switches.emplace_back(appCmd(
                toggle.title, toggle.shortcut,
                checkedBy(self,
                          [key = toggle.key](PreferenceCommands& c) { return c.preferences().value(key); }),
                weakly(self, [&toggle](PreferenceCommands& c) { c.flip(toggle); })));
        }
        items.emplace_back(submenu(group.title, switches));
    }
    items.emplace_back(separator);
    std::vector<MenuGroup> themeItems;
    for (const Preferences::Theme theme : themeChoices) {
        themeItems.emplace_back(appCmd(
            Preferences::title(theme), "",
            checkedBy(self, [theme](PreferenceCommands& c) { return c.preferences().theme() == theme; }),
            weakly(self, [theme](PreferenceCommands& c) { c.chooseTheme(theme); })));
    }
    items.emplace_back(submenu("Theme", themeItems));
    items.emplace_back(
        appCmd("Nudge amount…", "", {}, weakly(self, [](PreferenceCommands& c) { (void)c.nudgeAmount(); })));
    items.emplace_back(separator);
    items.emplace_back(submenu(
        "Updates",
        {
            appCmd(
                "Check for Updates Automatically", "",
                checkedBy(self, [](PreferenceCommands& c) { return c.checksAutomatically(); }),
                weakly(self, [](PreferenceCommands& c) { c.toggleChecksAutomatically(OnTurnOn::checkNow); })),
            appCmd("Download and Install Automatically", "",
                   checkedBy(self, [](PreferenceCommands& c) { return c.installsAutomatically(); }),
                   weakly(self, [](PreferenceCommands& c) { c.toggleInstallsAutomatically(); })),
        }));
    return submenu("Preferences", items);
}

std::vector<SearchItem> PreferenceCommands::settingsSearchItems() {
    const QPointer<PreferenceCommands> self(this);
    std::vector<SearchItem> items;
    const auto add = [&](std::string id, std::string group, std::string title, std::string detail,
                         std::string_view icon, std::optional<bool> isOn, bool keepsOpen,
                         std::function<void()> run) {
        items.push_back(SearchItem{std::move(id),
                                   SearchTab::settings,
                                   std::move(group),
                                   std::move(title),
                                   std::move(detail),
                                   std::string(icon),
                                   {},
                                   isOn,
                                   true,
                                   keepsOpen,
                                   std::move(run)});
    };
    const auto onboarding = [&](OnboardingMode mode) {
        return weakly(self, [mode](PreferenceCommands& c) { c.showOnboarding(mode); });
    };
    add("profile", "Profile", "Profile…", app_.profileName ? app_.profileName() : std::string(),
        Sym::settings, std::nullopt, false, onboarding(OnboardingMode::profile));
    const bool inCloud = FileStorage::chosen(settings_) == FileStorage::Location::iCloudDrive;
    add("file-storage", "Storage", "File Storage…", inCloud ? "Cloud Folder" : "On this computer", Sym::folder,
        std::nullopt, false, onboarding(OnboardingMode::storage));
    if (showsEmailUpdates()) {
        std::optional<std::string> address = app_.subscribedAddress ? app_.subscribedAddress() : std::nullopt;
        add("email-updates", "Profile", "Email Updates…", address.value_or("Not subscribed"), Sym::settings,
            std::nullopt, false, onboarding(OnboardingMode::email));
    }
    for (const PreferenceGroup& group : preferenceGroups()) {
        for (const PrefToggle& toggle : group.toggles) {
            add("pref-" + std::string(toggle.title), std::string(group.title), std::string(toggle.title), {},
                Sym::settings, preferences_.value(toggle.key), true,
                weakly(self, [&toggle](PreferenceCommands& c) { c.flip(toggle); }));
            items.back().shortcut = std::string(toggle.shortcut);
        }
    }
    for (const Preferences::Theme theme : themeChoices) {
        add("theme-" + std::string(EnumNames<Preferences::Theme>::names[static_cast<std::size_t>(theme)]),
            "Appearance", "Theme: " + std::string(Preferences::title(theme)), {}, Sym::appearance,
            preferences_.theme() == theme, true,
            weakly(self, [theme](PreferenceCommands& c) { c.chooseTheme(theme); }));
    }
    add("nudge", "Appearance", "Nudge amount…", nudgeDetail(preferences_), Sym::settings, std::nullopt, false,
        weakly(self, [](PreferenceCommands& c) { (void)c.nudgeAmount(); }));
    // Unlike the menu item, turning checks on here only stores the choice: the palette stays open for
    // more changes, and a check's alerts would land on top of it.
    add("updates-check", "Updates", "Check for Updates Automatically", {}, Sym::settings,
        checksAutomatically(), true,
        weakly(self, [](PreferenceCommands& c) { c.toggleChecksAutomatically(OnTurnOn::storeOnly); }));
    add("updates-install", "Updates", "Download and Install Automatically", {}, Sym::settings,
        installsAutomatically(), true,
        weakly(self, [](PreferenceCommands& c) { c.toggleInstallsAutomatically(); }));
    return items;
}

void PreferenceCommands::flip(const PrefToggle& toggle) {
    preferences_.set(toggle.key, !preferences_.value(toggle.key));
    if (!toggle.appliesToEditors || !app_.editors)
        return;
    for (Editor* editor : app_.editors())
        preferences_.apply(*editor);
}

void PreferenceCommands::chooseTheme(Preferences::Theme theme) {
    preferences_.setTheme(theme);
    applyTheme();
}

void PreferenceCommands::applyTheme() const {
    AppTheme::apply(preferences_.theme());
}

PromptSheet* PreferenceCommands::nudgeAmount() {
    return prompts::nudgeAmount(preferences_, app_.promptWindow ? app_.promptWindow() : nullptr);
}

void PreferenceCommands::showOnboarding(OnboardingMode mode) {
    QWidget* window = app_.window ? app_.window() : nullptr;
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    if (app_.presentOnboarding)
        app_.presentOnboarding(mode, *window);
}

bool PreferenceCommands::checksAutomatically() const {
    return settings_.boolean(updateAutoCheckKey).value_or(false);
}

bool PreferenceCommands::installsAutomatically() const {
    return settings_.boolean(updateAutoInstallKey).value_or(false);
}

void PreferenceCommands::toggleChecksAutomatically(OnTurnOn then) {
    Updater* updater = app_.updater ? app_.updater() : nullptr;
    if (!updater)
        return;
    updater->setChecksAutomatically(!checksAutomatically());
    if (then == OnTurnOn::checkNow && checksAutomatically())
        updater->check(false);
}

void PreferenceCommands::toggleInstallsAutomatically() {
    if (Updater* updater = app_.updater ? app_.updater() : nullptr)
        updater->setInstallsAutomatically(!installsAutomatically());
}

bool PreferenceCommands::showsEmailUpdates() const {
    return app_.showsEmailUpdates && app_.showsEmailUpdates();
}

void PreferenceCommands::showSharingAccount() {
    QWidget* window = app_.window ? app_.window() : nullptr;
    if (!window || !app_.sharingAccount)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    app_.sharingAccount(*window);
}

} // namespace pelto
