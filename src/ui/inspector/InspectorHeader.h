#pragma once

// The 56-point strip at the top of the inspector: who is in the document (the own avatar, the
// collaborators and the agents; a click follows or stops following), then Present with its options
// menu and Share. Presenting is a request posted on `PrototypeCenter` with this header's own editor,
// so only that editor's player answers; the header presents nothing itself.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace pelto {

class AgentAvatars;
class AvatarRow;
class Editor;
class EditorClock;
class OverlayHost;
class OverlayManager;
class PeerAvatars;
class PrimaryButton;
class ProfileDirectory;
class UserProfile;
namespace MenuPanel {
class Session;
}

/// A small icon button of the header: its label on a hover fill, the whole square the target.
class HeaderIconButton final : public QWidget {
public:
    HeaderIconButton(QString symbol, double iconSize, QSize size, QString help, std::function<void()> action,
                     QWidget* parent = nullptr);
    [[nodiscard]] bool isHovered() const { return hover_; }
    std::function<void()> action;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString symbol_;
    double iconSize_;
    bool hover_ = false;
    bool secondary_;
};

class InspectorHeader final : public QWidget {
public:
    static constexpr int height = 56;
    static constexpr int shareWidth = 288;

    struct Options {
        /// The local user's name; none leaves the own avatar out.
        std::function<std::string()> profileName = {};
        /// "Edit Profile…" of the own avatar's menu; none posts the application's profile edit request.
        std::function<void()> onEditProfile = {};
    };

    InspectorHeader(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                    QWidget* parent = nullptr);

    /// Builds the panel below Share for an editor (the application's sharing); without it the panel
    /// says that sharing is not set up.
    static std::function<std::unique_ptr<QWidget>(Editor&)> shareContent;
    ~InspectorHeader() override;

    /// Asks the prototype player of this header's editor to present in `mode` ("present" or "preview").
    void present(const std::string& mode);
    /// Pops up the present menu ("Present", "Preview") below the options button.
    void openPresentMenu();
    void toggleShare();
    /// Shows the profile's current name on the own avatar.
    void refreshProfile();
    /// Follows `profile` from now on: the own avatar shows its name, its photo when it has one and
    /// the colour of its user, and is drawn again whenever any of them changes. Null stops following.
    void setProfile(const UserProfile* profile);
    /// Takes the collaborators' photos from `people` (their profiles, known by user record name) and
    /// draws them again whenever it learns of new ones. Null shows initials only.
    void setPeople(ProfileDirectory* people);
    /// The collaborators' avatars.
    [[nodiscard]] const PeerAvatars& peerAvatars() const { return *peers_; }
    /// What the own avatar shows now (tests and the gallery read it).
    [[nodiscard]] const AvatarRow* ownAvatar() const { return own_; }
    /// Pops up the own avatar's menu: the name, then "Edit Profile…".
    void openOwnMenu();
    /// The person's name: the profile's, else what the options give.
    [[nodiscard]] std::string ownName() const;
    [[nodiscard]] bool isShareOpen() const;

    [[nodiscard]] HeaderIconButton& playButton() const { return *play_; }
    [[nodiscard]] HeaderIconButton& optionsButton() const { return *presentOptions_; }
    [[nodiscard]] PrimaryButton& shareButton() const { return *share_; }
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

    [[nodiscard]] QSize sizeHint() const override { return {240, height}; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refreshOwn();
    void relayout();

    Editor& editor_;
    MenuPanel::Session& menus_;
    Options options_;
    AvatarRow* own_ = nullptr;
    PeerAvatars* peers_;
    AgentAvatars* agents_;
    HeaderIconButton* play_;
    HeaderIconButton* presentOptions_;
    PrimaryButton* share_;
    OverlayHost* shareHost_;
    std::unique_ptr<QMenu> menu_;
    const UserProfile* profile_ = nullptr;
    std::vector<QMetaObject::Connection> profileLinks_;
    QPointer<ProfileDirectory> people_;
};

} // namespace pelto
