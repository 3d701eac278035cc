#pragma once

// The presentation window: a dark top-level window playing a prototype large, in its device, with a
// 40-point top bar (the user's avatar, "Share prototype", options, full screen, the file name with
// its menu in the middle) and a 56-point bottom area (a pill of previous and next frame, a restart
// pill). Right and left arrows step through the flow, R restarts (Shift allowed, no other modifier),
// Escape leaves full screen or closes. Any number may be open; the hub keeps them.

#include "app/prototype/PlayerChrome.h"
#include "app/prototype/PrototypePlayer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <functional>
#include <string>

class QKeyEvent;

namespace pelto {

namespace MenuPanel {
class Session;
}

class PrototypePlayerView;
class StripButton;
class DarkTextButton;
class UserProfile;

class PresentationWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 40;
    static constexpr int bottomBarHeight = 56;

    PresentationWindow(Editor* editor, Document document, NodeID page, NodeID start, std::string fileName,
                       PrototypePlayer::Services services);
    ~PresentationWindow() override;

    /// Takes the parent window's place (centred on the screen without one), shows itself and starts
    /// the first render.
    void showOver(QWidget* parent);
    [[nodiscard]] PrototypePlayerView& view() const { return *view_; }
    [[nodiscard]] PrototypePlayer& player() const;
    [[nodiscard]] const PlayerChromeModel& model() const { return model_; }
    /// The presentation's own keys; false for any other key.
    bool handleKey(const QKeyEvent& key);
    /// Escape: out of full screen when in it, else closed.
    void escape();
    void showOptions(QWidget* anchor);
    void showFileMenu(QWidget* anchor);
    /// The login's name: the account's full name, else its short name.
    [[nodiscard]] static const QString& userName();
    /// The user's profile, whose name and initial the avatar shows as they change; without one the
    /// login's name.
    void setProfile(const UserProfile* profile);
    /// The name the avatar stands for now (its tool tip) and the initial it draws.
    [[nodiscard]] QString avatarName() const;
    [[nodiscard]] QString avatarInitial() const;

    std::function<void()> onClose;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sync();
    /// Opens a drawn menu of `entries` under `anchor`; it replaces the one opened before.
    void popMenu(const std::vector<std::optional<PlayerMenu::Entry>>& entries, QWidget* anchor);

    std::string fileName_;
    PlayerChromeModel model_;
    std::unique_ptr<MenuPanel::Session> menus_;
    std::unique_ptr<QMenu> menu_;
    PrototypePlayerView* view_;
    QWidget* topBar_;
    QWidget* bottomBar_;
    DarkTextButton* title_;
    QWidget* avatar_;
    QPointer<const UserProfile> profile_;
    StripButton* previous_;
    StripButton* next_;
    QWidget* pill_;
    QWidget* restartPill_;
};

} // namespace pelto
