#pragma once

// Lays the text of a text layer out in the layer's box: wrapping, paragraph and list indents with
// list markers, horizontal and vertical alignment, justification, truncation and line limits, and
// the width of auto-width text. Every consumer of laid-out text goes through here: the renderers
// draw or outline the result, text editing asks it for carets, and the layout engine measures text
// with `metrics` (it fits LayoutContext::MeasureText).
//
// Results are cached process-wide by text and box: a layer whose text and size did not change is
// laid out once. Any thread may call any of these at any time.
//
// Geometry is in the box's coordinates (origin top-left, y downwards, points); positions count
// UTF-16 units of TextData::characters.

#include "core/model/Geometry.h"
#include "core/model/TextData.h"
#include "core/model/TextMetrics.h"
#include "render/path/Path.h"
#include "render/text/TextLayoutResult.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pelto {

struct TextLayout {
    /// One cache entry: the text laid out, the box asked for and the result.
    struct Entry {
        TextData text;
        Size box;
        TextLayoutResultRef result;
    };

    /// The layout of `text` in a box of `boxSize` (the layer's size; how much of it counts depends on
    /// the text's autoResize), from the cache when the same text was laid out in the same box. A box
    /// size that is not a number counts as 0.
    [[nodiscard]] static TextLayoutResultRef layout(const TextData& text, Size boxSize);

    /// The size and first baseline of the text, top-aligned: wrapped at `maxWidth` when given (the
    /// width is then `maxWidth` exactly), on unbounded lines otherwise. Sizes are rounded up to whole
    /// points; the baseline is not.
    [[nodiscard]] static TextMetrics metrics(const TextData& text, std::optional<double> maxWidth);

    /// `layout(text, boxSize)->outlines()`.
    [[nodiscard]] static Path outlines(const TextData& text, Size boxSize);

    /// The layout of `text` without the cache.
    [[nodiscard]] static TextLayoutResultRef build(const TextData& text, Size boxSize);

    /// The cache key of a text and box: it covers the fields that most often differ; a hit also
    /// needs the whole text and the box to be equal.
    [[nodiscard]] static std::uint64_t key(const TextData& text, Size boxSize);

    /// Empties the layout cache.
    static void removeAllCached();
};

} // namespace pelto
