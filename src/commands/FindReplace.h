#pragma once

// The two searches over a document's layers: the layers panel's filtered search (a kind filter, case
// and whole-word switches, one page or all) and the find-and-replace commands of the menu bar and the
// find bar (names and text contents of the current page, stepping the selection through the matches,
// replacing every occurrence as one undo step).
//
// Comparisons that ignore case also ignore accents ("cafe" finds "Café", "strasse" finds "STRAẞE"):
// they go through the root collation, so a decomposed "é" and a composed one are the same letter.
// Replacing ignores case at most; accents always count there, so a layer found only by ignoring its
// accents keeps its text.

#include "core/model/NodeID.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;
struct TextLine;

namespace commands {

/// The options of the layers panel's search.
struct FindOptions {
    /// Which layers may match.
    enum class Kind { all, text, frameGroup, component, instance, image, shape, other };
    /// The kinds in the order of the panel's menu.
    static constexpr std::array<Kind, 8> allCases{Kind::all,       Kind::text,     Kind::frameGroup,
                                                  Kind::component, Kind::instance, Kind::image,
                                                  Kind::shape,     Kind::other};

    Kind kind = Kind::all;
    /// Compare letter case (and accents) exactly.
    bool matchCase = false;
    /// The text must stand as a whole word.
    bool wholeWords = false;

    bool operator==(const FindOptions&) const = default;
};

[[nodiscard]] std::string_view toString(FindOptions::Kind kind);
/// The kind whose raw text is `raw`; none for any other text.
[[nodiscard]] std::optional<FindOptions::Kind> findKindFromString(std::string_view raw);
/// The kind's title in the panel's menu ("Frame / Group").
[[nodiscard]] std::string_view findKindTitle(FindOptions::Kind kind);

/// The layers whose kind passes the filter and whose name (or, failing that, text) matches `query`
/// (trimmed of spaces and tabs), page by page in page order (or the current page only), each layer
/// before its children and the last child first; at most `limit`.
[[nodiscard]] std::vector<NodeID> findLayers(const Editor& editor, std::string_view query,
                                             const FindOptions& options, bool allPages, std::size_t limit);
/// How many of the first 2000 matches over all pages lie outside the current page.
[[nodiscard]] std::size_t countOnOtherPages(const Editor& editor, std::string_view query,
                                            const FindOptions& options);

/// The current page's layers whose name (with `inNames`) or text (with `inText`) contains `query`, in
/// the visiting order of `findLayers`; case and accents ignored unless `caseSensitive`.
[[nodiscard]] std::vector<NodeID> findMatches(const Editor& editor, std::string_view query, bool inNames,
                                              bool inText, bool caseSensitive);
/// Selects the next (`step` ≥ 1) or previous match of the find text in names and texts and brings
/// it into view; nothing when nothing matches.
void findNext(Editor& editor, int step);
/// What a Replace all did.
struct ReplaceOutcome {
    /// Occurrences replaced (0, and no step, when there is none or the document may not be edited).
    std::int64_t replaced = 0;
    /// Why some text kept its occurrences (a text layer would have grown past what it holds), to show.
    std::optional<std::string> refusal;
};
/// Replaces every occurrence of `query` on the current page as one step "Replace" (text layers
/// inside instances take the change, other layers inside instances keep their names) and makes
/// `query` the find text. A text that the replacement would grow past `TextLimit::maxCharacters`
/// keeps all its occurrences; the others are replaced. A text layer's name that follows its text
/// (`TextNaming::followingName`) follows it once and is not replaced in again, nor where the text is
/// refused.
[[nodiscard]] ReplaceOutcome replaceAll(Editor& editor, const std::string& query,
                                        const std::string& replacement, bool inNames, bool inText,
                                        bool caseSensitive);
/// `lines` fitted to the paragraph count of `text`: cut, or the last entry repeated; an empty list
/// stays empty.
[[nodiscard]] std::vector<TextLine> resizedLines(std::vector<TextLine> lines, std::u16string_view text);

} // namespace commands
} // namespace pelto
