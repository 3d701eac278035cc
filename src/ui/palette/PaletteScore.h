#pragma once

// The fuzzy score the palettes rank commands by, and the ranking of a list by it. Each space-separated
// query word must begin a title word (10), else begin a path word (3), else occur in the title in order
// (1); a title that begins with the whole query earns 30 more, one that contains it 12.
//
//     PaletteScore::score(u"gro", u"Group selection", u"Object");   // 40
//     PaletteScore::score(u"gro", u"Ungroup", u"Object");           // 13

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace pelto::PaletteScore {

/// A text as the scores compare it: composed (an accent typed as one character and one written as a
/// letter and a combining mark are the same) and lower-cased.
[[nodiscard]] QString comparable(const QString& text);

/// None when the title and path do not match the query; 0 for a query without words.
[[nodiscard]] std::optional<int> score(const QString& query, const QString& title, const QString& path);

/// The query as the palettes filter by: leading and trailing spaces and tabs removed, line breaks kept.
[[nodiscard]] QString trimmedQuery(const QString& text);

struct Candidate {
    QString title;
    QString path;
    bool enabled = true;
};

/// The positions of the candidates that match `query`, best first: by score plus 5 for an enabled
/// candidate, ties in their given order. Every position, in order, for an empty query.
[[nodiscard]] std::vector<std::size_t> rank(const QString& query, const std::vector<Candidate>& candidates);

} // namespace pelto::PaletteScore
