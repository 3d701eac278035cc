#pragma once

// The "Stroke" section of the Design tab: the stroke paints (the paint stack of the stroke slot), the
// position menu, the weight field with its token binding, per-side weights for rectangles and
// frame-like layers, and the settings button that opens the stroke settings overlay (style, dash,
// gap, dash cap, join, miter angle, start and end points) left of the column. Its widgets last across
// refreshes, so a scrub in a field or an open overlay survives the snapshot it causes.

#include "ui/controls/MenuField.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"
#include "ui/inspector/StrokeEdits.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace pelto {

class IconButton;
class InspectorSection;
class NumberField;
class PaintStackView;
class OverlayHost;
class SectionSlot;
class StrokeContent;
class StrokeSettings;

class StrokeSection final : public QWidget {
public:
    explicit StrokeSection(SectionContext context, QWidget* parent = nullptr);
    ~StrokeSection() override;

    static StrokeSection* install(SectionSlot& slot, SectionContext context);

    void setRecord(const DesignSnapshot::Stroke& record);
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    /// The content while the list is not empty.
    [[nodiscard]] StrokeContent* content() const;
    /// Whether the settings overlay is asked for, and its content while it shows.
    [[nodiscard]] bool advancedOpen() const { return advancedOpen_; }
    void setAdvancedOpen(bool open);
    [[nodiscard]] StrokeSettings* settings() const;

private:
    friend class StrokeContent;
    SectionContext context_;
    DesignSnapshot::Stroke record_;
    InspectorSection* section_;
    bool advancedOpen_ = false;
    QPointer<StrokeSettings> settings_;
};

/// The section's rows below its header.
class StrokeContent final : public QWidget {
public:
    StrokeContent(StrokeSection& owner, QWidget* parent = nullptr);
    ~StrokeContent() override;
    void setRecord(const DesignSnapshot::Stroke& record);

    [[nodiscard]] PaintStackView& stack() const { return *stack_; }
    [[nodiscard]] MenuField<StrokeAlign>& alignMenu() const { return *align_; }
    [[nodiscard]] NumberField& weightField() const { return *weight_; }
    [[nodiscard]] IconButton& settingsButton() const { return *settingsButton_; }
    [[nodiscard]] MenuField<StrokeEdits::Sides>& sidesMenu() const { return *sides_; }
    /// Left, top, right, bottom.
    [[nodiscard]] NumberField& sideField(int index) const { return *sideFields_[index]; }
    [[nodiscard]] bool sideFieldsShown() const;
    [[nodiscard]] QSize sizeHint() const override;

private:
    StrokeSection& owner_;
    PaintStackView* stack_;
    MenuField<StrokeAlign>* align_;
    NumberField* weight_;
    IconButton* settingsButton_;
    OverlayHost* settingsHost_;
    QWidget* sidesRow_;
    MenuField<StrokeEdits::Sides>* sides_;
    QWidget* sideRows_[2];
    NumberField* sideFields_[4];
};

/// The overlay's rows, updated in place from each record.
class StrokeSettings final : public QWidget {
public:
    StrokeSettings(SectionContext context, QWidget* parent = nullptr);
    void setRecord(const DesignSnapshot::Stroke& record);
    /// The row titled `title` while it shows, else null.
    [[nodiscard]] QWidget* row(const QString& title) const;
    [[nodiscard]] MenuFieldBase& styleMenu() const;

private:
    struct Rows;
    SectionContext context_;
    std::shared_ptr<Rows> rows_;
};

} // namespace pelto
