#pragma once

// The top-level frames of a page as one PDF document, one page a frame, in reading order: row by row
// from the top, left to right within a row, where frames whose top edges lie within 1 point of the
// row's top-most frame count as one row.
//
//     const std::vector<NodeID> order = FramesPdf::readingOrder(doc, commands::topLevelFrames(editor));
//     if (auto pdf = FramesPdf::framesPDF(doc, order)) write(path, *pdf);

#include "core/model/NodeID.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

class Document;

namespace FramesPdf {

/// How far apart, in points, top edges may be and still count as one row.
inline constexpr double rowTolerance = 1;

/// `frames` (borrowed for the call) in reading order by their bounds on the page; frames of equal
/// place keep their given order.
[[nodiscard]] std::vector<NodeID> readingOrder(const Document& document, std::span<const NodeID> frames);

/// The PDF of `frames` in the given order, one page each; a frame that cannot be drawn is left out.
/// Nothing when no page could be made.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> framesPDF(const Document& document,
                                                                 std::span<const NodeID> frames);

} // namespace FramesPdf
} // namespace pelto
