#pragma once

// Small helpers shared by the text layout and text geometry tests: texts in Inter and a way to read
// back which characters a typeset line draws.

#include "core/model/TextData.h"
#include "render/text/FontLibrary.h"
#include "render/text/TypesetLine.h"

#include <string>
#include <string_view>

namespace pelto::testing {

/// Text in Inter Regular at `size`, wrapped in a fixed width and growing in height.
inline TextData interText(std::u16string characters, double size = 20,
                          TextAutoResize resize = TextAutoResize::height) {
    TextStyle style;
    style.fontFamily = "Inter";
    style.fontStyle = "Regular";
    style.fontSize = size;
    TextData text(std::move(characters), style);
    text.autoResize = resize;
    return text;
}

inline FontRef interFont(double size = 20, const std::string& style = "Regular") {
    return FontLibrary::font("Inter", style, size);
}

/// The characters of `alphabet` that the line's glyphs draw, in visual order, read back through the
/// font's character map; '?' for a glyph no character of the alphabet maps to.
inline std::u16string drawnText(const TypesetLine& line, std::u16string_view alphabet) {
    std::u16string out;
    for (const GlyphRun& run : line.runs())
        for (std::uint32_t glyph : run.glyphs) {
            char16_t found = u'?';
            for (char16_t c : alphabet)
                if (run.font->glyph(c) == glyph) {
                    found = c;
                    break;
                }
            out.push_back(found);
        }
    return out;
}

inline const std::u16string_view lettersAndMarks =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,\u2022\u2026\u00DF";

} // namespace pelto::testing
