#pragma once

// The "Layout guide" section: one row per layout guide of the selected frame-like layers, in stored
// order, each a settings row that opens the guide's overlay left of the column (pattern, size or
// count, alignment, track size, margin, gutter and colour), with an eye and a remove button; "+"
// adds a default guide. Only frames, components, component sets and instances are changed.

#include "ui/controls/NumberEdit.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace pelto {

class InspectorSection;
class SectionSlot;
class SettingsRowField;
class StackRows;

namespace GridEdits {
/// "Grid 10px", "5 columns", "3 rows".
[[nodiscard]] QString summary(const LayoutGrid& guide);
[[nodiscard]] QString patternTitle(LayoutGridPattern pattern);
/// The pattern menu's entries: Grid, Columns, Rows.
[[nodiscard]] const std::vector<MenuOption<LayoutGridPattern>>& patternOptions();
/// "+" on one layer: a default guide appended (or the list replaced when the lists differ).
void add(Node& node, bool mixed);
void remove(Node& node, std::size_t index);
/// Runs `change` on guide `index` of every selected frame-like layer that has it.
void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, std::size_t index,
          const std::function<void(LayoutGrid&)>& change);
/// Count entries: rounded, 1 below 2.
[[nodiscard]] std::int64_t count(double typed);
} // namespace GridEdits

class GridsSection final : public QWidget {
public:
    explicit GridsSection(SectionContext context, QWidget* parent = nullptr);
    ~GridsSection() override;

    static GridsSection* install(SectionSlot& slot, SectionContext context);

    void setRecord(const DesignSnapshot::Grids& record);
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    [[nodiscard]] StackRows* rows() const;
    [[nodiscard]] SettingsRowField& settingsRow(std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> open() const { return open_; }
    void toggle(std::size_t index);
    /// The open overlay's rows.
    [[nodiscard]] QWidget* settings() const { return settings_.data(); }

private:
    struct Row;
    QWidget* build();
    void refresh();
    std::unique_ptr<QWidget> makeSettings(std::size_t index);

    SectionContext context_;
    DesignSnapshot::Grids record_;
    InspectorSection* section_;
    std::optional<std::size_t> open_;
    QPointer<QWidget> settings_;
};

} // namespace pelto
