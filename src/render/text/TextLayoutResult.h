#pragma once

// The laid-out lines of a text layer (TextLayout.h) and what can be asked of them: carets, hit
// tests and selections for text editing, glyph outlines for the GPU renderer and export, and drawing
// run by run for the Cairo renderer.
//
// A result is made once by the text layout, never changed, and shared as TextLayoutResultRef by the
// layout cache and every caller; any number of threads may read one at once.
//
// Coordinates are the text box's: origin at its top-left corner, x to the right, y downwards, in
// points. Offsets, ranges and lengths count UTF-16 units of the layer's text.

#include "core/model/Geometry.h"
#include "core/model/TextStyle.h"
#include "render/path/Path.h"
#include "render/text/TypesetLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace pelto {

/// Half-open range of UTF-16 offsets.
struct TextRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    [[nodiscard]] bool isEmpty() const { return upperBound <= lowerBound; }
    bool operator==(const TextRange&) const = default;
};

/// A list marker (bullet or number) drawn before the first line of a list paragraph.
struct ListMarker {
    TypesetLineRef line;
    /// Baseline origin of the marker.
    Point origin;

    bool operator==(const ListMarker&) const = default;
};

struct LaidOutLine {
    TypesetLineRef line;
    /// x: where the line starts; y: its baseline.
    Point origin;
    /// The top of the line box and its height (the line height).
    double top = 0;
    double height = 0;
    /// The x of the right end of the line's text: origin.x plus the typographic width of the line
    /// without its trailing whitespace.
    double width = 0;
    /// The characters of the line, the line feed that ends it included.
    TextRange range;
    std::optional<ListMarker> marker;
    bool endsWithNewline = false;

    bool operator==(const LaidOutLine&) const = default;
};

/// The modes in which a glyph run is drawn: its glyphs filled with the current source, stroked
/// with the current source and line settings, or added to the clip.
enum class TextDrawingMode { fill, stroke, clip };

/// One glyph's outline (or one decoration rectangle) and the character style to paint it with.
struct StyledOutline {
    /// Into the result's styles(); null when the run has no style. Valid while the result lives.
    const TextStyle* style = nullptr;
    Path path;
};

class TextLayoutResult;
using TextLayoutResultRef = std::shared_ptr<const TextLayoutResult>;

class TextLayoutResult {
public:
    /// A result with the three values given, no lines, length 0 and no styles.
    TextLayoutResult(Size size, double firstBaseline, std::int64_t lineCount);
    TextLayoutResult(Size size, double firstBaseline, std::vector<LaidOutLine> lines, std::int64_t length,
                     std::vector<TextStyle> styles);

    /// The size of the laid-out text: never lower than the box it was laid out in.
    [[nodiscard]] Size size() const { return size_; }
    /// The baseline of the first line, 0 without lines.
    [[nodiscard]] double firstBaseline() const { return firstBaseline_; }
    [[nodiscard]] std::int64_t lineCount() const { return lineCount_; }
    /// Top to bottom.
    [[nodiscard]] const std::vector<LaidOutLine>& lines() const { return lines_; }
    /// The UTF-16 length of the text.
    [[nodiscard]] std::int64_t length() const { return length_; }
    /// The character styles, indexed by the glyph runs' runIndex.
    [[nodiscard]] const std::vector<TextStyle>& styles() const { return styles_; }

    // Carets and hit testing.

    /// The caret before the character at `offset`: zero wide, as tall as its line box.
    [[nodiscard]] Rect caretRect(std::int64_t offset) const;
    /// The caret offset nearest to a point. A point past the end of a line that ends with a line
    /// feed lands before the line feed.
    [[nodiscard]] std::int64_t offset(Point point) const;
    /// One rectangle per line the range touches, top to bottom. A selected line feed shows as a
    /// stretch of 0.3 × the line height past the line's text.
    [[nodiscard]] std::vector<Rect> selectionRects(TextRange range) const;
    /// The caret offset reached by moving `lines` lines down (up when negative) from `offset`,
    /// keeping the caret's x; 0 past the top, the text's length past the bottom.
    [[nodiscard]] std::int64_t offsetVertically(std::int64_t offset, std::int64_t lines) const;
    /// The character range of the line that holds `offset`; empty at 0 without lines.
    [[nodiscard]] TextRange lineRange(std::int64_t offset) const;

    // Outlines.

    /// Every glyph outline of the text, list markers included and decorations not, in one path.
    [[nodiscard]] Path outlines() const;
    /// The outlines one entry per glyph, each with its run's style, and after each underlined or
    /// struck-through run its decoration rectangle; in painting order. None when any glyph run
    /// uses a font with colour glyphs: such text cannot be drawn from outlines.
    [[nodiscard]] std::optional<std::vector<StyledOutline>> runOutlines() const;

    /// A glyph drawn in its own colours (an emoji), which has no outline: the font draws it.
    struct ColorGlyph {
        FontRef font;
        std::uint32_t glyph = 0;
        /// Its origin on the baseline, in text-box coordinates.
        Point origin;
    };
    /// Every colour glyph of the text, in drawing order. `outlines()` leaves them out.
    [[nodiscard]] std::vector<ColorGlyph> colorGlyphs() const;
    /// The rectangle a colour glyph's picture covers, relative to its origin (y downwards); null
    /// when the font cannot draw it.
    [[nodiscard]] static Rect colorGlyphBounds(const ColorGlyph& glyph);
    /// Draws the colour glyph with its origin at the context's (0, 0).
    static void drawColorGlyph(cairo_t* cr, const ColorGlyph& glyph);

    // Drawing.

    /// Draws the glyphs of one run (and, filling or stroking, its decoration) into the context in
    /// the given mode, with the context's source, fill rule aside (glyphs always fill by winding),
    /// and line settings. In the clip mode the glyphs' clip stays in force until the caller restores
    /// a state it saved. Nothing else of the context's state is changed, except that its current
    /// path is cleared. Colour glyphs (emoji) are drawn in their own colours in the fill mode and
    /// have no outline to stroke or clip to.
    using DrawGlyphs = std::function<void(TextDrawingMode mode)>;
    /// Called once per glyph run in drawing order with the run's style (null for none), the run's
    /// extent (x of its first glyph relative to its line's origin, and its typographic width; y and
    /// height carry nothing) and the function that draws it. The body chooses the paints. Lines
    /// wholly outside the context's clip are left out: `reach` is how far past the glyphs the body's
    /// marks go (a stroke's reach), in the context's user space.
    using RunPainter = std::function<void(const TextStyle* style, Rect extent, const DrawGlyphs& drawGlyphs)>;
    void draw(cairo_t* cr, const RunPainter& body, double reach = 0) const;

private:
    // The line that holds `offset`: the first whose range ends after it, else the last.
    [[nodiscard]] std::size_t lineIndex(std::int64_t offset) const;
    // The caret offset nearest to `x` on line `index`.
    [[nodiscard]] std::int64_t offsetOnLine(std::size_t index, double x) const;
    [[nodiscard]] const TextStyle* styleOf(const GlyphRun& run) const;

    Size size_;
    double firstBaseline_ = 0;
    std::int64_t lineCount_ = 0;
    std::vector<LaidOutLine> lines_;
    std::int64_t length_ = 0;
    std::vector<TextStyle> styles_;
};

} // namespace pelto
