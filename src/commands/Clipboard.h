#pragma once

// Copied layers as one self-contained record: the layer trees with their page placement, the image
// bytes they show, where they came from and which open editor copied them. The canvas puts the
// record's JSON on the system clipboard under `clipboardMimeType`; the paste commands (Paste.h) are
// its only readers.
//
// Any program can put bytes on the clipboard under our type, so reading is also checking: a record
// whose trees do not hold together (a child missing or naming another parent, a layer reached twice,
// a cycle, a page) or that is larger than its limits (layers, image bytes) is refused
// as unreadable, and nothing is pasted from it.

#include "core/model/Geometry.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;

namespace commands {

/// The clipboard type of copied layers.
inline constexpr std::string_view clipboardMimeType = "application/x-pelto-layers";

struct ClipboardPayload {
    /// What a readable record may hold at most.
    struct Limits {
        std::size_t nodes = 200'000;
        /// Decoded, all images together.
        std::size_t imageBytes = std::size_t{512} << 20;
    };

    /// The copied top-level layers, in document order; never empty.
    std::vector<NodeID> roots;
    /// Each root followed by its descendants in tree order. A root's transform is its absolute one
    /// (layer to page); every other layer keeps its own.
    std::vector<Node> nodes;
    /// Per root, its parent when copied (the current page for a layer without one).
    std::vector<NodeID> sourceParents;
    NodeID sourcePage;
    /// The bytes of every image a copied fill or stroke shows, by image hash.
    std::map<std::string, std::vector<std::uint8_t>> images;
    /// The union of the roots' bounds in page coordinates.
    Rect bounds;
    /// The copying editor (`documentToken`).
    std::string documentToken;

    /// The compact JSON text; nothing when a number cannot be written (not finite).
    [[nodiscard]] std::optional<std::string> encode() const;
    /// The record in `bytes`, checked; nothing when it is unreadable, fails a check or exceeds
    /// `limits`.
    [[nodiscard]] static std::optional<ClipboardPayload> decode(std::string_view bytes, Limits limits);
    [[nodiscard]] static std::optional<ClipboardPayload> decode(std::string_view bytes) {
        return decode(bytes, Limits{});
    }
};

/// The identity of `editor` in the records it copies: the same text for as long as the editor lives,
/// different for every other editor of this run (editors are numbered and numbers never reused) and,
/// through a number drawn at random once per run, for every editor of another run.
[[nodiscard]] std::string documentToken(Editor& editor);

/// The record of the top-level selected layers; nothing when none is left. Changes nothing.
[[nodiscard]] std::optional<ClipboardPayload> makePayload(Editor& editor);

/// The JSON of `makePayload`; nothing when there is no record or it cannot be written.
[[nodiscard]] std::optional<std::string> copyPayload(Editor& editor);

/// `copyPayload`, then, when it gave bytes, deletes the selection ("Delete"); the bytes.
[[nodiscard]] std::optional<std::string> cutSelection(Editor& editor);

} // namespace commands
} // namespace pelto
