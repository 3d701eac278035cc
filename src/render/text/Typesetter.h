#pragma once

// Cuts typeset lines from an attributed text. A typesetter shapes the whole text once when it is
// made (fonts the text's fonts lack go to fallback fonts, right-to-left stretches are shaped as
// such) and finds its break opportunities; lines are then cut from that shaping, shaped again only
// where a line edge splits a shaping cluster.
//
// Line breaking follows the Unicode line breaking rules (ICU): a line ends at a break opportunity
// when one fits, trailing whitespace hangs past the width, a single word wider than the line is
// broken between user-perceived characters, and a non-empty remainder never gives an empty line.
//
// A typesetter is immutable once made; its lines may be cut from several threads at once.

#include "render/text/AttributedText.h"
#include "render/text/TypesetLine.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace pelto {

class Typesetter {
public:
    explicit Typesetter(AttributedText text);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    [[nodiscard]] std::size_t length() const;

    /// How many characters from `start` make a line at most `width` wide (trailing whitespace not
    /// counted); at least one user-perceived character when start is inside the text, 0 at its end.
    /// A mandatory break (after a line feed) ends the count.
    [[nodiscard]] std::size_t suggestLineBreak(std::size_t start, double width) const;

    /// The line of the characters start ..< end (clamped to the text).
    [[nodiscard]] TypesetLineRef line(std::size_t start, std::size_t end) const;

    /// The line of start ..< end cut to `width`, ending with `token`: the longest run of whole
    /// characters from `start` that leaves room for the token, its trailing whitespace dropped, and
    /// never past the first mandatory break. The plain line when all of its visible text fits before
    /// the first mandatory break; none when the token alone is wider than `width`.
    [[nodiscard]] std::optional<TypesetLineRef> truncatedLine(std::size_t start, std::size_t end,
                                                              double width, const TypesetLine& token) const;

    /// `line` stretched to `width` by widening the spaces between its words (not its trailing
    /// whitespace) evenly. None when the line has no such space or is not narrower than `width`.
    [[nodiscard]] static std::optional<TypesetLineRef> justified(const TypesetLine& line, double width);

    /// The whole of `text` as one line.
    [[nodiscard]] static TypesetLineRef lineOf(AttributedText text);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace pelto
