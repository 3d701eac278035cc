#include "ui/inspector/MoodboardSlot.h"

#include "editor/Editor.h"
#include "moodboards/MoodboardSyncer.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TextInput.h"
#include "ui/inspector/DesignTab.h"
#include "ui/moodboards/MoodboardHueRow.h"

#include <iterator>
#include <memory>
#include <vector>

namespace pelto {

namespace {

/// In a view-only document the rows that would change the document take no input (nothing dims, as
/// in the other sections); the icon, Sync and a retry stay usable.
void blockEditing(MoodboardSection& section, std::vector<NoInputFilter*>& filters) {
    const bool blocking = !section.record().canEdit;
    QWidget* parts[] = {&section.hueRow(),      &section.shapeStrip(),    &section.toneStrip(),
                        &section.searchInput(), &section.orderStrip(),    &section.otherSourceButton(),
                        &section.stopButton(),  &section.recoveryButton()};
    if (filters.empty()) {
        for (std::size_t i = 0; i < std::size(parts); ++i)
            filters.push_back(new NoInputFilter(&section));
    }
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const bool retry =
            parts[i] == &section.recoveryButton() && section.record().recovery == MoodboardRecovery::retry;
        filters[i]->apply(*parts[i], blocking && !retry);
    }
}

} // namespace

MoodboardSection& installMoodboardSection(DesignTab& tab, Editor& editor, MoodboardSection::Options options) {
    SectionSlot& slot = tab.slot(DesignSection::moodboard);
    auto* section = new MoodboardSection(editor, std::move(options));
    slot.setContent(section);
    auto filters = std::make_shared<std::vector<NoInputFilter*>>();
    slot.update = recordUpdate<MoodboardRecord>(
        slot,
        [&editor](const DesignSnapshot&) {
            return MoodboardRecord::make(editor, dynamic_cast<const MoodboardSyncer*>(editor.moodboards()));
        },
        [section, filters](const MoodboardRecord& record) {
            section->show(record);
            blockEditing(*section, *filters);
        });
    section->onRedraw = [section, filters] { blockEditing(*section, *filters); };
    blockEditing(*section, *filters);
    return *section;
}

} // namespace pelto
