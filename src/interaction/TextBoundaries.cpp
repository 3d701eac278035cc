#include "interaction/TextBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace pelto::TextBoundaries {

namespace {

std::int64_t clampOffset(std::u16string_view text, std::int64_t offset) {
    return std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
}

// A character break iterator over `text`; null when ICU cannot make one (then every unit is its own
// sequence, which never cuts less than a unit).
std::unique_ptr<icu::BreakIterator> characters(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it)
        return nullptr;
    it->setText(text);
    return it;
}

icu::UnicodeString view(std::u16string_view text) {
    // Read-only alias: no copy of the characters.
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

bool isWordUnit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return true;
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(unit));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::int64_t composedStart(std::u16string_view text, std::int64_t offset) {
    offset = clampOffset(text, offset);
    if (offset <= 0)
        return 0;
    const icu::UnicodeString s = view(text);
    const auto it = characters(s);
    if (!it)
        return offset - 1;
    // The last boundary before `offset` is the start of the sequence holding the unit before it.
    const int32_t start = it->preceding(static_cast<int32_t>(offset));
    return start == icu::BreakIterator::DONE ? 0 : std::min<std::int64_t>(start, offset - 1);
}

std::int64_t composedEnd(std::u16string_view text, std::int64_t offset) {
    const auto length = static_cast<std::int64_t>(text.size());
    offset = clampOffset(text, offset);
    if (offset >= length)
        return length;
    const icu::UnicodeString s = view(text);
    const auto it = characters(s);
    if (!it)
        return offset + 1;
    const int32_t next = it->following(static_cast<int32_t>(offset));
    return next == icu::BreakIterator::DONE ? length : next;
}

std::int64_t wordBoundary(std::u16string_view text, std::int64_t from, bool forward) {
    std::int64_t i = clampOffset(text, from);
    const auto length = static_cast<std::int64_t>(text.size());
    const auto at = [&](std::int64_t k) { return text[static_cast<std::size_t>(k)]; };
    if (forward) {
        while (i < length && !isWordUnit(at(i)))
            ++i;
        while (i < length && isWordUnit(at(i)))
            ++i;
        return i;
    }
    while (i > 0 && !isWordUnit(at(i - 1)))
        --i;
    while (i > 0 && isWordUnit(at(i - 1)))
        --i;
    return i;
}

Range paragraph(std::u16string_view text, std::int64_t offset) {
    const auto length = static_cast<std::int64_t>(text.size());
    offset = clampOffset(text, offset);
    const auto isBreak = [](char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2029'; };
    const auto at = [&](std::int64_t k) { return text[static_cast<std::size_t>(k)]; };
    // The paragraph starts after the break before `offset`; the LF of a CRLF belongs to its CR.
    std::int64_t lower = offset;
    if (lower > 0 && lower < length && at(lower) == u'\n' && at(lower - 1) == u'\r')
        --lower; // inside a CRLF: the pair ends the paragraph before it
    while (lower > 0 && !isBreak(at(lower - 1)))
        --lower;
    std::int64_t upper = lower;
    while (upper < length && !isBreak(at(upper)))
        ++upper;
    if (upper < length) {
        if (at(upper) == u'\r' && upper + 1 < length && at(upper + 1) == u'\n')
            upper += 2;
        else
            ++upper;
    }
    return {lower, upper};
}

} // namespace pelto::TextBoundaries
