#pragma once

// One-of-many pickers drawn as a strip of equal segments with the chosen one raised: icons
// (SegmentedIcons) or titles (SegmentedText). A click reports the segment's value, also when it is
// already chosen; with no selection (mixed values) every segment is plain. The strip is 32 high, on the
// field colour, its segments 28 high inside a 2-point inset.
//
//     auto* align = new SegmentedIcons<TextAlignH>(
//         {{TextAlignH::left, "text-align-left", "Align left"}, ...}, current,
//         [](TextAlignH a) { setAlignment(a); });

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pelto {

/// An option of a segmented text control or a menu field: its value, title, and whether a menu draws
/// a separator above it.
template <typename T> struct MenuOption {
    T value;
    QString title;
    bool dividerBefore = false;
};

/// A segment of an icon strip: its value, icon name and tool tip.
template <typename T> struct Segment {
    T value;
    QString symbol;
    QString help;
};

/// The strip itself, by position: what the typed controls below draw and click.
class SegmentStrip : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr double inset = 2;

    struct Cell {
        QString symbol; // icon cells
        QString title;  // text cells
        QString help;
    };

    SegmentStrip(bool text, QWidget* parent);

    void setCells(std::vector<Cell> cells);
    void setSelectedIndex(std::optional<std::size_t> index);
    [[nodiscard]] std::optional<std::size_t> selectedIndex() const { return selected_; }
    [[nodiscard]] std::size_t count() const { return cells_.size(); }
    [[nodiscard]] QRectF cellRect(std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> cellAt(QPointF point) const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    virtual void selectIndex(std::size_t index) = 0;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool text_;
    std::vector<Cell> cells_;
    std::optional<std::size_t> selected_;
    std::optional<std::size_t> pressed_;
};

template <typename T> class SegmentedIcons final : public SegmentStrip {
public:
    SegmentedIcons(std::vector<Segment<T>> segments, std::optional<T> selection,
                   std::function<void(T)> onSelect, QWidget* parent = nullptr)
        : SegmentStrip(false, parent), onSelect(std::move(onSelect)) {
        std::vector<Cell> cells;
        for (const Segment<T>& s : segments) {
            cells.push_back({s.symbol, {}, s.help});
            values_.push_back(s.value);
        }
        setCells(std::move(cells));
        setSelection(selection);
    }
    void setSelection(const std::optional<T>& selection) { setSelectedIndex(indexOf(values_, selection)); }
    std::function<void(T)> onSelect;

private:
    void selectIndex(std::size_t index) override {
        if (onSelect) {
            const auto select = onSelect;
            select(values_[index]);
        }
    }
    std::vector<T> values_;

    template <typename U> friend class SegmentedText;
    static std::optional<std::size_t> indexOf(const std::vector<T>& values, const std::optional<T>& value) {
        if (value) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (values[i] == *value) {
                    return i;
                }
            }
        }
        return std::nullopt;
    }
};

template <typename T> class SegmentedText final : public SegmentStrip {
public:
    SegmentedText(std::vector<MenuOption<T>> options, std::optional<T> selection,
                  std::function<void(T)> onSelect, QWidget* parent = nullptr)
        : SegmentStrip(true, parent), onSelect(std::move(onSelect)) {
        std::vector<Cell> cells;
        for (const MenuOption<T>& o : options) {
            cells.push_back({{}, o.title, {}});
            values_.push_back(o.value);
        }
        setCells(std::move(cells));
        setSelection(selection);
    }
    void setSelection(const std::optional<T>& selection) {
        setSelectedIndex(SegmentedIcons<T>::indexOf(values_, selection));
    }
    std::function<void(T)> onSelect;

private:
    void selectIndex(std::size_t index) override {
        if (onSelect) {
            const auto select = onSelect;
            select(values_[index]);
        }
    }
    std::vector<T> values_;
};

} // namespace pelto
