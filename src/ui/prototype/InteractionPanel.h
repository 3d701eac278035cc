#pragma once

// The interaction editor opened from the canvas: a click on a prototype connection asks, through
// `PrototypeCenter::openInteraction`, for the editor of one reaction next to a rectangle on screen.
// At most one such editor is open in the whole application; a new request closes the last one first.
// The application makes one panel at start, hands it its state, overlay manager and menu session, and
// installs it once.
//
//     auto panel = std::make_unique<InteractionPanel>(state, overlays, menus, clock);
//     panel->install();

#include "core/model/NodeID.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelto {

class Editor;
class EditorClock;
class InteractionPanelState;
class OverlayManager;
namespace MenuPanel {
class Session;
}

class InteractionPanel final : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 240;

    /// Marks the anchor rectangle in a window for the overlay to hang from; clicks pass through it.
    class AnchorView final : public QWidget {
    public:
        explicit AnchorView(QWidget* parent);
    };

    InteractionPanel(InteractionPanelState& state, OverlayManager& overlays, MenuPanel::Session& menus,
                     std::shared_ptr<EditorClock> clock, QObject* parent = nullptr);
    /// A panel with an overlay manager and a menu session of its own: the application's, made by the
    /// application through its panel (the application's canvas has an overlay class of the same name as
    /// the manager's, so the application does not name them).
    InteractionPanel(InteractionPanelState& state, std::shared_ptr<EditorClock> clock, QObject* parent = nullptr);
    ~InteractionPanel() override;

    /// Listens for open requests; a second call changes nothing.
    void install();
    [[nodiscard]] bool isInstalled() const { return installed_; }
    /// Closes an open editor, then opens the editor of reaction `index` of `node` beside `anchor`
    /// (screen coordinates) in the window under it; nothing opens without a visible window.
    void show(Editor& editor, NodeID node, std::int64_t index, QRectF anchor);
    /// The open interaction when it belongs to `editor`.
    [[nodiscard]] std::optional<std::pair<NodeID, std::int64_t>> openInteraction(const Editor& editor) const;
    /// The overlay controller of the open editor (an `OverlayController`).
    [[nodiscard]] QObject* current() const { return current_.data(); }
    [[nodiscard]] InteractionPanelState& state() const { return state_; }

    /// The window to attach the editor to for `anchor`: among the active window and the application's
    /// windows in activation order (most recent first), overlays and menus skipped, the first visible one
    /// containing the anchor's centre, else the first visible one; none without one.
    [[nodiscard]] static QWidget* window(QRectF anchor);
    /// Top-level windows, most recently activated first (Qt answers no front-to-back question).
    [[nodiscard]] static std::vector<QWidget*> activationOrder();

protected:
    /// Esc closes the open editor before anything else hears it (the canvas would drop the selection
    /// and leave the editor open on a layer no longer chosen); a menu of the editor closes first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Owned;
    InteractionPanel(InteractionPanelState& state, std::unique_ptr<Owned> owned, std::shared_ptr<EditorClock> clock,
                     QObject* parent);

    std::unique_ptr<Owned> owned_;
    InteractionPanelState& state_;
    QPointer<OverlayManager> overlays_;
    MenuPanel::Session& menus_;
    std::shared_ptr<EditorClock> clock_;
    QPointer<QObject> current_;
    bool installed_ = false;
};

} // namespace pelto
