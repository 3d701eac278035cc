#pragma once

// One floating overlay: a card on the top layer of its window, holding a content widget, shown next to
// the control that opened it (its anchor), sized to the content and placed by `placeOverlay`. Overlays
// opened from inside another overlay form one chain with it (OverlayManager.h).
//
//     OverlayController picker(overlays, 240, OverlayPlacement::below);
//     picker.setContent(std::make_unique<ColorList>());
//     picker.show(button);

#include "ui/controls/CardFocus.h"
#include "ui/controls/OverlayPlacement.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace pelto {

class OverlayManager;
class PanelScroller;

/// The card an overlay's content sits on: rounded, bordered, in the panel colour of the window's
/// appearance. A click on it that lands on no control taking the keyboard brings the keyboard into
/// the card, unless a control inside has it already (then it stays with that control): the keys typed
/// next are the overlay's, none reaches the window behind it. A control inside that needs the keyboard
/// takes it, and the overlay's window stays the active one.
class OverlayPanel final : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr);
    ~OverlayPanel() override;
    /// Width of the floating scroller at the card's right edge (its knob is inset 4 on each side).
    static constexpr int scrollerWidth = 12;

    [[nodiscard]] QScrollArea* scrollArea() const { return scroll_; }
    [[nodiscard]] PanelScroller* scroller() const { return scroller_; }

    /// The cancel hook: the overlay's controller sets it to close the overlay.
    std::function<void()> onCancel;
    /// Runs `onCancel` when there is one (a field inside that leaves Esc to its overlay calls it).
    void cancelOperation();
    /// The return hook: the overlay's controller sets it to give the keyboard back.
    std::function<void()> onReturnFocus;
    /// Gives the keyboard back to where it was when the overlay opened (the canvas, typically), the
    /// overlay staying open: content that is done with the keyboard calls it (a pick from a list
    /// that stays on show).
    void returnFocus();

    void setVisible(bool visible) override;

    /// The overlay panel on show that `widget` is (or lies in), or none.
    [[nodiscard]] static OverlayPanel* holding(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* scroll_;
    PanelScroller* scroller_;
    CardFocus focus_{*this};
};

class OverlayController final : public QObject {
    Q_OBJECT
public:
    static constexpr int cardRadius = 13;

    OverlayController(OverlayManager& manager, int width, OverlayPlacement placement);
    ~OverlayController() override;

    /// Replaces the content; before or while the overlay is open.
    void setContent(std::unique_ptr<QWidget> content);
    /// Opens the overlay at `anchor` (inside `column` for the column placements). Nothing when it is open
    /// already or the anchor is in no window.
    void show(QWidget* anchor, QWidget* column = nullptr);
    /// Sizes and places the open panel now.
    void relayout();
    /// Closes the overlay and, first, every overlay opened after it. The keyboard, when it was inside,
    /// goes back to where it was when the overlay opened.
    void close();
    /// Gives the keyboard back to the widget that had it when the overlay opened, while that one is
    /// still on show in the window; otherwise to the window.
    void returnFocus();

    [[nodiscard]] bool isOpen() const { return open_; }
    [[nodiscard]] OverlayPanel* panel() const { return panel_.data(); }
    [[nodiscard]] QWidget* rootWindow() const { return root_.data(); }
    [[nodiscard]] QWidget* anchor() const { return anchor_.data(); }
    [[nodiscard]] QWidget* content() const { return content_.data(); }
    [[nodiscard]] int width() const { return width_; }
    /// Whether the panel is as tall as a relayout would make it, within 1 point.
    [[nodiscard]] bool fitsContent() const;

    /// Called once at the end of a close.
    std::function<void()> onClosed;
    /// Called when a plain left press lands on the anchor while the overlay is open, before it closes.
    std::function<void()> onAnchorClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QRect frameNow() const;
    void scheduleRelayout();

    QPointer<OverlayManager> manager_;
    QPointer<OverlayPanel> panel_;
    QPointer<QWidget> content_;
    int width_;
    OverlayPlacement placement_;
    QPointer<QWidget> root_;
    QPointer<QWidget> anchor_;
    /// The focused widget of the window when the overlay opened.
    QPointer<QWidget> focusBefore_;
    QRect anchorRect_;
    std::optional<QRect> columnRect_;
    std::optional<int> top_;
    bool open_ = false;
    bool relayoutScheduled_ = false;
};

} // namespace pelto
