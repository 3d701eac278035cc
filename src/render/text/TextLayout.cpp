#include "render/text/TextLayout.h"
#include "render/cache/GenCache.h"
#include "render/text/FontLibrary.h"
#include "render/text/Typesetter.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace pelto {

namespace {

using LayoutCache = GenCache<std::uint64_t, std::shared_ptr<const TextLayout::Entry>>;

constexpr std::int64_t cacheCapacity = 4000;

LayoutCache& cache() {
    static auto* shared = new LayoutCache(cacheCapacity);
    return *shared;
}

// Fonts are never made smaller than a tenth of a point (nor from a size that is not a number).
double drawableSize(double size) {
    return size > 0.1 ? size : 0.1;
}

FontRef fontOf(const TextStyle& style) {
    return FontLibrary::font(style.fontFamily, style.fontStyle, drawableSize(style.fontSize), style.axes);
}

double kernOf(const TextStyle& style) {
    const LetterSpacing& s = style.letterSpacing;
    const double kern = s.unit == LetterSpacingUnit::pixels ? s.value : style.fontSize * s.value / 100;
    // Spacing that is not a finite number would make every width unusable: it counts as none.
    return std::isfinite(kern) ? kern : 0;
}

TextAttributes attributesOf(const TextStyle& style, std::int64_t index) {
    TextAttributes a;
    a.font = fontOf(style);
    for (const auto& [tag, on] : style.features)
        if (tag.size() == 4)
            a.features.push_back({tag, on ? 1u : 0u});
    if (style.textCase == TextCase::smallCaps) {
        a.features.push_back({"smcp", 1});
    } else if (style.textCase == TextCase::smallCapsForced) {
        a.features.push_back({"smcp", 1});
        a.features.push_back({"c2sc", 1});
    }
    a.kern = kernOf(style);
    a.runIndex = index;
    return a;
}

// Each whitespace-delimited word with its first letter in title case and the rest in lower case.
icu::UnicodeString capitalized(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    bool inWord = false, capitalizedWord = false;
    std::int32_t wordStart = 0;
    auto flushLower = [&](std::int32_t from, std::int32_t to) {
        if (to > from) {
            icu::UnicodeString rest(text, from, to - from);
            out.append(rest.toLower(icu::Locale::getRoot()));
        }
    };
    std::int32_t i = 0;
    const std::int32_t n = text.length();
    while (i < n) {
        const UChar32 c = text.char32At(i);
        const std::int32_t next = text.moveIndex32(i, 1);
        if (u_isUWhiteSpace(c)) {
            if (inWord && capitalizedWord)
                flushLower(wordStart, i);
            out.append(c);
            inWord = capitalizedWord = false;
        } else if (!inWord) {
            inWord = true;
            capitalizedWord = false;
            if (u_isalpha(c)) {
                out.append(u_totitle(c));
                capitalizedWord = true;
                wordStart = next;
            } else {
                out.append(c);
            }
        } else if (!capitalizedWord) {
            if (u_isalpha(c)) {
                out.append(u_totitle(c));
                capitalizedWord = true;
                wordStart = next;
            } else {
                out.append(c);
            }
        }
        i = next;
    }
    if (inWord && capitalizedWord)
        flushLower(wordStart, n);
    return out;
}

// The piece in the run's case; the piece itself when the case change would change its length, so
// that positions in the laid-out text stay those of the characters.
std::u16string cased(std::u16string_view piece, TextCase textCase) {
    if (textCase != TextCase::upper && textCase != TextCase::lower && textCase != TextCase::title)
        return std::u16string(piece);
    icu::UnicodeString s(piece.data(), static_cast<std::int32_t>(piece.size()));
    if (textCase == TextCase::upper)
        s.toUpper(icu::Locale::getRoot());
    else if (textCase == TextCase::lower)
        s.toLower(icu::Locale::getRoot());
    else
        s = capitalized(s);
    if (static_cast<std::size_t>(s.length()) != piece.size())
        return std::u16string(piece);
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), piece.size());
}

double lineHeightOf(const TextStyle& style, const Font* font) {
    switch (style.lineHeight.unit) {
    case LineHeightUnit::auto_:
        return font ? font->metrics().ascent + font->metrics().descent + font->metrics().leading : 0;
    case LineHeightUnit::pixels:
        return style.lineHeight.value;
    case LineHeightUnit::percent:
        return style.fontSize * style.lineHeight.value / 100;
    }
    return 0;
}

double orZero(double value) {
    return std::isnan(value) ? 0 : value;
}

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;
    double width = 0;
};

