#pragma once

// New layers from content that is no layer payload: image bytes become a rectangle filled with the
// image, a piece of text becomes a text layer. Both land in the container that takes drops under a
// page point (the centre of the view when none is given) and are selected.

#include "commands/CommandFrame.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto::commands {

/// Whether image bytes decode into pixels. The image decoders live below the command layer's reach,
/// so the caller that owns them passes this check (the application decodes a small thumbnail).
using ImageDecodes = std::function<bool(std::span<const std::uint8_t> bytes)>;

/// The longest side, in page units, of a placed image (one pixel is one unit below it).
inline constexpr double maxPlacedImageSide = 4096;

/// Places the image as an aspect-locked rectangle named `name`, centred on `at` at whole units, its
/// longer side at most `maxPlacedImageSide` ("Place image"; merged into the undo step with serial
/// `joining` when that is the newest). Bytes that `decodes` rejects, or whose pixel size cannot be
/// read, add nothing to the document and make no step. Returns the new layer, or none.
std::optional<NodeID> placeImage(Editor& editor, std::vector<std::uint8_t> bytes, const std::string& name,
                                 const ImageDecodes& decodes, std::optional<Point> at = std::nullopt,
                                 std::optional<std::int64_t> joining = std::nullopt);

/// A text layer of `text` in the default style with its top-left corner on `at` (whole units), sizing
/// to its text, named after its first 40 characters ("Text" when empty) ("Insert text").
std::optional<NodeID> insertText(Editor& editor, const std::string& text,
                                 std::optional<Point> at = std::nullopt);

} // namespace pelto::commands
