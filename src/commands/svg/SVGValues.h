#pragma once

// Readers of the attribute values the SVG import understands: plain numbers, lengths, number lists,
// colours and transform lists. Pure functions over borrowed text; nothing is kept after a call.
//
// Every reader refuses values that are not finite: "nan", "inf" and numbers too large for a double
// (1e999) are failed readings, so a hostile file cannot put a non-finite size, transform or stroke
// weight into the document. A number too small for a double (1e-999) reads as 0.

#include "core/model/Color.h"
#include "core/model/Geometry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace pelto::SVGImport {

/// The whole text as one decimal floating-point number, with no trimming: an optional sign, digits
/// with an optional fraction and an optional exponent. Nothing for anything else, white space and
/// units included, and for a value that is not finite.
[[nodiscard]] std::optional<double> plainNumber(std::string_view text);

/// A length: spaces and tabs trimmed from both ends, every "px" removed, the rest a plain number.
/// Other units and percentages are failed readings.
[[nodiscard]] std::optional<double> length(std::string_view text);

/// The numbers of a list such as "10-5.5.5e-3" (10, −5.5, 0.0005) or "1,2 3": tokens end at every
/// character that cannot continue a number, a sign starts a new number unless it follows an exponent
/// mark, and a second "." starts a new number. Tokens that do not read as a finite number are dropped.
[[nodiscard]] std::vector<double> numbers(std::string_view text);

/// A colour: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(...)" and "rgba(...)" (percentages
/// anywhere make every channel a percentage), "currentColor" as black, and 21 basic colour names.
/// Nothing for an absent text, "", "none", "transparent" and anything unreadable.
[[nodiscard]] std::optional<RGBA> color(std::optional<std::string_view> text);

/// A transform list ("translate(10) scale(2)": points are scaled first, then moved). Operations with
/// an unknown name or too few numbers count as the identity; an operation without its closing
/// parenthesis ends the list. The identity for an absent text.
[[nodiscard]] AffineTransform transform(std::optional<std::string_view> text);

/// True when all six numbers are finite.
[[nodiscard]] bool isFinite(const AffineTransform& t);

} // namespace pelto::SVGImport