// The stretch of the text that one stored run covers, and the index of its style.
struct Piece {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t styleIndex = 0;
};

struct KeyHasher {
    std::uint64_t h = 0xcbf29ce484222325ull;

    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ p[i]) * 0x100000001b3ull;
    }
    void text(std::string_view s) {
        add(static_cast<std::uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void add(std::uint64_t v) { bytes(&v, sizeof v); }
    void add(double v) {
        v += 0.0; // one zero
        bytes(&v, sizeof v);
    }
};

// Shaping and finding the breaks of a text is most of what a layout costs, and one text is laid
// out in more than one box: the layout engine measures it wrapped, then the renderer lays it out
// in the layer's box. A typesetter made once per attributed text serves every box. The key is the
// text itself, so an edit (a different text) never meets the typesetter of the text before it.
struct TypesetEntry {
    AttributedText text;
    std::shared_ptr<const Typesetter> typesetter;
};

using TypesetterCache = GenCache<std::uint64_t, std::shared_ptr<const TypesetEntry>>;

// In UTF-16 units, with a little for each entry: a typesetter holds some tens of bytes per unit.
constexpr std::int64_t typesetterCapacity = 300'000;
constexpr std::int64_t typesetterEntryCost = 100;

TypesetterCache& typesetters() {
    static auto* shared = new TypesetterCache(typesetterCapacity);
    return *shared;
}

bool sameAttributes(const TextAttributes& a, const TextAttributes& b) {
    const bool sameFont = a.font == b.font || (a.font && b.font && *a.font == *b.font);
    return sameFont && a.features == b.features && a.kern == b.kern && a.runIndex == b.runIndex;
}

bool sameText(const AttributedText& a, const AttributedText& b) {
    return a.text == b.text && std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), b.runs.end(),
                                          [](const AttributedText::Run& x, const AttributedText::Run& y) {
                                              return x.start == y.start && x.length == y.length &&
                                                     sameAttributes(x.attributes, y.attributes);
                                          });
}

std::uint64_t typesetKey(const AttributedText& text) {
    KeyHasher k;
    k.add(static_cast<std::uint64_t>(std::hash<std::u16string_view>{}(text.text)));
    k.add(static_cast<std::uint64_t>(text.runs.size()));
    for (const AttributedText::Run& run : text.runs) {
        k.add(static_cast<std::uint64_t>(run.start));
        k.add(static_cast<std::uint64_t>(run.attributes.font ? run.attributes.font->hash() : 0));
        k.add(run.attributes.kern);
        k.add(static_cast<std::uint64_t>(run.attributes.features.size()));
    }
    return k.h;
}

std::shared_ptr<const Typesetter> typesetterOf(const AttributedText& text) {
    const std::uint64_t k = typesetKey(text);
    if (auto hit = typesetters().get(k); hit && *hit && sameText((*hit)->text, text))
        return (*hit)->typesetter;
    auto made = std::make_shared<const Typesetter>(text);
    typesetters().set(k, std::make_shared<const TypesetEntry>(TypesetEntry{text, made}),
                      static_cast<std::int64_t>(text.text.size()) + typesetterEntryCost);
    return made;
}

class Builder {
public:
    Builder(const TextData& text, Size box)
        : text_(text), box_(box), n_(static_cast<std::int64_t>(text.characters.size())),
          paragraphSpacing_(orZero(text.paragraphSpacing)), paragraphIndent_(orZero(text.paragraphIndent)),
          listSpacing_(orZero(text.listSpacing)) {}

    TextLayoutResultRef build();

private:
    void buildAttributedText();
    [[nodiscard]] double indent(std::int64_t paragraph, bool first) const;
    [[nodiscard]] TextLine paragraph(std::int64_t index) const;
    [[nodiscard]] LineMetrics metricsOf(const TypesetLine& line, std::int64_t q, std::int64_t e) const;
    [[nodiscard]] std::int64_t styleIndexAt(std::int64_t index) const;
    [[nodiscard]] TextAttributes attributesAt(std::int64_t index) const;
    void placeLines();
    void truncate();
    void alignVertically();
    void alignAutoWidth();

    const TextData& text_;
    const Size box_;
    const std::int64_t n_;
    // Spacings that are not numbers count as 0: one would make every position after it unusable.
    const double paragraphSpacing_;
    const double paragraphIndent_;
    const double listSpacing_;
    std::vector<TextStyle> styles_;
    std::vector<Piece> pieces_; // of the stored runs that add text, in order
    AttributedText attributed_;
    FontRef baseFont_;
    std::shared_ptr<const Typesetter> typesetter_;
    bool wrapping_ = false;
    double wrapWidth_ = 0;
    std::vector<LaidOutLine> lines_;
};

