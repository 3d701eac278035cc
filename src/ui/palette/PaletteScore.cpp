#include "ui/palette/PaletteScore.h"

#include <QStringList>

#include <algorithm>

namespace pelto::PaletteScore {
namespace {

/// The runs of letters and digits of an already lower-cased text.
std::vector<QString> words(const QString& text) {
    std::vector<QString> out;
    QString current;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c.isSurrogate()) {
            current.append(c);
        } else if (!current.isEmpty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.push_back(std::move(current));
    return out;
}

/// Whether the characters of `needle` occur in `haystack` in order; whole characters, so a letter
/// outside the basic plane never half-matches.
bool isSubsequence(const QString& needle, const QString& haystack) {
    const QList<uint> n = needle.toUcs4();
    const QList<uint> h = haystack.toUcs4();
    qsizetype at = 0;
    for (const uint c : n) {
        while (at < h.size() && h[at] != c)
            ++at;
        if (at == h.size())
            return false;
        ++at;
    }
    return true;
}

bool anyBeginsWith(const std::vector<QString>& list, const QString& prefix) {
    return std::any_of(list.begin(), list.end(), [&](const QString& w) { return w.startsWith(prefix); });
}

} // namespace

QString comparable(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).toLower();
}

std::optional<int> score(const QString& query, const QString& title, const QString& path) {
    const QStringList queryWords = comparable(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (queryWords.isEmpty())
        return 0;
    const QString t = comparable(title);
    const std::vector<QString> titleWords = words(t);
    const std::vector<QString> pathWords = words(comparable(path));
    int total = 0;
    for (const QString& w : queryWords) {
        if (anyBeginsWith(titleWords, w))
            total += 10;
        else if (anyBeginsWith(pathWords, w))
            total += 3;
        else if (isSubsequence(w, t))
            total += 1;
        else
            return std::nullopt;
    }
    const QString joined = queryWords.join(QLatin1Char(' '));
    if (t.startsWith(joined))
        total += 30;
    else if (t.contains(joined))
        total += 12;
    return total;
}

QString trimmedQuery(const QString& text) {
    const auto blank = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r');
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::vector<std::size_t> rank(const QString& query, const std::vector<Candidate>& candidates) {
    const QString q = trimmedQuery(query);
    std::vector<std::size_t> order;
    if (q.isEmpty()) {
        order.resize(candidates.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        return order;
    }
    std::vector<std::pair<int, std::size_t>> keyed;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<int> s = score(q, candidates[i].title, candidates[i].path);
        if (s)
            keyed.emplace_back(*s + (candidates[i].enabled ? 5 : 0), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    order.reserve(keyed.size());
    for (const auto& [key, index] : keyed)
        order.push_back(index);
    return order;
}

} // namespace pelto::PaletteScore
