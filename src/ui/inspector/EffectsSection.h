#pragma once

// The "Effects" section of the Design tab: one row per effect of the selection in stored order, each
// a kind menu and a settings button that opens the effect's settings overlay left of the column, with
// the eye, remove and drag handle of the stack rows. "+" adds a drop shadow (or replaces lists that
// differ). Overlays are addressed by index and stay open across refreshes.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace pelto {

class EffectSettings;
class IconButton;
class InspectorSection;
class MenuFieldBase;
class SectionSlot;
class StackRow;
class StackRows;

class EffectsSection final : public QWidget {
public:
    explicit EffectsSection(SectionContext context, QWidget* parent = nullptr);
    ~EffectsSection() override;

    static EffectsSection* install(SectionSlot& slot, SectionContext context);

    void setRecord(const DesignSnapshot::Effects& record);
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    /// The rows while the list is not empty.
    [[nodiscard]] StackRows* rows() const;
    [[nodiscard]] MenuFieldBase& kindMenu(std::size_t index) const;
    [[nodiscard]] IconButton& settingsButton(std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> open() const { return open_; }
    void toggle(std::size_t index);
    /// The settings overlay's content while one is open.
    [[nodiscard]] EffectSettings* settings() const;

private:
    struct Row;
    QWidget* build();
    void refresh();
    /// Shows effect `index` of the record in a row.
    void bindRow(StackRow& row, std::size_t index);

    SectionContext context_;
    DesignSnapshot::Effects record_;
    InspectorSection* section_;
    std::optional<std::size_t> open_;
    /// The record's effects, as the rows show them.
    std::vector<Effect> effects_;
    QPointer<EffectSettings> settings_;
};

} // namespace pelto
