#include "ui/inspector/GeometrySections.h"

#include "ui/inspector/AppearanceSection.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/LayoutSection.h"
#include "ui/inspector/PageSection.h"
#include "ui/inspector/PositionSection.h"
#include "ui/inspector/ScaleSection.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>
#include <QShowEvent>

namespace pelto {

namespace {
/// A slot's update for one section widget; it stops redrawing once the slot holds something else.
template <typename Record, typename Section, typename Pick>
void feed(SectionSlot& slot, Section* section, Pick pick) {
    slot.setContent(section);
    slot.update = recordUpdate<Record>(slot, pick, [guard = QPointer<Section>(section)](const Record& r) {
        if (guard) {
            guard->setRecord(r);
        }
    });
}

/// The same for a section that also shows the selection's theme modes.
template <typename Record, typename Section, typename Pick>
void feedWithModes(SectionSlot& slot, Section* section, Pick pick) {
    slot.setContent(section);
    auto last = std::make_shared<std::optional<std::pair<Record, DesignSnapshot::Modes>>>();
    slot.update = [&slot, pick, guard = QPointer<Section>(section), last](const DesignSnapshot& s) {
        const Record& record = pick(s);
        if (*last && (*last)->first == record && (*last)->second == s.modes) {
            return false;
        }
        *last = std::pair<Record, DesignSnapshot::Modes>(record, s.modes);
        slot.countRedraw();
        if (guard) {
            guard->setRecord(record, s.modes);
        }
        return true;
    };
}
} // namespace

void installGeometrySections(DesignTab& tab, Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                             std::function<void()> openVariables) {
    feed<DesignSnapshot::Header>(tab.slot(DesignSection::header), new HeaderSection(editor, menus, overlays),
                                 [](const DesignSnapshot& s) -> const DesignSnapshot::Header& { return s.header; });
    feed<DesignSnapshot::Position>(tab.slot(DesignSection::position), new PositionSection(editor, menus),
                                   [](const DesignSnapshot& s) -> const DesignSnapshot::Position& { return s.position; });
    feed<DesignSnapshot::Layout>(tab.slot(DesignSection::layout), new LayoutSection(editor, menus, overlays),
                                 [](const DesignSnapshot& s) -> const DesignSnapshot::Layout& { return s.layout; });
    feedWithModes<DesignSnapshot::Page>(tab.slot(DesignSection::page),
                                        new PageSection(SectionContext{editor, menus, overlays}, std::move(openVariables)),
                               [](const DesignSnapshot& s) -> const DesignSnapshot::Page& { return s.page; });
    // The scale section follows the selection's bounds itself; the snapshot tells it nothing.
    SectionSlot& scale = tab.slot(DesignSection::scale);
    scale.setContent(new ScaleSection(editor, menus));
    scale.update = [](const DesignSnapshot&) { return false; };
    feedWithModes<DesignSnapshot::Appearance>(
        tab.slot(DesignSection::appearance), new AppearanceSection(editor, menus, overlays),
        [](const DesignSnapshot& s) -> const DesignSnapshot::Appearance& { return s.appearance; });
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
