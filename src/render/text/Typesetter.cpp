#include "render/text/Typesetter.h"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace pelto {

namespace {

// Widths are sums of many advances; a line that fits exactly must not be refused for rounding.
constexpr double fitSlack = 1e-9;

// ASCII answers without asking ICU: most text is ASCII, and these run once per character.
bool isWhitespace(char32_t c) {
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// Characters drawn as nothing: line feeds, carriage returns and other controls, but not the tab,
// which takes room.
bool isInvisibleControl(char32_t c) {
    if (c < 0x80)
        return c != u'\t' && (c < 0x20 || c == 0x7F);
    return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

enum BreakKind : std::uint8_t { noBreak = 0, softBreak = 1, hardBreak = 2 };

// Break iterators are costly to open and not thread-safe: one of each kind per thread, reused.
icu::BreakIterator* lineIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

// Runs `visit(position, status)` for every boundary the iterator finds in `text` after 0.
template <class Visit> void walkBoundaries(icu::BreakIterator* it, std::u16string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> ut(
        utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status))
        return;
    it->setText(ut.get(), status);
    if (U_FAILURE(status))
        return;
    it->first();
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        visit(static_cast<std::size_t>(p), it->getRuleStatus());
    // The iterator keeps a shallow reference to the text: point it at nothing before the text goes.
    it->setText(icu::UnicodeString());
}

} // namespace

struct Typesetter::Impl {
    // A stretch of one attribute run and one embedding level, shaped; its clusters in visual order.
    struct ShapedItem {
        std::vector<TypesetLine::Piece> pieces;
        std::vector<TypesetLine::Cluster> clusters;
        std::vector<TypesetLine::Glyph> glyphs;
    };

    AttributedText source;
    std::size_t n = 0;
    std::vector<std::uint8_t> breaks;   // 0 ... n
    std::vector<std::size_t> breakList; // positions with a break, ascending
    std::vector<bool> graphemeStart;    // 0 ... n
    std::vector<bool> clusterStart;     // 0 ... n: where a shaped cluster (or the text) starts or ends
    std::vector<double> prefix;         // 0 ... n: advance of the characters before each index
    std::vector<std::size_t> trimmed;   // 0 ... n: the index with the whitespace before it dropped
    std::vector<std::uint8_t> levels;   // per character; empty when all is left to right

    struct Item {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t run = 0;
        std::uint8_t level = 0;
        ShapedItem shaped;
    };
    std::vector<Item> items;

    explicit Impl(AttributedText text);
    void findBoundaries();
    void findLevels();
    void shapeAll();
    [[nodiscard]] ShapedItem shape(std::size_t start, std::size_t end, std::size_t run,
                                   std::uint8_t level) const;
    [[nodiscard]] std::size_t graphemeCount(std::size_t start, std::size_t end) const;
    [[nodiscard]] double width(std::size_t start, std::size_t end) const {
        return prefix[end] - prefix[start];
    }
    [[nodiscard]] std::shared_ptr<TypesetLine> makeLine(std::size_t start, std::size_t end) const;
};

Typesetter::Impl::Impl(AttributedText text) : source(std::move(text)), n(source.text.size()) {
    findBoundaries();
    findLevels();
    shapeAll();
}

void Typesetter::Impl::findBoundaries() {
    const std::u16string& t = source.text;
    breaks.assign(n + 1, noBreak);
    graphemeStart.assign(n + 1, false);
    graphemeStart[0] = graphemeStart[n] = true;
    // Below U+0300 every code unit starts a user-perceived character except a line feed after a
    // carriage return: there are no marks, joiners, surrogates or Hangul syllables to join.
    if (std::all_of(t.begin(), t.end(), [](char16_t u) { return u < 0x300; })) {
        for (std::size_t i = 1; i < n; ++i)
            graphemeStart[i] = !(t[i - 1] == u'\r' && t[i] == u'\n');
    } else if (icu::BreakIterator* it = characterIterator()) {
        walkBoundaries(it, t, [&](std::size_t p, std::int32_t) { graphemeStart[std::min(p, n)] = true; });
    } else {
        for (std::size_t i = 0; i < n; ++i)
            graphemeStart[i] = !U16_IS_TRAIL(t[i]);
    }
    if (icu::BreakIterator* it = lineIterator()) {
        walkBoundaries(it, t, [&](std::size_t p, std::int32_t status) {
            if (p <= n && p > 0)
                breaks[p] = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT ? hardBreak : softBreak;
        });
    } else {
        for (std::size_t i = 1; i <= n; ++i)
            if (t[i - 1] == u'\n')
                breaks[i] = hardBreak;
            else if (isWhitespace(t[i - 1]) && (i == n || !isWhitespace(t[i])))
                breaks[i] = softBreak;
    }
    if (n > 0)
        breaks[n] = std::max<std::uint8_t>(breaks[n], softBreak);
    for (std::size_t i = 1; i <= n; ++i)
        if (breaks[i] != noBreak)
            breakList.push_back(i);
    trimmed.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i)
        trimmed[i] = isWhitespace(t[i - 1]) ? trimmed[i - 1] : i;
}

