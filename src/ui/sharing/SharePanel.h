#pragma once

// The panel below the Share button, in a card 288 points wide: the people with access (role and remove menus
// for the owner), inviting by address, what the link allows, Copy link, the last problem or notice
// (with its invitation link to copy) and Stop sharing. It reads the editor's `Sharing` object and
// changes nothing itself: every wish is a request on `ShareRequestCenter`, and while the panel is
// shown it asks for a "refresh" every `Sharing::refreshInterval`.
//
// Names and addresses come from other people and the sharing service: they are shown as plain text.
// Other members are shown by the name and photo the people directory holds for them when it knows
// them (the service often knows a person only by the address they were invited at, or not at all),
// each in a person row with an avatar in the colour the person has in the live session. The role and
// link-access choices and the member menu are the kit's drawn menus.

#include "ui/sharing/ShareRequest.h"

#include <QPointer>

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QVBoxLayout;

namespace pelto {

class Editor;
class EditorClock;
class MenuFieldBase;
class ProfileDirectory;
class PushButton;
class SettingsStore;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

class SharePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 288;

    /// `profileName` is this user's own name, shown in their row in place of the service's; `people`,
    /// when given, names the others and is asked to fetch those it does not know yet.
    /// The panel's menus run their chosen actions on `menuClock` (tests move one of their own).
    SharePanel(Editor& editor, SettingsStore& settings,
               std::function<std::optional<std::string>()> profileName = {},
               ProfileDirectory* people = nullptr, QWidget* parent = nullptr,
               std::shared_ptr<EditorClock> menuClock = nullptr);
    ~SharePanel() override;

    [[nodiscard]] QSize sizeHint() const override;

    // ---- For tests: the panel's parts
    [[nodiscard]] PushButton& copyLinkButton() const { return *copyLink_; }
    [[nodiscard]] PushButton& stopButton() const { return *stop_; }
    [[nodiscard]] MenuField<ShareAccess>& accessField() const { return *access_; }
    [[nodiscard]] MenuField<bool>& inviteRoleField() const { return *inviteRole_; }
    [[nodiscard]] MenuPanel::Session& menus() const { return *menus_; }
    /// The member menu of the last click (it lives until the next one).
    [[nodiscard]] QMenu* lastMemberMenu() const { return memberMenu_.get(); }
    /// The warning under the link access, shown while the link lets anyone in.
    [[nodiscard]] QLabel& openLinkLabel() const { return *openLink_; }
    [[nodiscard]] QLineEdit& inviteField() const { return *address_; }
    [[nodiscard]] QLabel& problemLabel() const { return *problem_; }
    [[nodiscard]] QLabel& noticeLabel() const { return *notice_; }
    [[nodiscard]] QWidget& membersBox() const { return *members_; }
    /// The menu of a member's row: "Can edit", "Can view", "Remove" (owner, for others only).
    void openMemberMenu(const std::string& memberID);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void post(ShareRequest request);
    void rebuild();
    void rebuildMembers();
    void showOpenLink();
    void invite();
    void chooseAccess(ShareAccess access);
    [[nodiscard]] ShareAccess shownAccess() const;

    QPointer<Editor> editor_;
    SettingsStore& settings_;
    std::function<std::optional<std::string>()> profileName_;
    QPointer<ProfileDirectory> people_;
    QVBoxLayout* column_;
    QLabel* title_;
    QLabel* summary_;
    QWidget* members_;
    QVBoxLayout* memberRows_;
    std::unique_ptr<MenuPanel::Session> menus_;
    std::unique_ptr<QMenu> memberMenu_;
    QLineEdit* address_;
    MenuField<bool>* inviteRole_;
    bool inviteCanEdit_ = true;
    PushButton* inviteButton_;
    MenuField<ShareAccess>* access_;
    QLabel* openLink_;
    /// The access chosen in this panel for a file not shared yet. A new share starts with only
    /// invited people unless the owner picks otherwise for this file: another file's choice never
    /// carries over, so inviting one person can never open a file to everyone with its link.
    std::optional<ShareAccess> chosen_;
    PushButton* copyLink_;
    QLabel* problem_;
    QLabel* notice_;
    PushButton* copyNoticeLink_;
    PushButton* stop_;
    QTimer* refresh_;
    std::vector<QMetaObject::Connection> watched_;
};

} // namespace pelto
