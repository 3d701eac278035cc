#include "ui/tokens/ThemeList.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelto::ThemeList {
namespace {

std::vector<std::string> split(std::string_view text, bool trim) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (trim) {
            const auto first = piece.find_first_not_of(" \t\n\r");
            piece = first == std::string_view::npos
                        ? std::string_view{}
                        : piece.substr(first, piece.find_last_not_of(" \t\n\r") - first + 1);
        }
        // Pieces are dropped when empty before trimming; a piece of blanks trims to an empty title.
        if (end > start)
            pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

/// The name up to its last "/"; empty without one or when the only one leads the name.
std::string_view folderText(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

} // namespace

std::vector<Entry> entries(const std::vector<ThemeSnapshot::Token>& tokens, const std::string& section) {
    std::vector<std::size_t> order(tokens.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::vector<std::string>> folderPieces(tokens.size());
    std::vector<bool> ungrouped(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view folder = folderText(tokens[i].name);
        ungrouped[i] = folder.empty();
        folderPieces[i] = split(folder, false);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (ungrouped[a] != ungrouped[b])
            return bool(ungrouped[a]);
        return folderPieces[a] < folderPieces[b];
    });

    std::vector<Entry> result;
    std::vector<std::string> emitted;
    for (const std::size_t index : order) {
        const ThemeSnapshot::Token& token = tokens[index];
        const std::vector<std::string> pieces = split(token.name, true);
        const std::size_t folders = pieces.empty() ? 0 : pieces.size() - 1;
        std::vector<std::string> chain;
        std::string path;
        for (std::size_t level = 0; level < folders; ++level) {
            path += (level ? "/" : "") + pieces[level];
            std::string key = section + "|" + path;
            if (std::find(emitted.begin(), emitted.end(), key) == emitted.end()) {
                emitted.push_back(key);
                Entry group;
                group.kind = Entry::Kind::group;
                group.key = key;
                group.title = pieces[level];
                group.depth = static_cast<int>(level);
                group.parents = chain;
                result.push_back(std::move(group));
            }
            chain.push_back(std::move(key));
        }
        Entry row;
        row.kind = Entry::Kind::token;
        row.token = token;
        row.title = pieces.empty() ? token.name : pieces.back();
        row.depth = static_cast<int>(folders);
        row.parents = std::move(chain);
        result.push_back(std::move(row));
    }
    return result;
}

bool hiddenByGroup(const Entry& entry, const std::string& query, const std::set<std::string>& collapsed) {
    if (!query.empty())
        return false;
    return std::any_of(entry.parents.begin(), entry.parents.end(),
                       [&](const std::string& key) { return collapsed.count(key) > 0; });
}

bool collapsedAncestor(const std::string& key, const std::set<std::string>& collapsed) {
    const std::size_t bar = key.find('|');
    if (bar == std::string::npos)
        return false;
    const std::string section = key.substr(0, bar);
    const std::vector<std::string> pieces = split(std::string_view(key).substr(bar + 1), false);
    std::string path;
    for (std::size_t n = 1; n < pieces.size(); ++n) {
        path += (n > 1 ? "/" : "") + pieces[n - 1];
        if (collapsed.count(section + "|" + path))
            return true;
    }
    return false;
}

std::string normalisedQuery(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    std::string q = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return q;
}

bool matches(const ThemeSnapshot::Token& token, const std::string& query) {
    if (query.empty())
        return true;
    std::string name = token.name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name.find(query) != std::string::npos;
}

} // namespace pelto::ThemeList

namespace pelto::ThemeList {

std::vector<Line> visibleLines(const ThemeSnapshot& snapshot, const std::set<std::string>& collapsed,
                               const std::string& query) {
    const std::string q = normalisedQuery(query);
    std::vector<Line> lines;
    for (const ThemeSnapshot::Section& section : snapshot.sections) {
        std::vector<ThemeSnapshot::Token> tokens;
        for (const ThemeSnapshot::Token& t : section.tokens)
            if (matches(t, q))
                tokens.push_back(t);
        if (tokens.empty())
            continue;
        const std::string key = sectionKey(section.category);
        const std::string title =
            section.category ? std::string(pelto::title(*section.category)) : std::string("Other");
        lines.push_back({Line::Kind::section, section.category, key, title, 0, {}});
        if (query.empty() && collapsed.count(key))
            continue;
        for (const Entry& e : entries(tokens, key)) {
            if (e.kind == Entry::Kind::token) {
                if (!hiddenByGroup(e, q, collapsed))
                    lines.push_back({Line::Kind::token, section.category, {}, e.title, e.depth, e.token});
            } else if (!query.empty() || !collapsedAncestor(e.key, collapsed)) {
                lines.push_back({Line::Kind::group, section.category, e.key, e.title, e.depth, {}});
            }
        }
    }
    return lines;
}

std::string countText(int count) {
    if (count == 0)
        return "No tokens";
    return count == 1 ? "1 token" : std::to_string(count) + " tokens";
}

int matchCount(const ThemeSnapshot& snapshot, const std::string& query) {
    int n = 0;
    for (const auto& section : snapshot.sections)
        for (const auto& t : section.tokens)
            n += matches(t, query) ? 1 : 0;
    return n;
}

} // namespace pelto::ThemeList

namespace pelto::TokenRules {

std::vector<ThemeSnapshot::Mode> modeOrder(std::vector<ThemeSnapshot::Mode> modes,
                                           const std::optional<std::string>& current) {
    std::stable_sort(modes.begin(), modes.end(), [&](const auto& a, const auto& b) {
        return current && a.id == *current && b.id != *current;
    });
    return modes;
}

Control control(const VariableValue& value, VariableType type, const std::optional<TokenCategory>& category) {
    switch (value.kind()) {
    case VariableValue::string:
        return category == TokenCategory::fontFamily ? Control::fontFamily : Control::text;
    case VariableValue::boolean:
        return Control::toggle;
    case VariableValue::alias:
        return type == VariableType::color ? Control::colorAliasChip : Control::aliasChip;
    case VariableValue::number:
        return category == TokenCategory::fontWeight ? Control::fontWeight : Control::number;
    case VariableValue::color:
        break;
    }
    return Control::color;
}

double editedNumber(const std::optional<TokenCategory>& category, double result) {
    if (category == TokenCategory::motion && result < 0)
        return 0;
    if (category == TokenCategory::fontWeight)
        return std::round(result);
    return result;
}

} // namespace pelto::TokenRules