void Builder::buildAttributedText() {
    std::int64_t p = 0;
    for (const TextRun& run : text_.effectiveRuns()) {
        const std::int64_t len = std::min(run.length, n_ - p);
        if (len <= 0)
            continue;
        const std::u16string_view piece(text_.characters.data() + p, static_cast<std::size_t>(len));
        const auto index = static_cast<std::int64_t>(styles_.size());
        attributed_.append(cased(piece, run.style.textCase), attributesOf(run.style, index));
        styles_.push_back(run.style);
        pieces_.push_back({p, p + len, index});
        p += len;
    }
    if (p < n_) {
        const auto index = static_cast<std::int64_t>(styles_.size());
        attributed_.append(std::u16string_view(text_.characters).substr(static_cast<std::size_t>(p)),
                           attributesOf(text_.style, index));
        styles_.push_back(text_.style);
    }
    baseFont_ = fontOf(text_.style);
}

TextLine Builder::paragraph(std::int64_t index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < text_.lines.size())
        return text_.lines[static_cast<std::size_t>(index)];
    return {};
}

double Builder::indent(std::int64_t index, bool first) const {
    const TextLine p = paragraph(index);
    if (p.list == ListType::none && p.indent <= 0)
        return first ? paragraphIndent_ : 0;
    // In doubles: a level near the integer limit must not overflow.
    const double level = static_cast<double>(p.indent) + (p.list != ListType::none ? 1 : 0);
    double r = 1.5 * text_.style.fontSize * level;
    if (first && p.list == ListType::none)
        r += paragraphIndent_;
    return r;
}

// The style index of the stored run holding character `index`: that of the last stored run for an
// index past them all (as TextData::styleAt answers), 0 without stored runs, never past the last
// style. Runs that added no style are skipped, so the index is always that of the style in force.
std::int64_t Builder::styleIndexAt(std::int64_t index) const {
    if (text_.runs.empty() || pieces_.empty())
        return std::min<std::int64_t>(0, static_cast<std::int64_t>(styles_.size()) - 1);
    for (const Piece& piece : pieces_)
        if (index < piece.end)
            return piece.styleIndex;
    return pieces_.back().styleIndex;
}

// The attributes of a list marker or truncation token standing at character `index`.
TextAttributes Builder::attributesAt(std::int64_t index) const {
    TextAttributes a = attributesOf(text_.styleAt(index), 0);
    a.runIndex = styleIndexAt(index);
    return a;
}

LineMetrics Builder::metricsOf(const TypesetLine& line, std::int64_t q, std::int64_t e) const {
    LineMetrics m;
    m.width = std::max(line.width() - line.trailingWhitespaceWidth(), 0.0);
    m.ascent = line.ascent();
    m.descent = line.descent();
    if (q == e) {
        const bool stored = !text_.runs.empty();
        const TextStyle& style = stored ? text_.styleAt(std::max<std::int64_t>(q - 1, 0)) : text_.style;
        const FontRef font = q > 0 && stored ? fontOf(style) : baseFont_;
        if (font) {
            m.ascent = font->metrics().ascent;
            m.descent = font->metrics().descent;
        }
        m.lineHeight = lineHeightOf(style, font.get());
        if (m.lineHeight > 0)
            return m;
    } else {
        double height = 0;
        bool any = false;
        line.visitStyles([&](const FontRef& font, std::int64_t runIndex) {
            if (runIndex < 0 || runIndex >= static_cast<std::int64_t>(styles_.size()) || !font)
                return;
            const double h = lineHeightOf(styles_[static_cast<std::size_t>(runIndex)], font.get());
            height = any ? std::max(height, h) : h;
            any = true;
        });
        if (any && height > 0) {
            m.lineHeight = height;
            return m;
        }
    }
    m.lineHeight = m.ascent + m.descent + line.leading();
    return m;
}