void Typesetter::Impl::findLevels() {
    const std::u16string& t = source.text;
    // Only right-to-left scripts need the bidirectional algorithm; most text never gets that far.
    const bool mayBeRtl = std::any_of(t.begin(), t.end(), [](char16_t c) {
        return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
               (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
               U16_IS_SURROGATE(c);
    });
    if (!mayBeRtl || n == 0)
        return;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(n), 0, &status);
    if (U_FAILURE(status))
        return;
    ubidi_setPara(bidi, t.data(), static_cast<int32_t>(n), UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_SUCCESS(status) && ubidi_getDirection(bidi) != UBIDI_LTR) {
        const UBiDiLevel* l = ubidi_getLevels(bidi, &status);
        if (U_SUCCESS(status) && l)
            levels.assign(l, l + n);
    }
    ubidi_close(bidi);
}

std::size_t Typesetter::Impl::graphemeCount(std::size_t start, std::size_t end) const {
    std::size_t count = 0;
    for (std::size_t i = start; i < end; ++i)
        count += (i == start || graphemeStart[i]) ? 1 : 0;
    return count;
}

Typesetter::Impl::ShapedItem Typesetter::Impl::shape(std::size_t start, std::size_t end, std::size_t run,
                                                     std::uint8_t level) const {
    ShapedItem item;
    const TextAttributes& attributes = source.runs[run].attributes;
    const TextDirection direction = (level & 1) ? TextDirection::rightToLeft : TextDirection::leftToRight;
    std::vector<ShapedRun> shaped = TextShaper::shapeWithFallback(
        source.text, start, end - start, attributes.font, attributes.features, direction);
    // Fallback stretches come in text order; right to left, the later ones stand further left.
    if (direction == TextDirection::rightToLeft)
        std::reverse(shaped.begin(), shaped.end());

    // Sized once for every stretch: text that changes font every few characters (emoji among letters)
    // comes in thousands of stretches, and growing to each one's exact size would copy the whole
    // item at every stretch.
    std::size_t glyphCount = 0;
    for (const ShapedRun& s : shaped)
        glyphCount += s.font ? s.glyphs.size() : 0;
    item.glyphs.reserve(glyphCount);
    item.clusters.reserve(glyphCount);
    for (const ShapedRun& s : shaped) {
        if (!s.font)
            continue;
        const auto piece = static_cast<std::uint32_t>(item.pieces.size());
        item.pieces.push_back({s.font, attributes.runIndex, direction});
        const auto runEnd = static_cast<std::uint32_t>(s.start + s.length);
        // A cluster ends where the next one in text order starts. Shapers keep clusters monotonic
        // (up left to right, down right to left), so that is the neighbouring cluster in visual
        // order; other orders look it up among the sorted starts.
        const auto byCluster = [](const ShapedGlyph& a, const ShapedGlyph& b) {
            return a.cluster < b.cluster;
        };
        const bool ascending = std::is_sorted(s.glyphs.begin(), s.glyphs.end(), byCluster);
        const bool descending = !ascending && std::is_sorted(s.glyphs.rbegin(), s.glyphs.rend(), byCluster);
        std::vector<std::uint32_t> starts;
        if (!ascending && !descending) {
            starts.reserve(s.glyphs.size());
            for (const ShapedGlyph& g : s.glyphs)
                starts.push_back(g.cluster);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        }
        std::uint32_t previousStart = runEnd; // of the cluster before, in visual order
        auto endOf = [&](std::uint32_t clusterStart, std::size_t following) {
            if (ascending)
                return following < s.glyphs.size() ? s.glyphs[following].cluster : runEnd;
            if (descending)
                return previousStart;
            auto next = std::upper_bound(starts.begin(), starts.end(), clusterStart);
            return next == starts.end() ? runEnd : *next;
        };
        double spaceAdvance = -1;
        for (std::size_t g = 0; g < s.glyphs.size();) {
            // Filled in place: a cluster built aside and copied in stalls on its own fresh stores.
            TypesetLine::Cluster& c = item.clusters.emplace_back();
            c.start = s.glyphs[g].cluster;
            c.piece = piece;
            c.glyphBegin = static_cast<std::uint32_t>(item.glyphs.size());
            double dx = 0;
            for (; g < s.glyphs.size() && s.glyphs[g].cluster == c.start; ++g) {
                item.glyphs.push_back({s.glyphs[g].glyph, dx + s.glyphs[g].xOffset, s.glyphs[g].yOffset});
                dx += s.glyphs[g].advance;
            }
            c.end = endOf(c.start, g);
            previousStart = c.start;
            c.glyphEnd = static_cast<std::uint32_t>(item.glyphs.size());
            c.advance = dx;

            bool invisible = true, tab = false, white = true;
            for (std::int32_t i = static_cast<std::int32_t>(c.start); i < static_cast<std::int32_t>(c.end);) {
                UChar32 cp = 0;
                U16_NEXT(source.text.data(), i, static_cast<std::int32_t>(c.end), cp);
                invisible = invisible && (isInvisibleControl(static_cast<char32_t>(cp)) || cp == u'\t');
                tab = tab || cp == u'\t';
                white = white && isWhitespace(static_cast<char32_t>(cp));
            }
            c.whitespace = white;
            if (invisible) {
                // Controls draw nothing and take no room; a tab takes four spaces.
                item.glyphs.resize(c.glyphBegin);
                c.glyphEnd = c.glyphBegin;
                c.advance = 0;
                if (tab) {
                    if (spaceAdvance < 0)
                        spaceAdvance = s.font->glyph(U' ') ? s.font->advance(*s.font->glyph(U' ')) : 0;
                    c.advance = 4 * spaceAdvance;
                }
            }
            if (attributes.kern != 0 && !(invisible && !tab)) {
                const double kern = attributes.kern * static_cast<double>(graphemeCount(c.start, c.end));
                c.advance += kern;
                // Right to left, the space after a character stands to its left.
                if (direction == TextDirection::rightToLeft)
                    for (std::uint32_t k = c.glyphBegin; k < c.glyphEnd; ++k)
                        item.glyphs[k].dx += kern;
            }
        }
    }
    return item;
}

