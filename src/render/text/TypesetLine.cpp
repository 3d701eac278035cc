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

namespace {

// Logical order of clusters: by first character; clusters without characters (a truncation token)
// come after the characters at their index.
template <class Cluster> bool logicallyBefore(const Cluster& l, const Cluster& r) {
    if (l.start != r.start)
        return l.start < r.start;
    return l.end > r.end;
}

} // namespace

void TypesetLine::finish() {
    ascent_ = descent_ = leading_ = 0;
    for (const Piece& p : pieces_) {
        const FontMetrics& m = p.font->metrics();
        ascent_ = std::max(ascent_, m.ascent);
        descent_ = std::max(descent_, m.descent);
        leading_ = std::max(leading_, m.leading);
    }

    trailingWhitespace_ = 0;
    const auto before = [](const Cluster& l, const Cluster& r) { return logicallyBefore(l, r); };
    // Left-to-right lines are in logical order already.
    if (std::is_sorted(clusters_.begin(), clusters_.end(), before)) {
        for (auto it = clusters_.rbegin(); it != clusters_.rend() && it->whitespace; ++it)
            trailingWhitespace_ += it->advance;
        return;
    }
    std::vector<const Cluster*> logical;
    logical.reserve(clusters_.size());
    for (const Cluster& c : clusters_)
        logical.push_back(&c);
    std::stable_sort(logical.begin(), logical.end(),
                     [](const Cluster* l, const Cluster* r) { return logicallyBefore(*l, *r); });
    for (auto it = logical.rbegin(); it != logical.rend() && (*it)->whitespace; ++it)
        trailingWhitespace_ += (*it)->advance;
}

const std::vector<GlyphRun>& TypesetLine::runs() const {
    return runs_.get([this] { return makeRuns(); });
}

std::vector<GlyphRun> TypesetLine::makeRuns() const {
    // Glyph runs: neighbouring clusters of one piece, in visual order.
    std::vector<GlyphRun> runs;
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
        for (; i < runEnd; ++i) {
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
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<TypesetLine::Caret> TypesetLine::makeCarets() const {
    std::vector<std::size_t> logical(clusters_.size());
    std::iota(logical.begin(), logical.end(), 0);
    const auto logicalLess = [&](std::size_t a, std::size_t b) {
        return logicallyBefore(clusters_[a], clusters_[b]);
    };
    if (!std::is_sorted(logical.begin(), logical.end(), logicalLess))
        std::stable_sort(logical.begin(), logical.end(), logicalLess);

    std::vector<Caret> carets;
    carets.reserve(end_ - start_ + 1);
    std::optional<std::size_t> lastReal;
    for (std::size_t i : logical) {
        const Cluster& c = clusters_[i];
        if (c.end <= c.start)
            continue;
        lastReal = i;
        const bool rtl = pieces_[c.piece].direction == TextDirection::rightToLeft;
        auto isStart = [&](std::size_t g) { return g == c.start || isGraphemeStart(g); };
        std::size_t count = 0;
        for (std::size_t g = c.start; g < c.end; ++g)
            count += isStart(g) ? 1 : 0;
        std::size_t k = 0;
        for (std::size_t g = c.start; g < c.end; ++g) {
            if (!isStart(g))
                continue;
            const double share = c.advance * static_cast<double>(k++) / static_cast<double>(count);
            carets.push_back({g, rtl ? c.x + c.advance - share : c.x + share});
        }
    }
    if (lastReal) {
        const Cluster& c = clusters_[*lastReal];
        const bool rtl = pieces_[c.piece].direction == TextDirection::rightToLeft;
        carets.push_back({end_, rtl ? c.x : c.x + c.advance});
    } else {
        carets.push_back({start_, 0});
    }
    const auto caretLess = [](const Caret& a, const Caret& b) { return a.index < b.index; };
    if (!std::is_sorted(carets.begin(), carets.end(), caretLess))
        std::stable_sort(carets.begin(), carets.end(), caretLess);
    carets.erase(std::unique(carets.begin(), carets.end(),
                             [](const Caret& a, const Caret& b) { return a.index == b.index; }),
                 carets.end());
    return carets;
}

double TypesetLine::offset(std::size_t index) const {
    const std::vector<Caret>& carets = this->carets();
    auto after = std::upper_bound(carets.begin(), carets.end(), index,
                                  [](std::size_t i, const Caret& c) { return i < c.index; });
    if (after == carets.begin())
        return carets.front().x;
    return std::prev(after)->x;
}

std::size_t TypesetLine::index(double x) const {
    const std::vector<Caret>& carets = this->carets();
    std::size_t best = carets.front().index;
    double bestDistance = std::fabs(carets.front().x - x);
    for (const Caret& c : carets) {
        const double d = std::fabs(c.x - x);
        if (d < bestDistance) {
            best = c.index;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace pelto
