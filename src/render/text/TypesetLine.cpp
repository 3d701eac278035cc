#include "render/text/TypesetLine.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace pelto {

void TypesetLine::place() {
    double x = 0;
    for (Cluster& c : clusters_) {
        c.x = x;
        x += c.advance;
    }
    width_ = x;
}

void TypesetLine::finish() {
    // Glyph runs: neighbouring clusters of one piece, in visual order.
    runs_.clear();
    for (std::size_t i = 0; i < clusters_.size();) {
        const std::uint32_t piece = clusters_[i].piece;
        GlyphRun run;
        run.font = pieces_[piece].font;
        run.runIndex = pieces_[piece].runIndex;
        run.direction = pieces_[piece].direction;
        run.x = clusters_[i].x;
        std::size_t runEnd = i;
        while (runEnd < clusters_.size() && clusters_[runEnd].piece == piece)
            ++runEnd;
        const std::size_t glyphCount = clusters_[runEnd - 1].glyphEnd >= clusters_[i].glyphBegin
                                           ? clusters_[runEnd - 1].glyphEnd - clusters_[i].glyphBegin
                                           : 0;
        run.glyphs.reserve(glyphCount);
        run.positions.reserve(glyphCount);
        run.clusters.reserve(glyphCount);
        std::size_t lo = clusters_[i].start, hi = clusters_[i].end;
        for (; i < clusters_.size() && clusters_[i].piece == piece; ++i) {
            const Cluster& c = clusters_[i];
            lo = std::min<std::size_t>(lo, c.start);
            hi = std::max<std::size_t>(hi, c.end);
            run.width += c.advance;
            for (std::uint32_t g = c.glyphBegin; g < c.glyphEnd; ++g) {
                run.glyphs.push_back(glyphs_[g].glyph);
                run.positions.push_back({c.x + glyphs_[g].dx, glyphs_[g].y});
                run.clusters.push_back(c.start);
            }
        }
        run.start = lo;
        run.length = hi - lo;
        runs_.push_back(std::move(run));
    }

    ascent_ = descent_ = leading_ = 0;
    for (const Cluster& c : clusters_) {
        const FontMetrics& m = pieces_[c.piece].font->metrics();
        ascent_ = std::max(ascent_, m.ascent);
        descent_ = std::max(descent_, m.descent);
        leading_ = std::max(leading_, m.leading);
    }

    // Logical order: by first character; clusters without characters (a truncation token) come
    // after the characters at their index.
    std::vector<std::size_t> logical(clusters_.size());
    std::iota(logical.begin(), logical.end(), 0);
    const auto logicalLess = [&](std::size_t a, std::size_t b) {
        const Cluster& l = clusters_[a];
        const Cluster& r = clusters_[b];
        if (l.start != r.start)
            return l.start < r.start;
        return l.end > r.end;
    };
    // Left-to-right lines are in logical order already.
    if (!std::is_sorted(logical.begin(), logical.end(), logicalLess))
        std::stable_sort(logical.begin(), logical.end(), logicalLess);

    trailingWhitespace_ = 0;
    for (auto it = logical.rbegin(); it != logical.rend() && clusters_[*it].whitespace; ++it)
        trailingWhitespace_ += clusters_[*it].advance;

    carets_.clear();
    std::optional<std::size_t> lastReal;
    for (std::size_t i : logical) {
        const Cluster& c = clusters_[i];
        if (c.end <= c.start)
            continue;
        lastReal = i;
        const bool rtl = pieces_[c.piece].direction == TextDirection::rightToLeft;
        auto isStart = [&](std::size_t g) {
            return g == c.start || (g - start_ < graphemeStarts_.size() && graphemeStarts_[g - start_]);
        };
        std::size_t count = 0;
        for (std::size_t g = c.start; g < c.end; ++g)
            count += isStart(g) ? 1 : 0;
        std::size_t k = 0;
        for (std::size_t g = c.start; g < c.end; ++g) {
            if (!isStart(g))
                continue;
            const double share = c.advance * static_cast<double>(k++) / static_cast<double>(count);
            carets_.push_back({g, rtl ? c.x + c.advance - share : c.x + share});
        }
    }
    if (lastReal) {
        const Cluster& c = clusters_[*lastReal];
        const bool rtl = pieces_[c.piece].direction == TextDirection::rightToLeft;
        carets_.push_back({end_, rtl ? c.x : c.x + c.advance});
    } else {
        carets_.push_back({start_, 0});
    }
    const auto caretLess = [](const Caret& a, const Caret& b) { return a.index < b.index; };
    if (!std::is_sorted(carets_.begin(), carets_.end(), caretLess))
        std::stable_sort(carets_.begin(), carets_.end(), caretLess);
    carets_.erase(std::unique(carets_.begin(), carets_.end(),
                              [](const Caret& a, const Caret& b) { return a.index == b.index; }),
                  carets_.end());
}

double TypesetLine::offset(std::size_t index) const {
    auto after = std::upper_bound(carets_.begin(), carets_.end(), index,
                                  [](std::size_t i, const Caret& c) { return i < c.index; });
    if (after == carets_.begin())
        return carets_.front().x;
    return std::prev(after)->x;
}

std::size_t TypesetLine::index(double x) const {
    std::size_t best = carets_.front().index;
    double bestDistance = std::fabs(carets_.front().x - x);
    for (const Caret& c : carets_) {
        const double d = std::fabs(c.x - x);
        if (d < bestDistance) {
            best = c.index;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace pelto
