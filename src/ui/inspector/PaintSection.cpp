#include "ui/inspector/PaintSection.h"

#include "core/document/styles/Styles.h"
#include "editor/Editor.h"
#include "ui/controls/InspectorSection.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/StyleButton.h"

#include <QPointer>
#include <QVBoxLayout>

namespace pelto {

PaintSection::PaintSection(SectionContext context, PaintSlot slot, QWidget* parent)
    : QWidget(parent), context_(context), slot_(slot) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    section_ = new InspectorSection(
        {.isEmpty = true}, [this]() -> QWidget* { return new PaintStackView(context_, slot_, *section_); });
    column->addWidget(section_);
    StyleButton::install(*section_, context_, slot_ == PaintSlot::fill ? StyleSlot::fill : StyleSlot::stroke);
    setRecord({});
}

PaintSection* PaintSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new PaintSection(context, PaintSlot::fill);
    slot.setContent(section);
    slot.update = recordUpdate<DesignSnapshot::Paints>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Paints& { return s.fill; },
        [guarded = QPointer(section)](const DesignSnapshot::Paints& record) {
            // The slot may be handed other content; the section is gone then.
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return section;
}

PaintStackView* PaintSection::stack() const {
    return static_cast<PaintStackView*>(section_->content());
}

void PaintSection::add(Editor& editor, PaintSlot slot, bool mixed) {
    editor.update(PaintStack::names(slot).add, std::nullopt,
                  [&](Node& node) { PaintStack::add(node, slot, mixed); });
}

void PaintSection::setRecord(const DesignSnapshot::Paints& record) {
    record_ = record;
    const PaintStack::Names names = PaintStack::names(slot_);
    const bool empty = record.paints.value() && record.paints.value()->empty();
    const bool mixed = record.paints.isMixed();
    Editor& editor = context_.editor;
    const PaintSlot slot = slot_;
    section_->setOptions({.title = QString::fromUtf8(names.title),
                          .isEmpty = empty,
                          .addHelp = QString::fromUtf8(names.add),
                          .onAdd = [&editor, slot, mixed] { add(editor, slot, mixed); }});
    if (PaintStackView* view = stack()) {
        view->setRecord(record);
    }
    if (StyleButton* styles = StyleButton::of(*section_)) {
        styles->setCurrent(record.style);
    }
    section_->updateGeometry();
}

} // namespace pelto
