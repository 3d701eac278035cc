#pragma once

// Reading the path data of an SVG `d` attribute.
//
// The grammar is SVG 1.1 path data with these differences: the data need not begin with a move, form
// feed is not a separator, an arc whose end point equals its start point draws a zero-length line,
// and any error anywhere makes the whole parse fail (no path up to the error). A number too large
// for a double (1e999) or arithmetic that leaves a coordinate non-finite (relative steps adding up
// past the largest double) is such an error, so every path returned holds finite points only.

#include "render/path/Path.h"

#include <optional>
#include <string_view>

namespace pelto::SVGPath {

/// The path drawn by `data`, in the data's own units with y growing downwards, exactly as the commands
/// give it. Nothing for empty data, data of separators only, data that does not start with a command
/// letter, a missing or malformed number, a bad arc flag, a number right after a close, data holding
/// only closes, or a non-finite coordinate. `data` is only read during the call.
[[nodiscard]] std::optional<Path> parse(std::string_view data);

} // namespace pelto::SVGPath
