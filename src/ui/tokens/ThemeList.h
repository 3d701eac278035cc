#pragma once

// The lines of one Theme tab section: folder headers made from slash-separated token names and token
// rows, each with its depth and the keys of the folders around it, and the two tests that hide lines
// under collapsed folders. Plain functions of values, so the list is tested without a window.
//
// A folder key is the section key, "|" and the folder's trimmed pieces joined by "/" ("color|Brand/Dark").

#include "ui/tokens/ThemeSnapshot.h"

#include <set>
#include <string>
#include <vector>

namespace pelto::ThemeList {

struct Entry {
    enum class Kind { group, token };
    Kind kind = Kind::token;
    /// Group: the folder key. Token: unused.
    std::string key;
    /// Group: the folder's own piece. Token: the last piece of the name.
    std::string title;
    /// Token rows only.
    ThemeSnapshot::Token token;
    int depth = 0;
    std::vector<std::string> parents;

    /// The token's id, or "g:" and the folder key, so a token and a folder never share one.
    [[nodiscard]] std::string identity() const { return kind == Kind::token ? token.id : "g:" + key; }
    bool operator==(const Entry&) const = default;
};

/// The lines of a section's tokens (already filtered), ungrouped tokens first, folders in name order.
[[nodiscard]] std::vector<Entry> entries(const std::vector<ThemeSnapshot::Token>& tokens,
                                         const std::string& section);

/// Whether a token row is hidden under a collapsed folder; never while the search text is not empty.
[[nodiscard]] bool hiddenByGroup(const Entry& entry, const std::string& query,
                                 const std::set<std::string>& collapsed);

/// Whether a folder header is hidden because a folder enclosing it is collapsed (its own key is not asked).
[[nodiscard]] bool collapsedAncestor(const std::string& key, const std::set<std::string>& collapsed);

/// The search text as the tab compares it: trimmed and lower-cased.
[[nodiscard]] std::string normalisedQuery(const std::string& text);

/// Whether a token's name holds a normalised query, in any case.
[[nodiscard]] bool matches(const ThemeSnapshot::Token& token, const std::string& query);

} // namespace pelto::ThemeList

namespace pelto::ThemeList {

/// One drawn line of the Theme tab's list.
struct Line {
    enum class Kind { section, group, token };
    Kind kind = Kind::token;
    std::optional<TokenCategory> category; ///< the section's category (every kind)
    std::string key;                       ///< section key or folder key; empty for tokens
    std::string title;
    int depth = 0;
    ThemeSnapshot::Token token;
    bool operator==(const Line&) const = default;
};

/// The lines the list draws for a snapshot, the collapsed set and the raw search text: sections
/// without a match vanish, and while searching everything is open.
[[nodiscard]] std::vector<Line>
visibleLines(const ThemeSnapshot& snapshot, const std::set<std::string>& collapsed, const std::string& query);
/// "No tokens", "1 token", "12 tokens".
[[nodiscard]] std::string countText(int count);
/// How many tokens of all sections hold the normalised query in their name.
[[nodiscard]] int matchCount(const ThemeSnapshot& snapshot, const std::string& query);

} // namespace pelto::ThemeList

namespace pelto::TokenRules {

/// The theme's modes with the current one first, the others in their order.
[[nodiscard]] std::vector<ThemeSnapshot::Mode> modeOrder(std::vector<ThemeSnapshot::Mode> modes,
                                                         const std::optional<std::string>& current);
/// The control of a token's value in a mode, by the value's kind and the category.
enum class Control { fontFamily, text, toggle, aliasChip, colorAliasChip, fontWeight, number, color };
[[nodiscard]] Control control(const VariableValue& value, VariableType type,
                              const std::optional<TokenCategory>& category);
/// The number a field's edit stores: motion never below 0, font weight rounded.
[[nodiscard]] double editedNumber(const std::optional<TokenCategory>& category, double result);

} // namespace pelto::TokenRules
