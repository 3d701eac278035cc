#pragma once

// The queries and edits the document offers on moodboard frames: finding frames and their image
// layers, applying a frame's filter, ordering its image layers and summarising its colours.
//
// A frame is a layer whose `moodboard` is set; its image layers are the direct children whose
// `moodboardItem` is set. Other children of a frame are never filtered, counted or moved. Every edit
// goes through `Document::mutate`, one call per changed layer, so change serials, the change log and
// undo see each change; the editor wraps a whole run in one undo step. A frame id that names no layer
// gives empty answers and changes nothing.

#include "core/document/tree/Document.h"
#include "core/model/Color.h"
#include "core/model/MoodboardHue.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelto {

/// Item id → the image layer that shows it. When two children show the same item the earlier one
/// wins, so the later one is neither present nor ever removed by a plan.
[[nodiscard]] std::map<std::string, NodeID> moodboardItems(const Document& doc, NodeID frame);

/// The moodboard frames on the page, nested ones included, in the order of `Document::descendants`.
[[nodiscard]] std::vector<NodeID> moodboardFrames(const Document& doc, NodeID page);
/// The moodboard frames of every page, page by page.
[[nodiscard]] std::vector<NodeID> moodboardFrames(const Document& doc);

/// Shows the image layers the frame's filter lets through and hides the others. Only layers the
/// filter hid come back, and only visible layers are hidden (and marked `hiddenByFilter`), so a layer
/// the user hid by hand stays hidden and unmarked. True when some layer changed.
bool applyMoodboardFilter(Document& doc, NodeID frame);
/// Whether `applyMoodboardFilter` would change some layer; changes nothing.
[[nodiscard]] bool wouldChangeMoodboardFilter(const Document& doc, NodeID frame);

/// The frame's children ordered as its `moodboard.order` asks (like the board unless `color`).
/// Only image layers move, among the places image layers held; every other child keeps its place,
/// and image layers the comparison cannot tell apart keep their current order.
[[nodiscard]] std::vector<NodeID> moodboardChildrenInOrder(const Document& doc, NodeID frame);
/// The children ordered like the frame's recorded `boardOrder`: listed items first, the rest after.
[[nodiscard]] std::vector<NodeID> moodboardChildrenByBoard(const Document& doc, NodeID frame);
/// The children ordered by leading hue, then lighter first; images not yet read after the others.
[[nodiscard]] std::vector<NodeID> moodboardChildrenByColor(const Document& doc, NodeID frame);

/// Puts the frame's children into `moodboardChildrenInOrder`; no write when they already are.
void reorderMoodboard(Document& doc, NodeID frame);

/// One hue of a frame's palette.
struct MoodboardPaletteEntry {
    MoodboardHue hue = MoodboardHue::neutral;
    /// The swatch colours of that hue weighted by their shares, alpha 1.
    RGBA color;
    /// How many images hold a swatch of that hue.
    std::int64_t images = 0;

    bool operator==(const MoodboardPaletteEntry&) const = default;
};

/// The colours of the frame's read images, one entry per hue they hold, red first.
[[nodiscard]] std::vector<MoodboardPaletteEntry> moodboardPalette(const Document& doc, NodeID frame);

/// Whether the frame still has the fill the editor gives a new frame (exactly one solid paint of
/// `MoodboardLook::background` at full opacity), so the canvas swaps it for the dark background in
/// the dark appearance. A fill the user changed is kept in both appearances.
[[nodiscard]] bool moodboardFollowsAppearance(const Node& layer);

} // namespace pelto