void Builder::placeLines() {
    wrapping_ = text_.autoResize != TextAutoResize::widthAndHeight;
    wrapWidth_ = wrapping_ ? std::max(box_.width, 1.0) : std::numeric_limits<double>::max();
    const std::u16string& chars = text_.characters;

    std::int64_t q = 0, p = 0;
    bool first = true;
    double y = 0;
    std::map<std::int64_t, std::int64_t> counters;
    for (;;) {
        if (q > n_)
            break;
        if (q == n_ && !(lines_.empty() || lines_.back().endsWithNewline))
            break;
        const double r = indent(p, first);
        const double available = std::max(wrapWidth_ - r, 1.0);

        std::int64_t c = 0;
        if (q < n_) {
            c = wrapping_ ? static_cast<std::int64_t>(
                                typesetter_->suggestLineBreak(static_cast<std::size_t>(q), available))
                          : n_ - q;
            const std::int64_t scanEnd = std::min(q + std::max<std::int64_t>(c, 1), n_);
            for (std::int64_t k = q; k < scanEnd; ++k)
                if (chars[static_cast<std::size_t>(k)] == u'\n') {
                    c = k - q + 1;
                    break;
                }
            c = std::max<std::int64_t>(c, 1);
        }
        const std::int64_t e = q + c;
        TypesetLineRef line = typesetter_->line(static_cast<std::size_t>(q), static_cast<std::size_t>(e));
        const bool endsWithNewline = c > 0 && chars[static_cast<std::size_t>(e - 1)] == u'\n';

        const bool justify = !endsWithNewline && text_.alignH == TextAlignH::justified && wrapping_ && e < n_;
        if (justify)
            if (auto stretched = Typesetter::justified(*line, available))
                line = *stretched;

        const LineMetrics m = metricsOf(*line, q, e);
        double x = r;
        if (!justify && wrapping_) {
            if (text_.alignH == TextAlignH::right)
                x = r + (available - m.width);
            else if (text_.alignH == TextAlignH::center)
                x = r + (available - m.width) * 0.5;
        }
        // The glyphs' ascent-plus-descent box is centred in the line box.
        const double baseline = y + (m.lineHeight - (m.ascent + m.descent)) * 0.5 + m.ascent;

        LaidOutLine record;
        record.line = line;
        record.origin = {x, baseline};
        record.top = y;
        record.height = m.lineHeight;
        record.width = x + m.width;
        record.range = {q, e};
        record.endsWithNewline = endsWithNewline;

        const TextLine para = paragraph(p);
        if (first) {
            if (para.list == ListType::none) {
                counters[para.indent] = 0;
            } else {
                const std::int64_t number = counters[para.indent] + 1;
                counters[para.indent] = number;
                for (auto it = counters.upper_bound(para.indent); it != counters.end(); ++it)
                    it->second = 0;
                std::u16string marker;
                if (para.list == ListType::unordered) {
                    marker = u"\u2022";
                } else {
                    for (char ch : std::to_string(number) + ".")
                        marker.push_back(static_cast<char16_t>(ch));
                }
                AttributedText markerText;
                markerText.append(marker, attributesAt(std::min(q, std::max<std::int64_t>(n_ - 1, 0))));
                // The marker's run index is that of the run holding the line's first character.
                markerText.runs.front().attributes.runIndex = styleIndexAt(q);
                TypesetLineRef markerLine = Typesetter::lineOf(std::move(markerText));
                const double markerX = r - markerLine->width() - 0.4 * text_.style.fontSize;
                record.marker = ListMarker{markerLine, {markerX, baseline}};
            }
        }
        const double spacing = para.list != ListType::none ? listSpacing_ : paragraphSpacing_;

        lines_.push_back(std::move(record));
        y += m.lineHeight;
        if (endsWithNewline) {
            ++p;
            y += spacing;
        }
        first = endsWithNewline;
        if (c == 0)
            break;
        q = e;
    }
}

void Builder::truncate() {
    if (!text_.truncate || lines_.empty())
        return;
    const auto n = static_cast<std::int64_t>(lines_.size());
    std::int64_t limit = text_.maxLines && *text_.maxLines > 0 ? std::min(*text_.maxLines, n) : n;
    if (text_.autoResize == TextAutoResize::none && box_.height > 0) {
        std::int64_t fitting = 0;
        for (const LaidOutLine& line : lines_)
            if (line.top + line.height <= box_.height + 0.5)
                ++fitting;
        limit = std::min(limit, std::max<std::int64_t>(fitting, 1));
    }
    if (limit >= n)
        return;
    lines_.resize(static_cast<std::size_t>(limit));
    LaidOutLine& last = lines_.back();
    const std::int64_t s = last.range.lowerBound;
    AttributedText tokenText;
    tokenText.append(u"\u2026", attributesAt(s));
    const TypesetLineRef token = Typesetter::lineOf(std::move(tokenText));
    double width = std::max(wrapWidth_ - indent(0, false), 1.0);
    if (text_.autoResize == TextAutoResize::widthAndHeight)
        width = std::min(width, last.width);
    if (auto cut = typesetter_->truncatedLine(static_cast<std::size_t>(s), static_cast<std::size_t>(n_),
                                              width, *token))
        last.line = *cut;
}

