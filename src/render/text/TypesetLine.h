#pragma once

// One typeset line: the glyphs of a range of an attributed text (AttributedText.h), shaped, placed
// left to right and split into glyph runs of one font and one set of attributes each. Lines are made
// by a Typesetter (Typesetter.h), never changed afterwards, and shared as TypesetLineRef between
// threads.
//
// Coordinates are relative to the line's origin, in points: x to the right, y upwards from the
// baseline, as fonts give them. Character indices count UTF-16 units of the whole attributed text the
// line was cut from.

#include "core/model/Geometry.h"
#include "render/text/Font.h"
#include "render/text/TextShaper.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelto {

/// A stretch of glyphs of one font and one set of attributes, in visual order. A run may hold no
/// glyph at all when its characters draw nothing (a lone line feed); it still counts for the line's
/// metrics and styles.
struct GlyphRun {
    FontRef font;
    /// The character style index of the text the run was made from (TextAttributes::runIndex).
    std::int64_t runIndex = 0;
    TextDirection direction = TextDirection::leftToRight;
    /// The characters the run covers: UTF-16 units start ..< start + length.
    std::size_t start = 0;
    std::size_t length = 0;
    /// Glyph numbers, their origins (relative to the line's origin, y upwards) and, for each glyph,
    /// the index of the first character of its cluster; all three have one entry per glyph.
    std::vector<std::uint32_t> glyphs;
    std::vector<Point> positions;
    std::vector<std::uint32_t> clusters;
    /// The left edge of the run's first character: where a run without glyphs (a line feed) stands.
    double x = 0;
    /// The sum of the advances of the run's characters, letter spacing included.
    double width = 0;
};

class TypesetLine;
using TypesetLineRef = std::shared_ptr<const TypesetLine>;

class TypesetLine {
public:
    /// The characters of the line: start() ..< end(). A truncated line ends where its text was cut.
    [[nodiscard]] std::size_t start() const { return start_; }
    [[nodiscard]] std::size_t end() const { return end_; }
    /// Worked out on first use: laying text out only measures lines, drawing asks for the runs.
    [[nodiscard]] const std::vector<GlyphRun>& runs() const;

    /// Calls `visit(font, runIndex)` for each font and character style of the line's glyph runs, at
    /// least once each, in no set order: what line metrics need, without making the runs.
    template <class Visit> void visitStyles(Visit&& visit) const {
        for (const Piece& p : pieces_)
            visit(p.font, p.runIndex);
    }

    /// The typographic width: the advances of every character of the line, trailing whitespace
    /// included.
    [[nodiscard]] double width() const { return width_; }
    /// The greatest ascent, descent and leading of the fonts of the line; 0 for a line without
    /// characters.
    [[nodiscard]] double ascent() const { return ascent_; }
    [[nodiscard]] double descent() const { return descent_; }
    [[nodiscard]] double leading() const { return leading_; }
    /// The advances of the whitespace (line feeds included) that ends the line.
    [[nodiscard]] double trailingWhitespaceWidth() const { return trailingWhitespace_; }

    /// The x of the caret before the character at `index`: the leading edge of that character. An
    /// index inside a user-perceived character takes that character's start; one before the line its
    /// start; one at or past the end the trailing edge of the last character. A ligature's width is
    /// shared evenly among the characters it draws.
    [[nodiscard]] double offset(std::size_t index) const;

    /// The character boundary whose caret is nearest to `x` (the earlier one on a tie).
    [[nodiscard]] std::size_t index(double x) const;

    /// Where the line's marks may lie, relative to its origin (y down), worked out by `measure` on
    /// first use: drawing leaves out a line that falls wholly outside the tile or clip it draws in.
    template <class Measure> [[nodiscard]] const Rect& ink(Measure measure) const {
        return ink_.get(measure);
    }

private:
    friend class Typesetter;

    TypesetLine() = default;

    // A value worked out from the line on first use, by whichever thread asks first; a copy of the
    // line works it out again (a justified copy places its clusters anew).
    template <class T> class Derived {
    public:
        Derived() = default;
        Derived(const Derived&) {}
        Derived& operator=(const Derived&) = delete;
        ~Derived() { delete value_.load(std::memory_order_relaxed); }

        template <class Make> const T& get(Make make) const {
            if (const T* v = value_.load(std::memory_order_acquire))
                return *v;
            auto made = std::make_unique<const T>(make());
            const T* expected = nullptr;
            if (value_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                               std::memory_order_acquire))
                return *made.release();
            return *expected; // another thread finished first; both made the same value
        }

    private:
        mutable std::atomic<const T*> value_{nullptr};
    };

    // A shaping cluster: characters drawn by a group of glyphs that cannot be split.
    struct Cluster {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        /// Left edge, relative to the line origin.
        double x = 0;
        double advance = 0;
        /// Index into pieces_.
        std::uint32_t piece = 0;
        /// Into glyphs_.
        std::uint32_t glyphBegin = 0;
        std::uint32_t glyphEnd = 0;
        bool whitespace = false;
    };
    struct Glyph {
        std::uint32_t glyph = 0;
        /// From the cluster's left edge.
        double dx = 0;
        double y = 0;
    };
    // What the glyph runs of the clusters of one piece share.
    struct Piece {
        FontRef font;
        std::int64_t runIndex = 0;
        TextDirection direction = TextDirection::leftToRight;
    };
    struct Caret {
        std::size_t index = 0;
        double x = 0;
    };

    // Places the clusters one after the other from x = 0 in their (visual) order.
    void place();
    // Metrics and trailing whitespace from the placed clusters.
    void finish();
    [[nodiscard]] std::vector<GlyphRun> makeRuns() const;
    [[nodiscard]] std::vector<Caret> makeCarets() const;
    [[nodiscard]] const std::vector<Caret>& carets() const {
        return carets_.get([this] { return makeCarets(); });
    }
    [[nodiscard]] bool isGraphemeStart(std::size_t index) const {
        return graphemeStarts_.empty() ||
               (index - start_ < graphemeStarts_.size() && graphemeStarts_[index - start_]);
    }

    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::vector<Cluster> clusters_; // visual order
    std::vector<Glyph> glyphs_;
    std::vector<Piece> pieces_;
    // One entry per character of start_ ..< end_ + 1 (the last one for end_ itself); empty when
    // every character is a user-perceived character of its own, as in most text.
    std::vector<bool> graphemeStarts_;

    Derived<std::vector<GlyphRun>> runs_;
    Derived<std::vector<Caret>> carets_; // by index
    Derived<Rect> ink_;
    double width_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    double leading_ = 0;
    double trailingWhitespace_ = 0;
};

} // namespace pelto
