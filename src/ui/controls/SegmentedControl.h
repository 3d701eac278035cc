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

/// A strip whose cells stand for values of T: a click hands the cell's value to `onSelect`.
template <typename T> class ValueStrip : public SegmentStrip {
public:
    void setSelection(const std::optional<T>& selection) {
        std::optional<std::size_t> index;
        for (std::size_t i = 0; selection && !index && i < values_.size(); ++i) {
            if (values_[i] == *selection)
                index = i;
        }
        setSelectedIndex(index);
    }
    std::function<void(T)> onSelect;

protected:
    ValueStrip(bool text, std::function<void(T)> onSelect, QWidget* parent)
        : SegmentStrip(text, parent), onSelect(std::move(onSelect)) {}

    void setChoices(std::vector<Cell> cells, std::vector<T> values, const std::optional<T>& selection) {
        values_ = std::move(values);
        setCells(std::move(cells));
        setSelection(selection);
    }

private:
    void selectIndex(std::size_t index) override {
        // A copy: the handler may replace `onSelect` while it runs.
        if (onSelect) {
            const auto select = onSelect;
            select(values_[index]);
        }
    }
    std::vector<T> values_;
};

template <typename T> class SegmentedIcons final : public ValueStrip<T> {
public:
    SegmentedIcons(std::vector<Segment<T>> segments, std::optional<T> selection,
                   std::function<void(T)> onSelect, QWidget* parent = nullptr)
        : ValueStrip<T>(false, std::move(onSelect), parent) {
        std::vector<SegmentStrip::Cell> cells;
        std::vector<T> values;
        for (const Segment<T>& s : segments) {
            cells.push_back({s.symbol, {}, s.help});
            values.push_back(s.value);
        }
        this->setChoices(std::move(cells), std::move(values), selection);
    }
};

template <typename T> class SegmentedText final : public ValueStrip<T> {
public:
    SegmentedText(std::vector<MenuOption<T>> options, std::optional<T> selection,
                  std::function<void(T)> onSelect, QWidget* parent = nullptr)
        : ValueStrip<T>(true, std::move(onSelect), parent) {
        std::vector<SegmentStrip::Cell> cells;
        std::vector<T> values;
        for (const MenuOption<T>& o : options) {
            cells.push_back({{}, o.title, {}});
            values.push_back(o.value);
        }
        this->setChoices(std::move(cells), std::move(values), selection);
    }
};

} // namespace pelto
