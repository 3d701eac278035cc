#pragma once

// The content of a text layer: its characters, a base character style, runs that give stretches of
// the text other styles, per-paragraph list settings and the settings of the text box.
//
// Every offset, length and range here counts UTF-16 code units of `characters` (a character outside
// the Basic Multilingual Plane counts 2). Ranges are half-open [lo, hi) and are clamped to the text;
// an empty or inverted range changes nothing.
//
// Invariants kept by every operation below (a decoded value may break them; the operations cope):
//  - `runs` is empty (the whole text has `style`) or covers the text end to end from offset 0;
//  - no run has a length <= 0 and no two neighbouring runs have equal styles;
//  - a single run is never kept: it is folded into `style`.

#include "core/coding/CompiledCoder.h"
#include "core/coding/Utf16.h"
#include "core/model/TextStyle.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

enum class TextAlignH { left, center, right, justified };

template <> struct EnumNames<TextAlignH> {
    static constexpr std::string_view typeName = "TextAlignH";
    static constexpr std::array<std::string_view, 4> names{"left", "center", "right", "justified"};
};

enum class TextAlignV { top, center, bottom };

template <> struct EnumNames<TextAlignV> {
    static constexpr std::string_view typeName = "TextAlignV";
    static constexpr std::array<std::string_view, 3> names{"top", "center", "bottom"};
};

enum class TextAutoResize {
    widthAndHeight, ///< the box grows to fit the text in both directions
    height,         ///< fixed width, the height follows the text
    none,           ///< fixed box
};

template <> struct EnumNames<TextAutoResize> {
    static constexpr std::string_view typeName = "TextAutoResize";
    static constexpr std::array<std::string_view, 3> names{"widthAndHeight", "height", "none"};
};

enum class ListType { none, unordered, ordered };

template <> struct EnumNames<ListType> {
    static constexpr std::string_view typeName = "ListType";
    static constexpr std::array<std::string_view, 3> names{"none", "unordered", "ordered"};
};

enum class LeadingTrim { none, capHeight };

template <> struct EnumNames<LeadingTrim> {
    static constexpr std::string_view typeName = "LeadingTrim";
    static constexpr std::array<std::string_view, 2> names{"none", "capHeight"};
};

/// A stretch of `length` UTF-16 code units in one character style.
struct TextRun {
    TextRun() = default;
    TextRun(std::int64_t length, TextStyle style) : length(length), style(std::move(style)) {}

    std::int64_t length = 0;
    TextStyle style;

    bool operator==(const TextRun&) const = default;
    static TextRun schemaDefault() { return {}; }
    template <class Self = TextRun> static constexpr auto codingFields() {
        return std::tuple{field("length", &Self::length), field("style", &Self::style)};
    }
};
template <> struct Coder<TextRun> : CompiledCoder<TextRun> {};
extern template struct CompiledCoder<TextRun>;

/// The list settings of one paragraph.
struct TextLine {
    ListType list = ListType::none;
    /// Nesting level; 0 for none.
    std::int64_t indent = 0;

    bool operator==(const TextLine&) const = default;
    static TextLine schemaDefault() { return {}; }
    template <class Self = TextLine> static constexpr auto codingFields() {
        return std::tuple{field("list", &Self::list), field("indent", &Self::indent)};
    }
};
template <> struct Coder<TextLine> : CompiledCoder<TextLine> {};
extern template struct CompiledCoder<TextLine>;

struct TextData {
    TextData() = default;
    /// The characters in one style: no runs, no lines, every paragraph setting at its initial value.
    TextData(std::u16string characters, TextStyle style)
        : characters(std::move(characters)), style(std::move(style)) {}

    std::u16string characters;
    /// The base style; the style of the whole text while `runs` is empty.
    TextStyle style;
    std::vector<TextRun> runs;
    /// One entry per paragraph (a stretch ended by U+000A or the end of the text), in order. It may be
    /// shorter than the paragraph count: a paragraph without an entry is no list item, indent 0.
    std::vector<TextLine> lines;
    TextAlignH alignH = TextAlignH::left;
    TextAlignV alignV = TextAlignV::top;
    TextAutoResize autoResize = TextAutoResize::widthAndHeight;
    /// Points after each paragraph that is no list item.
    double paragraphSpacing = 0;
    /// First-line indent, in points, of a paragraph that is no list item.
    double paragraphIndent = 0;
    /// Points after each list-item paragraph.
    double listSpacing = 0;
    /// Cut text that does not fit.
    bool truncate = false;
    /// With `truncate` on and a positive value, also the most lines shown; absent: no limit.
    std::optional<std::int64_t> maxLines;
    LeadingTrim leadingTrim = LeadingTrim::none;
    bool hangingPunctuation = false;
    bool hangingList = false;

    /// The character style in force at `offset`: the base style without runs, otherwise the style of
    /// the run covering it; an offset before the runs takes the first run's, one at or past their end
    /// the last run's. (Named apart from the member `style`, which it would otherwise shadow.)
    [[nodiscard]] const TextStyle& styleAt(std::int64_t offset) const;

    /// `runs` when there are any, otherwise one run of the whole text in `style` (of length 0 for an
    /// empty text).
    [[nodiscard]] std::vector<TextRun> effectiveRuns() const;

    /// Applies `change` to the style of every character in [lo, hi), once per run it touches and each
    /// time to that run's own style, so differences between the runs survive. Restyling the whole of
    /// a text without runs (an empty text included, by any range that holds 0...length) changes the
    /// base style and makes no runs.
    void updateStyle(std::int64_t lo, std::int64_t hi, const std::function<void(TextStyle&)>& change);

    /// Replaces the characters in [lo, hi) with `text`, keeping the runs in step. Inserted text takes
    /// the style of the character before it, or of the first character when inserted at the start.
    /// No half of a surrogate pair is left behind: an insertion point inside a pair moves before it,
    /// and an edge of a non-empty range inside a pair moves outwards to take the whole character.
    void replace(std::int64_t lo, std::int64_t hi, std::u16string_view text);

    /// `runs` without the runs of length <= 0 and with each run joined into the one before it when
    /// their styles are equal; the order is kept.
    [[nodiscard]] static std::vector<TextRun> merged(std::vector<TextRun> runs);

    bool operator==(const TextData&) const = default;
    static TextData schemaDefault() { return {}; }
    template <class Self = TextData> static constexpr auto codingFields() {
        return std::tuple{field("characters", &Self::characters),
                          field("style", &Self::style),
                          field("runs", &Self::runs),
                          field("lines", &Self::lines),
                          field("alignH", &Self::alignH),
                          field("alignV", &Self::alignV),
                          field("autoResize", &Self::autoResize),
                          field("paragraphSpacing", &Self::paragraphSpacing),
                          field("paragraphIndent", &Self::paragraphIndent),
                          field("listSpacing", &Self::listSpacing),
                          field("truncate", &Self::truncate),
                          field("maxLines", &Self::maxLines),
                          field("leadingTrim", &Self::leadingTrim),
                          field("hangingPunctuation", &Self::hangingPunctuation),
                          field("hangingList", &Self::hangingList)};
    }
};
template <> struct Coder<TextData> : CompiledCoder<TextData> {};
extern template struct CompiledCoder<TextData>;

} // namespace pelto
