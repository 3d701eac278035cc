#pragma once

// What the moodboard section shows, read from the editor and its syncer in one plain value: equal
// records draw the same, so the section redraws only when one of these fields changed.

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardOrder.h"
#include "core/model/NodeID.h"
#include "editor/EditorHooks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;
class MoodboardSyncer;

/// What a failed sync offers to set it right.
enum class MoodboardRecovery {
    none,
    /// The sync may simply be tried again (offline, too many requests, a board that could not be read).
    retry,
    /// The folder is gone: choose another.
    chooseFolder,
    /// The album is gone: choose another.
    chooseAlbum,
    /// The folder or album came from elsewhere: the user may link it here.
    linkHere,
};

struct MoodboardRecord {
    /// The frame shown; none hides the section.
    std::optional<NodeID> frame;
    MoodboardLink link;
    /// The board's title as last fetched, else the frame's name.
    std::string title;
    std::optional<MoodboardStatus> status;
    bool syncing = false;
    bool readingColors = false;
    MoodboardFilter filter;
    MoodboardOrder order = MoodboardOrder::board;
    std::vector<MoodboardPaletteEntry> palette;
    std::int64_t items = 0;
    std::int64_t shown = 0;
    /// The web service's icon bytes, as the syncer holds them.
    std::optional<std::vector<std::uint8_t>> icon;
    bool canEdit = false;
    MoodboardRecovery recovery = MoodboardRecovery::none;

    bool operator==(const MoodboardRecord&) const = default;

    /// The record of the moodboard the selection belongs to: one selected layer (a frame or one of
    /// its items), or several that all belong to one frame; none otherwise. `syncer` may be null.
    [[nodiscard]] static MoodboardRecord make(const Editor& editor, const MoodboardSyncer* syncer);
};

/// What a failed status offers, by its message.
[[nodiscard]] MoodboardRecovery recoveryFor(const MoodboardStatus& status, MoodboardService service);
/// The title of the button or menu item that offers `recovery`; empty for none.
[[nodiscard]] std::string recoveryTitle(MoodboardRecovery recovery, MoodboardService service);

} // namespace pelto
