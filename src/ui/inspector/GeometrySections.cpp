#include "ui/inspector/GeometrySections.h"

#include "ui/inspector/AppearanceSection.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/LayoutSection.h"
#include "ui/inspector/PositionSection.h"

#include <QShowEvent>

namespace pelto {

void installGeometrySections(DesignTab& tab, Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays) {
    SectionSlot& position = tab.slot(DesignSection::position);
    auto* positionSection = new PositionSection(editor, menus);
    position.setContent(positionSection);
    position.update = recordUpdate<DesignSnapshot::Position>(
        position, [](const DesignSnapshot& s) -> const DesignSnapshot::Position& { return s.position; },
        [positionSection](const DesignSnapshot::Position& r) { positionSection->setRecord(r); });

    SectionSlot& layout = tab.slot(DesignSection::layout);
    auto* layoutSection = new LayoutSection(editor, menus, overlays);
    layout.setContent(layoutSection);
    layout.update = recordUpdate<DesignSnapshot::Layout>(
        layout, [](const DesignSnapshot& s) -> const DesignSnapshot::Layout& { return s.layout; },
        [layoutSection](const DesignSnapshot::Layout& r) { layoutSection->setRecord(r); });

    SectionSlot& appearance = tab.slot(DesignSection::appearance);
    auto* appearanceSection = new AppearanceSection(editor, menus);
    appearance.setContent(appearanceSection);
    appearance.update = recordUpdate<DesignSnapshot::Appearance>(
        appearance, [](const DesignSnapshot& s) -> const DesignSnapshot::Appearance& { return s.appearance; },
        [appearanceSection](const DesignSnapshot::Appearance& r) { appearanceSection->setRecord(r); });
}

namespace {
/// Starts the presets panel afresh each time the frame tool shows it.
class PresetsShowWatch final : public QObject {
public:
    PresetsShowWatch(FramePresetsPanel& panel, QObject* parent) : QObject(parent), panel_(panel) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            panel_.reset();
        }
        return false;
    }

private:
    FramePresetsPanel& panel_;
};
} // namespace

void installFramePresets(SectionSlot& slot, Editor& editor) {
    auto* panel = new FramePresetsPanel(editor);
    slot.setContent(panel);
    slot.installEventFilter(new PresetsShowWatch(*panel, panel));
}

} // namespace pelto
