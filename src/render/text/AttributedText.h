#pragma once

// Text ready for typesetting: UTF-16 characters and, over them, runs of attributes (the font, its
// feature settings, letter spacing and the index of the character style the text came from). The
// text layout builds one per laid-out text, plus small ones for list markers and the truncation
// token, and hands it to a Typesetter (Typesetter.h).

#include "render/text/Font.h"
#include "render/text/TextShaper.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

struct TextAttributes {
    FontRef font;
    /// OpenType feature settings applied over the whole stretch.
    std::vector<FontFeature> features;
    /// Extra advance after each user-perceived character, in points; it counts in line widths.
    double kern = 0;
    /// The index, in the laid-out result's list of character styles, of the style this text takes
    /// its paints and decoration from. Every glyph run made from the text carries it.
    std::int64_t runIndex = 0;
};

struct AttributedText {
    struct Run {
        /// UTF-16 units start ..< start + length of `text`.
        std::size_t start = 0;
        std::size_t length = 0;
        TextAttributes attributes;
    };

    std::u16string text;
    /// In text order, end to end from 0, none empty. Text past the last run takes its attributes.
    std::vector<Run> runs;

    /// Appends `piece` in the given attributes.
    void append(std::u16string_view piece, TextAttributes attributes) {
        if (piece.empty())
            return;
        runs.push_back({text.size(), piece.size(), std::move(attributes)});
        text.append(piece);
    }
};

} // namespace pelto
