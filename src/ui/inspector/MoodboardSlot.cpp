#include "ui/inspector/MoodboardSlot.h"

#include "moodboards/MoodboardSyncer.h"
#include "ui/inspector/DesignTab.h"

namespace pelto {

MoodboardSection& installMoodboardSection(DesignTab& tab, Editor& editor, MoodboardSection::Options options) {
    SectionSlot& slot = tab.slot(DesignSection::moodboard);
    auto* section = new MoodboardSection(editor, std::move(options));
    slot.setContent(section);
    slot.update = recordUpdate<MoodboardRecord>(
        slot,
        [&editor](const DesignSnapshot&) {
            return MoodboardRecord::make(editor, dynamic_cast<const MoodboardSyncer*>(editor.moodboards()));
        },
        [section](const MoodboardRecord& record) { section->show(record); });
    return *section;
}

} // namespace pelto
