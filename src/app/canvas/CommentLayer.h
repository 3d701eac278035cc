#pragma once

// The comment overlay of a canvas, shown while the comment tool is active: the pins of the current
// page's threads (unresolved ones, the open one, resolved ones too while "Show resolved" is on, and
// the draft pin), the mode bar at the top, and the window of the open thread or the draft's composer
// beside its pin. Pins stand on their page points mapped through the viewport, so they follow pans,
// zooms and the layers they are attached to.
//
// The layer covers the canvas but takes the pointer only over its pins, its bar and its window (its
// mask); every other press reaches the canvas, which begins a draft there. A press on the canvas
// while a window is open closes the window instead, and `closedBy` tells the canvas so.
//
// A reply typed into a thread's window and not posted outlives the window: however the window closes
// (Esc, its close button, a press on the canvas, another pin, leaving comment mode), the thread's window
// shows it again when it next opens, until it is posted, emptied or the thread is deleted.

#include "commands/CommentCommands.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QAbstractButton;

namespace pelto {

class CommentActivity;
class CommentPinsView;
class CommentWindow;
class Editor;
class OverlayCard;

class CommentLayer final : public QWidget {
    Q_OBJECT
public:
    /// Room kept between the window and the canvas's edges, and between the window and its pin.
    static constexpr int margin = 8;

    /// The layer over `parent`, the canvas of `editor`.
    CommentLayer(Editor& editor, QWidget* parent);
    ~CommentLayer() override;

    /// Whether the event at `timestamp` is the one that just closed the comment window (so the
    /// canvas ignores that click).
    [[nodiscard]] bool closedBy(std::uint64_t timestamp) const;
    /// Rebuilds pins, mode bar and window from the editor's comments, open comment and comment
    /// draft; shows the layer with the comment tool and hides it otherwise.
    void refresh();

    /// The name comments are written under; the login's name when unset. The author id is the one
    /// kept in the settings for the installation.
    std::function<std::string()> profileName;
    /// Whether the canvas pans with a press now (space held): such a press leaves the window open.
    std::function<bool()> isPanning;
    /// Whose agent work the windows show; the process's record when unset.
    void setActivity(CommentActivity* activity) { activity_ = activity; }

    [[nodiscard]] CommentPinsView& pins() const { return *pins_; }
    /// The open window, or none.
    [[nodiscard]] CommentWindow* window() const { return window_; }
    /// The card the window sits on, or none.
    [[nodiscard]] QWidget* windowCard() const;
    [[nodiscard]] QWidget& modeBar() const { return *modeBar_; }
    [[nodiscard]] QAbstractButton& showResolvedToggle() const { return *showResolved_; }
    [[nodiscard]] QAbstractButton& doneButton() const { return *done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildPins();
    void syncWindow();
    void closeWindow();
    void placeWindow();
    void updateMask();
    [[nodiscard]] commands::CommentAuthor author() const;
    /// Where the window's pin stands in this layer: the open thread's pin or the draft.
    [[nodiscard]] std::optional<QPointF> windowAnchor() const;

    Editor& editor_;
    CommentActivity* activity_ = nullptr;
    CommentPinsView* pins_;
    QWidget* modeBar_;
    QAbstractButton* showResolved_;
    QAbstractButton* done_;
    OverlayCard* card_ = nullptr;
    CommentWindow* window_ = nullptr;
    /// What the window shows: a thread id, or the composer (none).
    std::optional<std::optional<std::string>> windowFor_;
    /// The replies typed and not posted, by thread, while their windows are closed.
    std::map<std::string, QString> replyDrafts_;
    std::optional<std::uint64_t> closedAt_;
};

} // namespace pelto
