#pragma once

// The program has no preferences window: every preference is a command of the "Preferences" submenu
// (in the application menu and the popup main menu) and an entry of the search palette's Settings
// tab. Both lists are made here from one table of switches, over the application's one
// `Preferences` object:
//
//     PreferenceCommands commands(preferences, settings, app);
//     menu->addAction(commands.menu());                       // new items on every call
//     std::vector<SearchItem> settings = commands.settingsSearchItems();
//
// The menu's check marks and the search items' states are read from the preferences each time the
// menu opens or the list is made. Every closure holds the commands weakly and does nothing once
// they are gone. Main thread only.

#include "services/Preferences.h"
#include "ui/controls/SearchItem.h"

#include <QObject>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QWidget;

namespace pelto {

class Editor;
class PromptSheet;
class SettingsStore;
class Updater;

/// One preference switch as the menu and the palette show it.
struct PrefToggle {
    std::string_view title;
    Preferences::Switch key;
    /// A key spec; empty for none.
    std::string_view shortcut;
    /// Flipping it also carries the preferences into the editor of every open tab.
    bool appliesToEditors = false;
};

struct PreferenceGroup {
    std::string_view title;
    std::span<const PrefToggle> toggles;
};

/// The four groups of switches, in menu order: "Snapping", "Canvas", "Editing", "Zoom and mouse".
/// ("Animate shaders" is the View menu's.)
[[nodiscard]] std::span<const PreferenceGroup> preferenceGroups();

/// The part of the first-run sheet a command opens.
enum class OnboardingMode { profile, storage, email };

class PreferenceCommands final : public QObject {
    Q_OBJECT
public:
    /// What the commands reach of the application; every member may be empty.
    struct App {
        /// The editors of the open document tabs, in tab order.
        std::function<std::vector<Editor*>()> editors;
        /// The tab window, made first when there is none yet.
        std::function<QWidget*()> window;
        /// The window a prompt opens over: the front document's, else the tab window; none for a
        /// prompt modal to the whole application.
        std::function<QWidget*()> promptWindow;
        /// The self-updater, once start-up made it.
        std::function<Updater*()> updater;
        /// The name collaborators see for the user.
        std::function<std::string()> profileName;
        /// Presents the first-run sheet in a mode over the (front, shown) window.
        std::function<void(OnboardingMode, QWidget& window)> presentOnboarding;
        /// Whether e-mail sign-up is offered, signed up or a change of it is pending (never when empty).
        std::function<bool()> showsEmailUpdates;
        /// The signed-up address, if any.
        std::function<std::optional<std::string>()> subscribedAddress;
        /// Opens the sharing account's settings over the window (no menu item when empty).
        std::function<void(QWidget& window)> sharingAccount;
    };

    PreferenceCommands(Preferences& preferences, SettingsStore& settings, App app, QObject* parent = nullptr);

    [[nodiscard]] Preferences& preferences() const { return preferences_; }

    /// The "Preferences" submenu: the onboarding items, a submenu per group of switches, "Theme",
    /// "Nudge amount…" and "Updates". Whether it offers "Email Updates…" is decided now.
    [[nodiscard]] QAction* menu();
    /// The Settings tab of the search palette, with the values as they are now.
    [[nodiscard]] std::vector<SearchItem> settingsSearchItems();

    /// Inverts the switch; one that applies to editors is then carried into every open tab's editor.
    void flip(const PrefToggle& toggle);
    /// Stores the theme and shows it.
    void chooseTheme(Preferences::Theme theme);
    /// Shows the stored theme (at start-up and after each choice).
    void applyTheme() const;
    /// Asks for the small and big nudge; each field is stored on its own when it reads as a finite
    /// number above 0.
    PromptSheet* nudgeAmount();
    /// Brings the tab window to the front, made first when needed, and opens the first-run sheet in
    /// `mode` on it.
    void showOnboarding(OnboardingMode mode);

    /// The updater's two switches as stored ("PeltoUpdateAutoCheck", "PeltoUpdateAutoInstall").
    [[nodiscard]] bool checksAutomatically() const;
    [[nodiscard]] bool installsAutomatically() const;
    /// What turning automatic checks on does besides storing it.
    enum class OnTurnOn { checkNow, storeOnly };
    /// Inverts automatic checking through the updater (nothing without one).
    void toggleChecksAutomatically(OnTurnOn then);
    void toggleInstallsAutomatically();

    /// Whether the e-mail updates item is offered, as the e-mail subscription service says.
    [[nodiscard]] bool showsEmailUpdates() const;
    /// Brings the tab window to the front and opens the sharing account's settings on it.
    void showSharingAccount();

private:
    Preferences& preferences_;
    SettingsStore& settings_;
    App app_;
};

} // namespace pelto
