#pragma once

// The application's sharing: the sharing store chosen by the settings, the map of shared files, the
// windows' cloud steps and the share controller, wired to the real window (alerts, toasts, the
// clipboard, the stop dialog, saving an untitled tab), the Share button's panel and the menus.
// Made by the application delegate on the normal road; none exists in one-shot modes.

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

namespace cloud {
class DeferredBackend;
}
class CloudProjectStore;
class CloudShareController;
class CloudSharing;
class Editor;
class EditorWindowController;
class Inbox;
class InboxController;
class InvitationCenter;
class InviteService;
class SettingsStore;
class StoreWake;
class ProfileDirectory;
class PowerSaving;
class ProfileSync;
class UserProfile;
class WindowCloud;
class WindowShell;

class SharingHost final : public QObject {
    Q_OBJECT
public:
    /// `profile` is the application's own: the name others see, and the signed-in user once known.
    /// `people` names the other members in the share panel.
    SharingHost(SettingsStore& settings, UserProfile& profile, ProfileDirectory& people, WindowShell& shell,
                std::filesystem::path dataHome, QObject* parent = nullptr);
    ~SharingHost() override;

    [[nodiscard]] CloudShareController& controller() const { return *controller_; }
    [[nodiscard]] CloudSharing& sharing() const { return *sharing_; }
    [[nodiscard]] CloudProjectStore& projects() const { return *projects_; }
    /// Fills the Home bell; none when the shell has no inbox.
    [[nodiscard]] InboxController* inbox() const { return inbox_.get(); }

    /// Takes the own user and the synced profile from `sync` (the application's profile sync, made
    /// after this host), for every shared document's presence.
    void useProfileSync(ProfileSync& sync);

    /// Connects the tabs already open (recovered backups) whose files belong to shared projects.
    void connectOpenTabs();
    /// The document menu's Copy link, with the access last chosen in the panel.
    void copyLink(EditorWindowController& tab);
    /// "Open Shared Link…" of the File menu.
    void openSharedLink();
    /// A link handed to the program (its command line, another launch, the desktop's URL handler):
    /// an invitation link with a well-formed token opens its join dialog, a share link of the sharing
    /// service is joined; anything else is refused (false). Links are bearer secrets: never logged.
    bool openLink(const std::string& link);
    /// While `busy` answers true (the welcome sheet is due or on show), links wait to be opened: a join
    /// dialog would come up over the sheet and redeem the invitation before the person has named
    /// themselves. The links keep their order.
    void holdLinksWhile(std::function<bool()> busy);
    /// Opens the links that waited, once `busy` no longer holds them.
    void openHeldLinks();
    /// The token of an invitation link whose whole path is a token of the service's alphabet and
    /// length; none for anything else (no request goes out for it).
    [[nodiscard]] static std::optional<std::string> inviteToken(const std::string& link);
    /// Whether `argument` is a link rather than a file path ("scheme://...").
    [[nodiscard]] static bool isLink(const std::string& argument);
    /// At quit, before the updater's own step: every shared document removes its presence. From then
    /// on nothing of the sharing waits for the store past `by`, the deadline counted from when the quit
    /// began: the store is told it, so a call waiting for another program's lock ends there too.
    void applicationWillTerminate(std::chrono::steady_clock::time_point by);
    /// Preferences › Sharing Account… over `window`: the sheet says what saving does to the store this
    /// session chose, which it takes at once while it has not opened.
    void presentAccount(QWidget& window);
    /// The deadline the quit set; none before it.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> quitDeadline() const {
        return quitBy_;
    }
    /// How long quitting may wait for the sharing store, whatever the number of shared documents: the
    /// quit's whole limit less `quitTeardown`.
    [[nodiscard]] static double quitTimeout();
    /// What closing the rest of the program takes once the waits for the store have ended (windows,
    /// documents and threads closed, the process's end), kept out of those waits so that the whole quit
    /// fits the limit.
    static constexpr double quitTeardown = 0.5;

private:
    [[nodiscard]] std::vector<EditorWindowController*> tabs() const;
    /// The program's store while it has not opened (not reached yet, or refused); none once it has.
    [[nodiscard]] std::shared_ptr<const cloud::DeferredBackend> laterStore() const;
    /// The store settings changed: a store that has not opened is tried as they say now.
    void storeSettingsChanged();
    [[nodiscard]] EditorWindowController* tabOf(const Editor& editor) const;

    SettingsStore& settings_;
    UserProfile& profile_;
    ProfileDirectory& people_;
    WindowShell& shell_;
    /// Where the store, its secrets and the invitation keys live.
    std::filesystem::path dataHome_;
    /// Where the store and the invitation service are asked; waited for before what it uses goes.
    std::unique_ptr<QThreadPool> pool_;
    std::unique_ptr<PowerSaving> power_;
    std::unique_ptr<CloudSharing> sharing_;
    /// Announcements of the store that make the transports poll at once (PostgreSQL only).
    std::unique_ptr<StoreWake> wake_;
    std::unique_ptr<CloudProjectStore> projects_;
    std::unique_ptr<InviteService> invites_;
    std::unique_ptr<WindowCloud> windowCloud_;
    std::unique_ptr<CloudShareController> controller_;
    std::unique_ptr<InvitationCenter> invitations_;
    std::unique_ptr<InboxController> inbox_;
    /// The sharing account's user record name, asked of the store at start and on account changes.
    std::optional<std::string> ownUser_;
    QPointer<ProfileSync> profileSync_;
    /// Set at quit: when waiting for the store's answers ends.
    std::optional<std::chrono::steady_clock::time_point> quitBy_;
    std::function<bool()> holdLinks_;
    std::vector<std::string> heldLinks_;
    void resolveOwnUser();
};

} // namespace pelto