void Builder::alignVertically() {
    const double h = lines_.empty() ? 0 : lines_.back().top + lines_.back().height;
    if (text_.alignV == TextAlignV::top || text_.autoResize != TextAutoResize::none || !(h < box_.height))
        return;
    const double shift = (box_.height - h) * (text_.alignV == TextAlignV::center ? 0.5 : 1);
    for (LaidOutLine& line : lines_) {
        line.top += shift;
        line.origin.y += shift;
        if (line.marker)
            line.marker->origin.y += shift;
    }
}

void Builder::alignAutoWidth() {
    if (text_.autoResize != TextAutoResize::widthAndHeight ||
        (text_.alignH != TextAlignH::center && text_.alignH != TextAlignH::right) || lines_.empty())
        return;
    double widest = lines_.front().width;
    for (const LaidOutLine& line : lines_)
        widest = std::max(widest, line.width);
    const double factor = text_.alignH == TextAlignH::center ? 0.5 : 1;
    for (LaidOutLine& line : lines_) {
        const double shift = (widest - line.width) * factor;
        line.origin.x += shift;
        line.width += shift;
    }
}

TextLayoutResultRef Builder::build() {
    buildAttributedText();
    typesetter_ = typesetterOf(attributed_);
    placeLines();
    truncate();
    alignVertically();
    alignAutoWidth();

    const double contentHeight = lines_.empty() ? 0 : lines_.back().top + lines_.back().height;
    Size size;
    if (text_.autoResize == TextAutoResize::widthAndHeight) {
        for (const LaidOutLine& line : lines_)
            size.width = std::max(size.width, line.width);
    } else {
        size.width = box_.width;
    }
    size.height = std::max(contentHeight, box_.height);
    const double firstBaseline = lines_.empty() ? 0 : lines_.front().origin.y;
    return std::make_shared<const TextLayoutResult>(size, firstBaseline, std::move(lines_), n_,
                                                    std::move(styles_));
}

// Sizes that are not numbers count as 0, so that they neither poison the layout nor defeat the
// cache's equality test.
Size usableBox(Size box) {
    return {std::isnan(box.width) ? 0 : box.width, std::isnan(box.height) ? 0 : box.height};
}

} // namespace

std::uint64_t TextLayout::key(const TextData& text, Size boxSize) {
    KeyHasher k;
    k.add(static_cast<std::uint64_t>(std::hash<std::u16string_view>{}(text.characters)));
    k.text(text.style.fontFamily);
    k.text(text.style.fontStyle);
    k.add(text.style.fontSize);
    k.add(static_cast<std::uint64_t>(text.runs.size()));
    k.text(toString(text.alignH));
    k.text(toString(text.autoResize));
    k.add(boxSize.width);
    k.add(boxSize.height);
    return k.h;
}

TextLayoutResultRef TextLayout::build(const TextData& text, Size boxSize) {
    return Builder(text, usableBox(boxSize)).build();
}

TextLayoutResultRef TextLayout::layout(const TextData& text, Size boxSize) {
    const Size box = usableBox(boxSize);
    const std::uint64_t k = key(text, box);
    if (auto hit = cache().get(k); hit && *hit && (*hit)->box == box && (*hit)->text == text)
        return (*hit)->result;
    TextLayoutResultRef result = build(text, box);
    cache().set(k, std::make_shared<const Entry>(Entry{text, box, result}), 1);
    return result;
}

TextMetrics TextLayout::metrics(const TextData& text, std::optional<double> maxWidth) {
    TextData copy = text;
    copy.alignV = TextAlignV::top;
    copy.autoResize = maxWidth ? TextAutoResize::height : TextAutoResize::widthAndHeight;
    const TextLayoutResultRef result = layout(copy, {maxWidth.value_or(0), 0});
    double widest = 0, bottom = 0;
    for (const LaidOutLine& line : result->lines()) {
        widest = std::max(widest, line.width);
        bottom = std::max(bottom, line.top + line.height);
    }
    return {{maxWidth ? *maxWidth : std::ceil(widest), std::ceil(bottom)}, result->firstBaseline()};
}

Path TextLayout::outlines(const TextData& text, Size boxSize) {
    return layout(text, boxSize)->outlines();
}

void TextLayout::removeAllCached() {
    cache().removeAll();
    typesetters().removeAll();
}

} // namespace pelto
