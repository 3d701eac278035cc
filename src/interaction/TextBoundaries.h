#pragma once

// Boundaries in UTF-16 text for caret moves and deletion: composed character sequences (extended
// grapheme clusters, so an emoji, a flag or a letter with its combining marks moves and deletes as
// one), words (runs of letters, marks and numbers; any surrogate unit counts as a word character)
// and paragraphs (ending after LF, CR, CRLF or U+2029). Offsets are UTF-16 code units.

#include <cstdint>
#include <string_view>

namespace pelto::TextBoundaries {

/// The start of the composed sequence holding the unit before `offset`; 0 at or before the start.
[[nodiscard]] std::int64_t composedStart(std::u16string_view text, std::int64_t offset);
/// The end of the composed sequence holding the unit at `offset`; the length at or past the end.
[[nodiscard]] std::int64_t composedEnd(std::u16string_view text, std::int64_t offset);
/// Forward: past the non-word units from `from`, then past the word units (the end of the next word).
/// Backward: back over non-word units, then over word units (the start of the previous word).
[[nodiscard]] std::int64_t wordBoundary(std::u16string_view text, std::int64_t from, bool forward);
/// The paragraph holding `offset`, with its line break: [lower, upper).
struct Range {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const Range&) const = default;
};
[[nodiscard]] Range paragraph(std::u16string_view text, std::int64_t offset);

} // namespace pelto::TextBoundaries
