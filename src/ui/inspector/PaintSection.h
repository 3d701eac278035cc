#pragma once

// The "Fill" section of the Design tab: the selection's fills as a paint stack under a header whose
// "+" adds a fill (or replaces lists that differ). The stroke section embeds the same stack.
//
//     PaintSection::install(tab.slot(DesignSection::fill), context);

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

namespace pelto {

class InspectorSection;
class PaintStackView;
class SectionSlot;

class PaintSection final : public QWidget {
public:
    PaintSection(SectionContext context, PaintSlot slot, QWidget* parent = nullptr);

    /// Puts a fill section into the slot and feeds it the snapshot's fill record; the section is owned
    /// by the slot.
    static PaintSection* install(SectionSlot& slot, SectionContext context);

    void setRecord(const DesignSnapshot::Paints& record);
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    /// The stack while the list is not empty.
    [[nodiscard]] PaintStackView* stack() const;

    /// "+": adds a paint to every selected layer, replacing the lists when they differ.
    static void add(Editor& editor, PaintSlot slot, bool mixed);

private:
    SectionContext context_;
    PaintSlot slot_;
    DesignSnapshot::Paints record_;
    InspectorSection* section_;
};

} // namespace pelto
