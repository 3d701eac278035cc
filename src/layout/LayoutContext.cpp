#include "layout/LayoutContext.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelto {

namespace {

// User-perceived characters (grapheme clusters) of one line. Text below U+0300 has no combining
// marks, surrogates or joiners, so each code unit is one character; the rest asks ICU, whose break
// iterator is opened once per thread because opening one costs far more than measuring a label.
std::int64_t characterCount(std::u16string_view line) {
    if (std::all_of(line.begin(), line.end(), [](char16_t u) { return u < 0x0300; }))
        return static_cast<std::int64_t>(line.size());
    struct Iterator {
        UBreakIterator* it = nullptr;
        Iterator() {
            UErrorCode status = U_ZERO_ERROR;
            it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            if (U_FAILURE(status))
                it = nullptr;
        }
        ~Iterator() {
            if (it)
                ubrk_close(it);
        }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
    };
    thread_local Iterator iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (iterator.it)
        ubrk_setText(iterator.it, reinterpret_cast<const UChar*>(line.data()),
                     static_cast<std::int32_t>(line.size()), &status);
    if (!iterator.it || U_FAILURE(status))
        return static_cast<std::int64_t>(line.size());
    std::int64_t count = 0;
    ubrk_first(iterator.it);
    while (ubrk_next(iterator.it) != UBRK_DONE)
        ++count;
    return count;
}

} // namespace

LayoutContext LayoutContext::approximate() {
    return LayoutContext{&LayoutContext::approximateMeasure};
}

TextMetrics LayoutContext::approximateMeasure(const TextData& text, std::optional<double> width) {
    const double s = text.style.fontSize;
    double lineHeight = 0;
    switch (text.style.lineHeight.unit) {
    case LineHeightUnit::auto_:
        lineHeight = std::round(s * 1.2);
        break;
    case LineHeightUnit::pixels:
        lineHeight = text.style.lineHeight.value;
        break;
    case LineHeightUnit::percent:
        lineHeight = s * text.style.lineHeight.value / 100;
        break;
    }

    // Without a positive character width, W / c has no meaning: nothing wraps and k stays 1.
    const double c = s * 0.6;
    const bool charactersHaveWidth = c > 0 && std::isfinite(c);
    const bool wrapping = width && *width > 0 && charactersHaveWidth;
    std::int64_t perLine = 1;
    if (wrapping) {
        const double fit = std::floor(*width / c);
        perLine = fit >= 1 ? (fit < 1e15 ? static_cast<std::int64_t>(fit) : std::int64_t(1e15)) : 1;
    }

    double widest = 0;
    std::int64_t lines = 0;
    const std::u16string_view all = text.characters;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = all.find(u'\n', start);
        const std::u16string_view piece =
            all.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        const std::int64_t n = characterCount(piece);
        double pieceWidth = charactersHaveWidth ? c * static_cast<double>(n) : 0;
        if (wrapping && pieceWidth > *width) {
            lines += (n + perLine - 1) / perLine;
            pieceWidth = c * static_cast<double>(perLine);
        } else {
            lines += 1;
        }
        widest = std::max(widest, pieceWidth);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    const double height = lineHeight * static_cast<double>(std::max<std::int64_t>(lines, 1));
    return TextMetrics(Size{std::ceil(widest), height}, lineHeight * 0.8);
}

} // namespace pelto
