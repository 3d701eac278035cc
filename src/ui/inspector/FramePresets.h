#pragma once

// The fixed table of named frame sizes (phones, tablets, desktops, slides, watches, paper, social
// posts and older devices), the menu entries other menus build from it, and the panel the Design tab
// shows while the frame tool is on: groups that fold open, one row per size; a click makes a frame.

#include "ui/controls/DarkMenu.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

class Editor;

namespace FramePresets {

struct Preset {
    std::string name;
    double width = 0;
    double height = 0;
    /// "1440×1024": both sides as whole numbers, fractions dropped.
    [[nodiscard]] QString sizeText() const;
};

struct Group {
    std::string name;
    std::vector<Preset> presets;
};

/// The 8 groups in their shown order.
[[nodiscard]] const std::vector<Group>& groups();

/// For each group a separator, the group's name (disabled), then one item per preset ("iPhone 16  393×852")
/// whose action hands the preset to `pick`.
[[nodiscard]] std::vector<std::optional<DarkMenu::Item>> menuEntries(std::function<void(const Preset&)> pick);

} // namespace FramePresets

/// The list of presets: a title row, a header row per group (a click folds it open or shut) and, for an
/// open group, a row per preset. Only Phone starts open.
class FramePresetsPanel final : public QWidget {
public:
    static constexpr int titleHeight = 40;
    static constexpr int rowHeight = 32;

    explicit FramePresetsPanel(Editor& editor, QWidget* parent = nullptr);

    /// What a row stands for: a group header (no preset) or a preset of a group.
    struct Row {
        const FramePresets::Group* group;
        const FramePresets::Preset* preset;
        [[nodiscard]] QString key() const;
    };
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] QRect rowRect(std::size_t index) const;
    [[nodiscard]] const std::set<std::string>& expanded() const { return expanded_; }
    [[nodiscard]] const std::optional<QString>& hovered() const { return hovered_; }

    [[nodiscard]] QSize sizeHint() const override;
    /// Back to the first look: only Phone open, nothing hovered.
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    [[nodiscard]] std::optional<std::size_t> rowAt(QPoint point) const;

    Editor& editor_;
    std::set<std::string> expanded_{"Phone"};
    std::optional<QString> hovered_;
    std::optional<std::size_t> pressed_;
    std::vector<Row> rows_;
};

} // namespace pelto
