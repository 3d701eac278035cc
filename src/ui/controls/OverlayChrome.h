#pragma once

// The pieces that give every overlay the same look and behaviour:
//
// - OverlayChrome, the frame of an overlay's content: top-aligned, the body font and text colour as
//   defaults, on the panel colour; it carries the overlay's close (`closeOverlay`).
// - OverlayCard, an overlay-looking card inside an ordinary window (rounded, bordered, with the
//   overlay shadow).
// - OverlayHeader (title or leading widget, actions, close button, rule) and OverlayTitle; the header
//   stays pinned to the top while the overlay's content scrolls (OverlaySticky).
// - OverlayTabs, the tab strip; OverlaySearchRow, the search field row on top of a list.
// - DarkContextMenuArea, the right-click (or Meta-click) dark menu of a widget.
// - PlainIconButton, a borderless button showing one icon of the set.
//
// Texts from documents show as plain text.

#include "ui/controls/CardFocus.h"
#include "ui/controls/DarkMenu.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QMenu;

namespace pelto {

class FormTextField;

class OverlayChrome final : public QWidget {
public:
    /// Frames `content`; `width` > 0 fixes the frame's width, otherwise its container decides.
    explicit OverlayChrome(std::unique_ptr<QWidget> content, int width = 0, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* content() const { return content_; }
    /// Closes the overlay this content is shown in; none outside an overlay.
    std::function<void()> close;

    /// Closes the overlay around `inside` (the nearest chrome with a close). False when there is none.
    static bool closeOverlay(const QWidget* inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* content_;
};

/// Floating over a window, the card holds the keyboard as an overlay does (CardFocus): a click on it
/// off any control brings the keyboard into it and goes no further (the shadow's room is not the
/// card's), a key that nothing inside took ends here, and Esc closes it through its chrome's close.
class OverlayCard final : public QWidget {
public:
    static constexpr int radius = 13;
    /// Room around the card for its shadow.
    static constexpr int shadowMargin = 16;

    OverlayCard(int width, std::unique_ptr<QWidget> content, QWidget* parent = nullptr);
    ~OverlayCard() override;
    [[nodiscard]] OverlayChrome& chrome() const { return *chrome_; }
    /// The card itself, without its shadow's room, in this widget's coordinates.
    [[nodiscard]] QRect cardRect() const;

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OverlayChrome* chrome_;
    CardFocus focus_{*this};
};

class PlainIconButton final : public QAbstractButton {
public:
    /// A `side`-square button drawing the icon `name` at the point size `iconSize` in `colorRole`
    /// (a token of DSColor.h, resolved against the button's palette at paint time).
    PlainIconButton(QString name, double iconSize, int side, QString help, QWidget* parent = nullptr);
    [[nodiscard]] const QString& iconName() const { return name_; }

    [[nodiscard]] QSize sizeHint() const override { return {side_, side_}; }

    /// The colour the icon is drawn in, per appearance: textSecondary unless set.
    void setTertiary(bool tertiary) { tertiary_ = tertiary; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double iconSize_;
    int side_;
    bool tertiary_ = false;
};

class OverlayTitle final : public QWidget {
public:
    explicit OverlayTitle(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* label_;
};

/// Keeps `widget` at the top of the scroll area it is in while its content scrolls up: when the list
/// scrolls by d, the widget moves down by d (never up past its own place). Changes of a quarter point
/// or less are ignored; the widget is drawn above its siblings and fills its own background.
struct OverlaySticky {
    static void apply(QWidget& widget);
    /// How far the widget is shifted now.
    [[nodiscard]] static int shift(const QWidget& widget);
};

class OverlayHeader final : public QWidget {
public:
    static constexpr int rowHeight = 48;
    static constexpr int leadingPadding = 16;
    static constexpr int trailingPadding = 8;
    static constexpr int closeSize = 32;

    /// A header with `leading` on the left and `actions` before the close button.
    explicit OverlayHeader(std::unique_ptr<QWidget> leading, std::unique_ptr<QWidget> actions = nullptr,
                           QWidget* parent = nullptr);
    /// A header whose leading widget is an OverlayTitle of `title`.
    explicit OverlayHeader(const QString& title, std::unique_ptr<QWidget> actions = nullptr,
                           QWidget* parent = nullptr);

    [[nodiscard]] PlainIconButton& closeButton() const { return *close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlainIconButton* close_;
};

class OverlayTabs final : public QWidget {
public:
    static constexpr int tabHeight = 24;
    static constexpr int tabPadding = 8;
    static constexpr int spacing = 2;

    OverlayTabs(std::vector<std::pair<int, QString>> tabs, int selection, QWidget* parent = nullptr);

    void setSelection(int selection);
    [[nodiscard]] int selection() const { return selection_; }
    /// The tab under a point, or none.
    [[nodiscard]] std::optional<int> tabAt(QPoint point) const;
    [[nodiscard]] QRect tabRect(std::size_t index) const;

    std::function<void(int)> onSelect;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<std::pair<int, QString>> tabs_;
    int selection_;
    std::optional<int> pressed_;
};

class OverlaySearchRow final : public QWidget {
public:
    static constexpr int rowHeight = 40;
    static constexpr int padding = 16;

    explicit OverlaySearchRow(const QString& placeholder, bool autofocus = true, QWidget* parent = nullptr);

    /// The bound text: shows `text` (and the clear button while it is not empty).
    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] FormTextField& field() const { return *field_; }
    [[nodiscard]] PlainIconButton& clearButton() const { return *clear_; }

    /// The binding: every change, typed or cleared.
    std::function<void(const QString&)> onChange;
    std::function<void()> onSubmit;
    /// -1 for the up arrow, +1 for the down arrow.
    std::function<void(int)> onMove;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(const QString& text);

    QString text_;
    FormTextField* field_;
    PlainIconButton* clear_;
};

/// Opens a dark menu of `entries` (an absent entry is a separator) on a right press or a Meta-left
/// press on `view`; plain presses, hover and the wheel reach the view as if the area were not there.
/// A list without items opens nothing. A child object of `view`.
class DarkContextMenuArea final : public QObject {
public:
    using Entries = std::function<std::vector<std::optional<DarkMenu::Item>>()>;
    DarkContextMenuArea(MenuPanel::Session& menus, QWidget& view, Entries entries);
    ~DarkContextMenuArea() override;

    Entries entries;
    /// Extends the area over `part`, a widget inside the view that would otherwise take the press (a
    /// text field among them); the menu opens where the press was, in the view's coordinates.
    void cover(QWidget& part);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuPanel::Session& menus_;
    QWidget& view_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
