#pragma once

// The small square icon-only button of the inspector and the panels, and a joined strip of them.
//
// IconButton: hover, on, highlighted and disabled looks; the whole square is the click target. A
// disabled button ignores clicks and is drawn at 35 % (its hover fill still follows the pointer).
// IconGroup: equal-width cells in a 32-point strip on the field colour, each running its own action.
// Nothing animates; the caller rebuilds the looks after a click.

#include "ui/controls/ClickArea.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace pelto {

class IconButton final : public ClickArea {
public:
    struct Options {
        QString symbol = {};
        QString help = {};
        bool isOn = false;
        /// Foreground when not on; none means the text colour at 85 %.
        std::optional<QColor> tint = {};
        double size = 28;
        bool isEnabled = true;
        /// Shown as part of the current selection.
        bool highlight = false;
        /// The hover fill without the pointer over the button.
        bool forceHover = false;
        std::function<void()> action = {};
    };

    explicit IconButton(Options options, QWidget* parent = nullptr);
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }

    /// The fill behind the icon and the icon's colour, by the first rule that holds.
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor foregroundColor() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool takesClicks() const override;
    void clicked() override;

private:
    Options options_;
};

class IconGroup final : public QWidget {
public:
    static constexpr int height = 32;

    struct Item {
        QString symbol = {};
        QString help = {};
        bool isEnabled = true;
        std::function<void()> action = {};
    };

    explicit IconGroup(std::vector<Item> items, QWidget* parent = nullptr);
    void setItems(std::vector<Item> items);
    [[nodiscard]] const std::vector<Item>& items() const { return items_; }

    [[nodiscard]] QRectF cellRect(std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> cellAt(QPointF point) const;
    /// The cell showing the hover fill: the one under the pointer, when its item is enabled.
    [[nodiscard]] std::optional<std::size_t> hoverFill() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<Item> items_;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> pressed_;
};

} // namespace pelto
