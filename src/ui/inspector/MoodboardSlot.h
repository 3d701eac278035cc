#pragma once

// Puts the moodboard section into its place in the Design tab. The section keeps its own observer of
// the editor and the syncer (its statuses and colour reading are no part of the design snapshot); the
// slot hands it the selection's record, so a change of selection redraws it at once.

#include "ui/moodboards/MoodboardSection.h"

namespace pelto {

class DesignTab;
class Editor;

/// Installs the section in `tab`'s moodboard slot and answers it (owned by the slot).
MoodboardSection& installMoodboardSection(DesignTab& tab, Editor& editor,
                                          MoodboardSection::Options options = {});

} // namespace pelto