void Typesetter::Impl::shapeAll() {
    prefix.assign(n + 1, 0);
    clusterStart.assign(n + 1, false);
    clusterStart[n] = true;
    if (n == 0 || source.runs.empty())
        return;
    // Items: cut at every attribute run and every change of embedding level.
    std::vector<double> advance(n, 0);
    for (std::size_t r = 0; r < source.runs.size(); ++r) {
        const std::size_t runStart = std::min(source.runs[r].start, n);
        const std::size_t runEnd = r + 1 < source.runs.size() ? std::min(source.runs[r + 1].start, n)
                                                              : n; // the last run takes the rest
        for (std::size_t s = runStart; s < runEnd;) {
            std::size_t e = s + 1;
            const std::uint8_t level = levels.empty() ? 0 : levels[s];
            while (e < runEnd && (levels.empty() || levels[e] == level))
                ++e;
            Item item{s, e, r, level, shape(s, e, r, level)};
            for (const TypesetLine::Cluster& c : item.shaped.clusters) {
                clusterStart[c.start] = true;
                // A cluster's advance is shared among the user-perceived characters it draws.
                const double count = static_cast<double>(graphemeCount(c.start, c.end));
                for (std::size_t i = c.start; i < c.end; ++i)
                    if (i == c.start || graphemeStart[i])
                        advance[i] = c.advance / count;
            }
            clusterStart[s] = true;
            items.push_back(std::move(item));
            s = e;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + advance[i];
}

std::shared_ptr<TypesetLine> Typesetter::Impl::makeLine(std::size_t start, std::size_t end) const {
    std::shared_ptr<TypesetLine> line(new TypesetLine);
    start = std::min(start, n);
    end = std::clamp(end, start, n);
    line->start_ = start;
    line->end_ = end;
    const auto graphemesFrom = graphemeStart.begin() + static_cast<std::ptrdiff_t>(start);
    const auto graphemesTo = graphemeStart.begin() + static_cast<std::ptrdiff_t>(end) + 1;
    if (!std::all_of(graphemesFrom, graphemesTo, [](bool b) { return b; }))
        line->graphemeStarts_.assign(graphemesFrom, graphemesTo);

    // Copies the clusters of `shaped` that start inside the line, in their (visual) order.
    const auto addClusters = [&](const ShapedItem& shaped) {
        // Line pieces of the item's pieces, made as the first cluster of each comes in.
        constexpr std::size_t fewPieces = 8;
        std::array<std::int64_t, fewPieces> few;
        std::vector<std::int64_t> many;
        const std::span<std::int64_t> pieceMap =
            shaped.pieces.size() <= fewPieces
                ? std::span<std::int64_t>(few.data(), shaped.pieces.size())
                : std::span<std::int64_t>(many = std::vector<std::int64_t>(shaped.pieces.size()));
        std::fill(pieceMap.begin(), pieceMap.end(), -1);
        // Clusters are in visual order, so their starts run up, or down for right-to-left text.
        const auto& all = shaped.clusters;
        const bool ascending = all.empty() || all.front().start <= all.back().start;
        auto inside = [&](const TypesetLine::Cluster& c) { return c.start >= start && c.start < end; };
        auto first =
            ascending ? std::partition_point(all.begin(), all.end(),
                                             [&](const TypesetLine::Cluster& c) { return c.start < start; })
                      : std::partition_point(all.begin(), all.end(),
                                             [&](const TypesetLine::Cluster& c) { return c.start >= end; });
        auto last = first;
        while (last != all.end() && inside(*last))
            ++last;
        line->clusters_.reserve(line->clusters_.size() + static_cast<std::size_t>(last - first));
        if (first != last)
            line->glyphs_.reserve(line->glyphs_.size() + (std::prev(last)->glyphEnd - first->glyphBegin));
        for (auto it = first; it != last; ++it) {
            const TypesetLine::Cluster& source = *it;
            TypesetLine::Cluster& c = line->clusters_.emplace_back(source);
            if (pieceMap[c.piece] < 0) {
                pieceMap[c.piece] = static_cast<std::int64_t>(line->pieces_.size());
                line->pieces_.push_back(shaped.pieces[c.piece]);
            }
            c.piece = static_cast<std::uint32_t>(pieceMap[c.piece]);
            c.end = std::min<std::uint32_t>(c.end, static_cast<std::uint32_t>(end));
            c.glyphBegin = static_cast<std::uint32_t>(line->glyphs_.size());
            line->glyphs_.insert(line->glyphs_.end(), shaped.glyphs.begin() + source.glyphBegin,
                                 shaped.glyphs.begin() + source.glyphEnd);
            c.glyphEnd = static_cast<std::uint32_t>(line->glyphs_.size());
        }
    };

    const bool aligned = clusterStart[start] && clusterStart[end];
    const auto overlaps = [&](const Item& item) { return item.end > start && item.start < end; };
    const auto firstItem = std::find_if(items.begin(), items.end(), overlaps);
    // Most lines lie within one item (one style, one direction): no slices to order.
    if (firstItem != items.end() && std::none_of(std::next(firstItem), items.end(), overlaps)) {
        const Item& item = *firstItem;
        if ((item.start >= start && item.end <= end) || aligned)
            addClusters(item.shaped);
        else
            addClusters(shape(std::max(item.start, start), std::min(item.end, end), item.run, item.level));
        line->place();
        return line;
    }

    // The slices of the items the line covers, in logical order.
    struct Slice {
        ShapedItem own; // when the line's edge splits a cluster of the item
        const ShapedItem* shaped = nullptr;
        std::uint8_t level = 0;
    };
    std::vector<Slice> slices;
    for (const Item& item : items) {
        if (!overlaps(item))
            continue;
        Slice slice;
        slice.level = item.level;
        const bool whole = item.start >= start && item.end <= end;
        if (whole || aligned) {
            slice.shaped = &item.shaped;
        } else {
            slice.own = shape(std::max(item.start, start), std::min(item.end, end), item.run, item.level);
            slice.shaped = nullptr;
        }
        slices.push_back(std::move(slice));
    }

    // Visual order of the slices.
    std::vector<std::int32_t> order(slices.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::int32_t>(i);
    const bool mixed = std::any_of(slices.begin(), slices.end(), [](const Slice& s) { return s.level != 0; });
    if (mixed && !slices.empty()) {
        std::vector<UBiDiLevel> sliceLevels;
        for (const Slice& s : slices)
            sliceLevels.push_back(s.level);
        ubidi_reorderVisual(sliceLevels.data(), static_cast<std::int32_t>(slices.size()), order.data());
    }

    for (std::int32_t index : order) {
        const Slice& slice = slices[static_cast<std::size_t>(index)];
        addClusters(slice.shaped ? *slice.shaped : slice.own);
    }
    line->place();
    return line;
}

Typesetter::Typesetter(AttributedText text) : d_(std::make_unique<Impl>(std::move(text))) {}
Typesetter::~Typesetter() = default;

std::size_t Typesetter::length() const {
    return d_->n;
}

std::size_t Typesetter::suggestLineBreak(std::size_t start, double width) const {
    const Impl& d = *d_;
    if (start >= d.n)
        return 0;
    std::size_t best = 0;
    auto it = std::upper_bound(d.breakList.begin(), d.breakList.end(), start);
    for (; it != d.breakList.end(); ++it) {
        const std::size_t b = *it;
        const std::size_t contentEnd = std::max(d.trimmed[b], start);
        if (contentEnd == start || d.width(start, contentEnd) <= width + fitSlack)
            best = b;
        else
            break;
        if (d.breaks[b] == hardBreak)
            break;
    }
    if (best == 0) {
        // Not even the first word fits: as many whole characters as fit, at least one.
        std::size_t g = start + 1;
        while (g < d.n && !d.graphemeStart[g])
            ++g;
        best = g;
        while (best < d.n && d.breaks[best] != hardBreak) {
            std::size_t next = best + 1;
            while (next < d.n && !d.graphemeStart[next])
                ++next;
            if (!(d.width(start, next) <= width + fitSlack))
                break;
            best = next;
        }
        // Whitespace after the cut hangs on this line rather than starting the next one.
        while (best < d.n && d.breaks[best] != hardBreak && isWhitespace(d.source.text[best]))
            ++best;
    }
    return best - start;
}

TypesetLineRef Typesetter::line(std::size_t start, std::size_t end) const {
    std::shared_ptr<TypesetLine> line = d_->makeLine(start, end);
    line->finish();
    return line;
}

std::optional<TypesetLineRef> Typesetter::truncatedLine(std::size_t start, std::size_t end, double width,
                                                        const TypesetLine& token) const {
    const Impl& d = *d_;
    start = std::min(start, d.n);
    end = std::clamp(end, start, d.n);
    // The text may not run on past the first mandatory break: what follows it belongs to other lines.
    std::size_t limit = end;
    for (auto it = std::upper_bound(d.breakList.begin(), d.breakList.end(), start);
         it != d.breakList.end() && *it <= end; ++it)
        if (d.breaks[*it] == hardBreak) {
            limit = *it;
            break;
        }
    const std::size_t visibleEnd = std::max(d.trimmed[limit], start);
    if (d.trimmed[end] <= visibleEnd && d.width(start, visibleEnd) <= width + fitSlack)
        return line(start, end);

    const double room = width - token.width();
    if (!(room >= 0))
        return std::nullopt;
    std::size_t cut = start;
    for (std::size_t g = start + 1; g <= visibleEnd; ++g) {
        if (!d.graphemeStart[g])
            continue;
        if (!(d.width(start, std::max(d.trimmed[g], start)) <= room + fitSlack))
            break;
        cut = g;
    }
    cut = std::max(d.trimmed[cut], start);

    std::shared_ptr<TypesetLine> cutLine = d.makeLine(start, cut);
    // The token's characters are not the text's: its clusters stand at the cut, covering nothing.
    const auto pieceBase = static_cast<std::uint32_t>(cutLine->pieces_.size());
    cutLine->pieces_.insert(cutLine->pieces_.end(), token.pieces_.begin(), token.pieces_.end());
    for (TypesetLine::Cluster c : token.clusters_) {
        c.start = c.end = static_cast<std::uint32_t>(cut);
        c.piece += pieceBase;
        c.whitespace = false;
        const auto glyphBase = static_cast<std::uint32_t>(cutLine->glyphs_.size());
        cutLine->glyphs_.insert(cutLine->glyphs_.end(), token.glyphs_.begin() + c.glyphBegin,
                                token.glyphs_.begin() + c.glyphEnd);
        c.glyphBegin = glyphBase;
        c.glyphEnd = static_cast<std::uint32_t>(cutLine->glyphs_.size());
        cutLine->clusters_.push_back(c);
    }
    cutLine->place();
    cutLine->finish();
    return cutLine;
}

std::optional<TypesetLineRef> Typesetter::justified(const TypesetLine& line, double width) {
    // Spaces before the last visible character are stretched; those after it hang.
    std::uint32_t contentEnd = 0;
    for (const TypesetLine::Cluster& c : line.clusters_)
        if (!c.whitespace)
            contentEnd = std::max(contentEnd, c.end > c.start ? c.end : c.start + 1);
    std::size_t spaces = 0;
    for (const TypesetLine::Cluster& c : line.clusters_)
        if (c.whitespace && c.start < contentEnd)
            ++spaces;
    const double extra = width - (line.width_ - line.trailingWhitespace_);
    if (spaces == 0 || !(extra > 0) || !std::isfinite(extra))
        return std::nullopt;
    std::shared_ptr<TypesetLine> stretched(new TypesetLine(line));
    const double each = extra / static_cast<double>(spaces);
    for (TypesetLine::Cluster& c : stretched->clusters_)
        if (c.whitespace && c.start < contentEnd)
            c.advance += each;
    stretched->place();
    stretched->finish();
    return stretched;
}

TypesetLineRef Typesetter::lineOf(AttributedText text) {
    Typesetter typesetter(std::move(text));
    return typesetter.line(0, typesetter.length());
}

} // namespace pelto
