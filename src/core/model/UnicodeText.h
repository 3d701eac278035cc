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

/// The initial an avatar shows for a person's or an agent's name: its first user-perceived character
/// that draws something, upper-cased by the full mapping (which may give more than one letter, "ß"
/// gives "SS"), with the marks that join it ("e\u0301" gives "E\u0301"), a whole emoji sequence for
/// an emoji. What draws nothing before it is passed over: white space and line breaks, control and
/// format characters (a direction override, a zero-width space), marks with no letter to stand on and
/// the characters a font leaves unseen (a variation selector, a filler). "?" when nothing in the name
/// shows. Reads at most the first `kReadTextCodePoints` code points; invalid UTF-8 reads as U+FFFD.
[[nodiscard]] std::string shownInitial(std::string_view name);

/// True when `haystack` contains `needle` regardless of letter case and diacritics. Both are
/// decomposed (NFD), stripped of nonspacing marks and case-folded before a plain substring search.
/// An empty needle is contained in everything.
[[nodiscard]] bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

/// True when `haystack` contains `needle` regardless of letter case, with diacritics counting: both
/// are case-folded (full folding) and decomposed (NFD), so an accent typed as one character matches the
/// same accent written as a letter and a combining mark, and a match may not end where marks go on
/// ("cafe" is not found in "café"). An empty needle is contained in everything.
[[nodiscard]] bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

/// True when the two texts are canonically equivalent (equal after NFC normalisation); texts that
/// are not valid UTF-8 compare by bytes.
[[nodiscard]] bool canonicallyEqual(std::string_view a, std::string_view b);

/// The NFC form of `text`, used to hash in agreement with `canonicallyEqual`; invalid UTF-8 is
/// returned unchanged.
[[nodiscard]] std::string canonicalForm(std::string_view text);

} // namespace pelto::unicode
