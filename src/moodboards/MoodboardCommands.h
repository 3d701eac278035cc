#pragma once

// The user's commands on moodboards: each one named undo step (the live text search excepted, which
// accumulates in the open transaction until it is finished or cancelled).

#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardOrder.h"
#include "core/model/NodeID.h"
#include "editor/Viewport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;
class MoodboardSyncer;

namespace MoodboardCommands {

/// "Add moodboard": a 1600 × 304 moodboard frame for `link` centred on `at` (the middle of the
/// visible canvas when none) as the last child of `container` (the caller's drop target; the current
/// page when none), selected alone and synced inside the same step. Nothing when the editor cannot
/// edit.
std::optional<NodeID> insertMoodboard(Editor& editor, MoodboardSyncer& syncer, const MoodboardLink& link,
                                      std::optional<Point> at = std::nullopt,
                                      std::optional<std::int64_t> joining = std::nullopt,
                                      std::optional<NodeID> container = std::nullopt);

/// "Change moodboard folder" or "Change moodboard album", then a sync joining that step.
void relinkMoodboard(Editor& editor, MoodboardSyncer& syncer, NodeID frame, const MoodboardLink& link);

/// "Stop syncing moodboard": the frames become plain frames of plain image layers, all shown.
void stopSyncing(Editor& editor, MoodboardSyncer& syncer, const std::vector<NodeID>& frames);

/// "Filter moodboard", or "Clear moodboard filter" for an empty filter; ends a running search first.
void setMoodboardFilter(Editor& editor, MoodboardSyncer& syncer, NodeID frame, const MoodboardFilter& filter);

/// The live search: the filter's text, applied in the open transaction.
void searchMoodboard(Editor& editor, MoodboardSyncer& syncer, NodeID frame, const std::string& text);
/// Commits the search as "Search moodboard".
void finishMoodboardSearch(Editor& editor, MoodboardSyncer& syncer);
/// Rolls the search back.
void cancelMoodboardSearch(Editor& editor, MoodboardSyncer& syncer);

/// "Sort moodboard by color" or "Sort moodboard like the board".
void setMoodboardOrder(Editor& editor, NodeID frame, MoodboardOrder order);

} // namespace MoodboardCommands
} // namespace pelto
