#include "core/model/UnicodeText.h"

#include "base/Utf8Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace pelto::unicode {
namespace {

bool isTrimmed(UChar32 c, TrimSet set) {
    if (c == '\t' || u_charType(c) == U_SPACE_SEPARATOR)
        return true;
    if (set == TrimSet::spaces)
        return false;
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

const icu::Normalizer2* normalizer(UNormalization2Mode mode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = mode == UNORM2_DECOMPOSE ? icu::Normalizer2::getNFDInstance(status)
                                                         : icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// NFD, without nonspacing marks, case-folded: the form in which filter texts are compared.
icu::UnicodeString searchForm(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    if (const icu::Normalizer2* nfd = normalizer(UNORM2_DECOMPOSE)) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString decomposed = nfd->normalize(s, status);
        if (U_SUCCESS(status))
            s = std::move(decomposed);
    }
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    return stripped;
}

// Case-folded, then decomposed (folding can undo a decomposition's order): the form in which texts are
// compared when case is ignored and accents count.
icu::UnicodeString foldedForm(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    if (const icu::Normalizer2* nfd = normalizer(UNORM2_DECOMPOSE)) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString decomposed = nfd->normalize(s, status);
        if (U_SUCCESS(status))
            s = std::move(decomposed);
    }
    return s;
}

// Whether a code point draws nothing of its own where a name begins.
bool drawsNothing(UChar32 c) {
    const auto mask = U_GET_GC_MASK(c);
    return u_isUWhiteSpace(c) || (mask & (U_GC_CC_MASK | U_GC_CF_MASK | U_GC_Z_MASK | U_GC_M_MASK)) != 0 ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

} // namespace

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    if (static_cast<std::size_t>(length) != text.size())
        return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text, TrimSet set) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isTrimmed(c, set))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isTrimmed(c, set))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isAlphanumeric(char32_t scalar) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string lowercased(std::string_view text) {
    if (!isValidUtf8(text))
        return std::string(text);
    icu::UnicodeString s = toUnicode(text);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::vector<std::pair<std::int32_t, std::int32_t>> characterRanges(std::u16string_view text) {
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    const auto length = static_cast<std::int32_t>(text.size());
    const icu::UnicodeString aliased(false, text.data(), length); // read-only alias, no copy
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && characters) {
        characters->setText(aliased);
        for (std::int32_t start = characters->first(), end = characters->next();
             end != icu::BreakIterator::DONE; start = end, end = characters->next())
            ranges.emplace_back(start, end);
        return ranges;
    }
    for (std::int32_t start = 0; start < length;) {
        const std::int32_t end = aliased.moveIndex32(start, 1);
        ranges.emplace_back(start, end);
        start = end;
    }
    return ranges;
}

std::string lowercasedFirstCharacter(std::string_view text) {
    if (text.empty() || !isValidUtf8(text))
        return std::string(text);
    const icu::UnicodeString s = toUnicode(text);
    const auto ranges =
        characterRanges(std::u16string_view(s.getBuffer(), static_cast<std::size_t>(s.length())));
    const int32_t end = ranges.empty() ? s.length() : ranges.front().second;
    icu::UnicodeString first(s, 0, end);
    first.toLower(icu::Locale::getRoot());
    const icu::UnicodeString rest(s, end);
    return toUtf8(first) + toUtf8(rest);
}

std::string shownInitial(std::string_view name) {
    const icu::UnicodeString s = toUnicode(utf8Prefix(name, kReadTextCodePoints));
    for (const auto& [start, end] :
         characterRanges(std::u16string_view(s.getBuffer(), static_cast<std::size_t>(s.length())))) {
        // The character starts at its first code point that draws, so a format character that the
        // break rules join to it stays out of the initial.
        for (int32_t at = start; at < end; at = s.moveIndex32(at, 1))
            if (!drawsNothing(s.char32At(at))) {
                icu::UnicodeString first(s, at, end - at);
                first.toUpper(icu::Locale::getRoot());
                return toUtf8(first);
            }
    }
    return "?";
}

bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
    const icu::UnicodeString n = searchForm(needle);
    if (n.isEmpty())
        return true;
    return searchForm(haystack).indexOf(n) >= 0;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    const icu::UnicodeString n = foldedForm(needle);
    if (n.isEmpty())
        return true;
    const icu::UnicodeString h = foldedForm(haystack);
    for (int32_t at = h.indexOf(n); at >= 0; at = h.indexOf(n, at + 1)) {
        // A match that stops before a mark would leave the mark's letter unaccented.
        const int32_t end = at + n.length();
        if (end >= h.length() || (U_GET_GC_MASK(h.char32At(end)) & U_GC_M_MASK) == 0)
            return true;
    }
    return false;
}

std::string canonicalForm(std::string_view text) {
    if (!isValidUtf8(text))
        return std::string(text);
    const icu::Normalizer2* nfc = normalizer(UNORM2_COMPOSE);
    if (!nfc)
        return std::string(text);
    const icu::UnicodeString s = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    if (nfc->isNormalized(s, status) && U_SUCCESS(status))
        return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(s, status);
    return U_SUCCESS(status) ? toUtf8(normalized) : std::string(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    if (!isValidUtf8(a) || !isValidUtf8(b))
        return false;
    return canonicalForm(a) == canonicalForm(b);
}

} // namespace pelto::unicode
