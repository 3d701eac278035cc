#pragma once

// Small Unicode operations on UTF-8 text that records need for user-facing comparisons: trimming by
// a named character set, case mapping, the case- and diacritic-blind search of filters and canonical
// equivalence. Everything here is locale-free (ICU's root locale), so results do not depend on the
// machine's language settings. Invalid UTF-8 is never produced; on invalid input each function says
// what it does.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto::unicode {

/// The user-perceived characters (grapheme clusters) of UTF-16 text, as [start, end) offsets in code
/// units, in order; one range per code point should the break iterator be unavailable.
[[nodiscard]] std::vector<std::pair<std::int32_t, std::int32_t>> characterRanges(std::u16string_view text);

/// Which characters `trim` removes at both ends.
enum class TrimSet {
    /// Space separators (general category Zs) and the tab.
    spaces,
    /// `spaces` plus line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
    spacesAndLineBreaks,
};

[[nodiscard]] bool isValidUtf8(std::string_view text);

/// `text` without the leading and trailing characters of `set`. Invalid UTF-8 is left untrimmed at
/// the point where decoding fails.
[[nodiscard]] std::string_view trim(std::string_view text, TrimSet set);

/// True for letters, marks and digits (general categories L*, M* and N*).
[[nodiscard]] bool isAlphanumeric(char32_t scalar);

/// Full Unicode lower-case mapping (one character may become several). Invalid UTF-8 is returned
/// unchanged.
[[nodiscard]] std::string lowercased(std::string_view text);

/// The first user-perceived character lower-cased by the full mapping, the rest unchanged.
[[nodiscard]] std::string lowercasedFirstCharacter(std::string_view text);

/// True when `haystack` contains `needle` regardless of letter case and diacritics. Both are
/// decomposed (NFD), stripped of nonspacing marks and case-folded before a plain substring search.
/// An empty needle is contained in everything.
[[nodiscard]] bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

/// True when the two texts are canonically equivalent (equal after NFC normalisation); texts that
/// are not valid UTF-8 compare by bytes.
[[nodiscard]] bool canonicallyEqual(std::string_view a, std::string_view b);

/// The NFC form of `text`, used to hash in agreement with `canonicallyEqual`; invalid UTF-8 is
/// returned unchanged.
[[nodiscard]] std::string canonicalForm(std::string_view text);

} // namespace pelto::unicode
