#pragma once

// The document side of moodboard frames that the syncer and the commands build on: adding one board
// item as an image layer, and the lookups of a layer's frame and a new frame's name.

#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardService.h"
#include "core/model/NodeID.h"
#include "moodboards/MoodboardFetching.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelto {

class Document;

/// Adds `item` with its picture `data` under `frame` at `index` (clamped), sized 240 high within the
/// frame's room, named after the item, and records its id in the frame's `seen`. False, adding no
/// layer, for a missing frame, an item already shown, or a picture without a positive size.
bool addMoodboardItem(const MoodboardRemoteItem& item, std::span<const std::uint8_t> data,
                      const std::optional<MoodboardColors>& colors, NodeID frame, std::int64_t index,
                      Document& doc);

/// The layer itself when it carries a moodboard source, else its parent when that does.
[[nodiscard]] std::optional<NodeID> moodboardFrame(const Document& doc, NodeID layer);

/// The name of a new moodboard of `service` ("Are.na board", "Folder" ...).
[[nodiscard]] std::string placeholderName(MoodboardService service);

} // namespace pelto
