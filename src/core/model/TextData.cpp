#include "core/model/TextData.h"

#include <algorithm>
#include <limits>

namespace pelto {

namespace {

// Run lengths come from files, so a walk over them saturates instead of overflowing.
std::int64_t addClamped(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::int64_t subtractClamped(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return difference;
}

std::int64_t utf16Length(std::u16string_view text) {
    return static_cast<std::int64_t>(text.size());
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// True when `offset` lies between the two halves of a surrogate pair.
bool splitsPair(std::u16string_view text, std::int64_t offset) {
    const auto i = static_cast<std::size_t>(offset);
    return offset > 0 && i < text.size() && isHighSurrogate(text[i - 1]) && isLowSurrogate(text[i]);
}

} // namespace

const TextStyle& TextData::styleAt(std::int64_t offset) const {
    if (runs.empty())
        return style;
    std::int64_t start = 0;
    for (const TextRun& run : runs) {
        const std::int64_t end = addClamped(start, run.length);
        if (offset < end)
            return run.style;
        start = end;
    }
    return runs.back().style;
}

std::vector<TextRun> TextData::effectiveRuns() const {
    if (!runs.empty())
        return runs;
    return {TextRun(utf16Length(characters), style)};
}

void TextData::updateStyle(std::int64_t lo, std::int64_t hi, const std::function<void(TextStyle&)>& change) {
    const std::int64_t n = utf16Length(characters);
    const std::int64_t a = std::max<std::int64_t>(lo, 0);
    const std::int64_t b = std::min(hi, n);
    const bool wholeText = lo <= 0 && hi >= n;
    if (wholeText && runs.empty()) {
        change(style);
        return;
    }
    if (a >= b)
        return;

    std::vector<TextRun> restyled;
    std::int64_t s = 0;
    for (TextRun& run : effectiveRuns()) {
        const std::int64_t e = addClamped(s, run.length);
        if (!(a < e && s < b)) {
            restyled.push_back(std::move(run));
        } else {
            if (s < a)
                restyled.emplace_back(subtractClamped(a, s), run.style);
            TextStyle changed = run.style;
            change(changed);
            restyled.emplace_back(std::min(b, e) - std::max(s, a), std::move(changed));
            if (b < e)
                restyled.emplace_back(e - b, std::move(run.style));
        }
        s = e;
    }

    runs = merged(std::move(restyled));
    if (runs.size() == 1) {
        style = std::move(runs.front().style);
        runs.clear();
    } else if (wholeText && !runs.empty()) {
        style = runs.front().style;
    }
}

void TextData::replace(std::int64_t lo, std::int64_t hi, std::u16string_view text) {
    const std::int64_t n = utf16Length(characters);
    const std::int64_t k = utf16Length(text);
    std::int64_t a = std::max<std::int64_t>(0, std::min(lo, n));
    std::int64_t b = std::max(a, std::min(hi, n));
    // A cut pair would leave a lone surrogate, which has no UTF-8 form and would be saved as U+FFFD.
    // An insertion point inside a pair moves before it; a stretch that cuts a pair takes all of it.
    if (a == b) {
        if (splitsPair(characters, a))
            b = --a;
    } else {
        if (splitsPair(characters, a))
            --a;
        if (splitsPair(characters, b))
            ++b;
    }

    if (!runs.empty()) {
        const TextStyle inserted = styleAt(a > 0 ? a - 1 : 0);
        std::vector<TextRun> rebuilt;
        std::int64_t s = 0;
        for (const TextRun& run : runs) {
            const std::int64_t e = addClamped(s, run.length);
            if (const std::int64_t before = subtractClamped(std::min(a, e), s); before > 0)
                rebuilt.emplace_back(before, run.style);
            s = e;
        }
        if (k > 0)
            rebuilt.emplace_back(k, inserted);
        s = 0;
        for (const TextRun& run : runs) {
            const std::int64_t e = addClamped(s, run.length);
            if (const std::int64_t after = e - std::max(s, b); after > 0)
                rebuilt.emplace_back(after, run.style);
            s = e;
        }
        runs = merged(std::move(rebuilt));
        if (runs.size() <= 1) {
            if (runs.size() == 1)
                style = std::move(runs.front().style);
            runs.clear();
        }
    }

    characters.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), text);
}

std::vector<TextRun> TextData::merged(std::vector<TextRun> runs) {
    std::vector<TextRun> out;
    out.reserve(runs.size());
    for (TextRun& run : runs) {
        if (run.length <= 0)
            continue;
        if (!out.empty() && out.back().style == run.style)
            out.back().length = addClamped(out.back().length, run.length);
        else
            out.push_back(std::move(run));
    }
    return out;
}

} // namespace pelto
