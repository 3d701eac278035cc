#include "ui/palette/SearchModel.h"

#include "ui/palette/PaletteScore.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>

namespace pelto {
namespace {

constexpr std::array<SearchTab, 5> sectionOrder{SearchTab::pages, SearchTab::assets, SearchTab::moodboards,
                                                SearchTab::actions, SearchTab::settings};
/// Sections with equal best scores: Assets before Pages.
constexpr std::array<SearchTab, 5> tieOrder{SearchTab::assets, SearchTab::pages, SearchTab::moodboards,
                                            SearchTab::actions, SearchTab::settings};

/// Takes a section whose matches are all disabled below any section with an enabled match.
constexpr int disabledPenalty = 1 << 20;

std::optional<int> scoreOf(const QString& q, const SearchItem& item) {
    const QString title = QString::fromStdString(item.title);
    const std::optional<int> s =
        PaletteScore::score(q, title, QString::fromStdString(item.group + " " + item.detail));
    if (!s)
        return std::nullopt;
    return *s + (item.enabled ? 5 : 0) +
           (PaletteScore::comparable(title) == PaletteScore::comparable(q) ? 20 : 0);
}

struct Scored {
    std::vector<SearchItem> items;
    int best = 0;
};

/// The entries that match `q`, best first with ties in their order; all of them, in order, for no query.
Scored matches(const QString& q, std::vector<SearchItem> list) {
    if (q.isEmpty())
        return {std::move(list), 0};
    std::vector<std::pair<int, std::size_t>> keyed;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const std::optional<int> s = scoreOf(q, list[i]))
            keyed.emplace_back(*s, i);
    }
    // What can run comes first: a disabled entry ranks below every enabled match, however well its
    // title matches ("but" finds "Distribute …" in the title and "Button / Primary" only in the path).
    std::stable_sort(keyed.begin(), keyed.end(), [&list](const auto& a, const auto& b) {
        if (list[a.second].enabled != list[b.second].enabled)
            return list[a.second].enabled;
        return a.first > b.first;
    });
    Scored out;
    if (!keyed.empty()) {
        // A section of disabled matches only follows every section that holds something to run.
        out.best = keyed.front().first - (list[keyed.front().second].enabled ? 0 : disabledPenalty);
    }
    for (const auto& [score, i] : keyed)
        out.items.push_back(std::move(list[i]));
    return out;
}

std::vector<SearchItem> ofTab(const std::vector<SearchItem>& items, SearchTab tab) {
    std::vector<SearchItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out),
                 [tab](const SearchItem& item) { return item.tab == tab; });
    return out;
}

} // namespace

std::string_view searchTabId(SearchTab tab) {
    static constexpr std::array<std::string_view, 6> ids{"all",        "pages",   "assets",
                                                         "moodboards", "actions", "settings"};
    return ids[static_cast<std::size_t>(tab)];
}

std::string_view searchTabTitle(SearchTab tab) {
    static constexpr std::array<std::string_view, 6> titles{"All",        "Pages",   "Assets",
                                                            "Moodboards", "Actions", "Settings"};
    return titles[static_cast<std::size_t>(tab)];
}

SearchModel::SearchModel(Provider provider, SearchTab tab) : provider_(std::move(provider)), tab_(tab) {
    if (provider_)
        items_ = provider_();
}

void SearchModel::setTab(SearchTab tab) {
    tab_ = tab;
    selected_ = 0;
}

void SearchModel::setQuery(std::string query) {
    if (query != query_)
        selected_ = 0;
    query_ = std::move(query);
}

std::vector<SearchTab> SearchModel::tabs() const {
    std::vector<SearchTab> out{SearchTab::all};
    for (const SearchTab t : {SearchTab::pages, SearchTab::assets, SearchTab::moodboards, SearchTab::actions,
                              SearchTab::settings}) {
        if (std::any_of(items_.begin(), items_.end(), [t](const SearchItem& item) { return item.tab == t; }))
            out.push_back(t);
    }
    return out;
}

std::vector<SearchModel::Section> SearchModel::sections() const {
    const QString q = PaletteScore::trimmedQuery(QString::fromStdString(query_));
    std::vector<Section> out;
    if (tab_ != SearchTab::all) {
        Scored m = matches(q, ofTab(items_, tab_));
        if (!q.isEmpty()) {
            if (!m.items.empty())
                out.push_back({"results", "", std::move(m.items)});
            return out;
        }
        for (SearchItem& item : m.items) {
            const auto section =
                std::find_if(out.begin(), out.end(), [&](const Section& s) { return s.id == item.group; });
            if (section == out.end())
                out.push_back({item.group, item.group, {std::move(item)}});
            else
                section->items.push_back(std::move(item));
        }
        return out;
    }
    struct Ranked {
        SearchTab tab;
        Section section;
        int best;
    };
    std::vector<Ranked> ranked;
    for (const SearchTab t : sectionOrder) {
        if (t == SearchTab::settings && q.isEmpty())
            continue;
        Scored m = matches(q, ofTab(items_, t));
        if (m.items.empty())
            continue;
        const std::size_t limit = !q.isEmpty() || t == SearchTab::actions ? 6 : 5;
        if (m.items.size() > limit)
            m.items.resize(limit);
        ranked.push_back(
            {t, {std::string(searchTabId(t)), std::string(searchTabTitle(t)), std::move(m.items)}, m.best});
    }
    if (!q.isEmpty()) {
        const auto tiePosition = [](SearchTab t) {
            return std::find(tieOrder.begin(), tieOrder.end(), t) - tieOrder.begin();
        };
        std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
            if (a.best != b.best)
                return a.best > b.best;
            return tiePosition(a.tab) < tiePosition(b.tab);
        });
    }
    for (Ranked& r : ranked)
        out.push_back(std::move(r.section));
    return out;
}

std::vector<SearchItem> SearchModel::flat() const {
    std::vector<SearchItem> out;
    for (Section& s : sections())
        std::move(s.items.begin(), s.items.end(), std::back_inserter(out));
    return out;
}

void SearchModel::move(int delta) {
    const int n = static_cast<int>(flat().size());
    if (n == 0)
        return;
    selected_ = ((selected_ + delta) % n + n) % n;
}

void SearchModel::switchTab(int delta) {
    const std::vector<SearchTab> all = tabs();
    const auto at = std::find(all.begin(), all.end(), tab_);
    if (at == all.end())
        return;
    const int c = static_cast<int>(all.size());
    const int i = static_cast<int>(at - all.begin());
    tab_ = all[static_cast<std::size_t>(((i + delta) % c + c) % c)];
    selected_ = 0;
}

void SearchModel::run(const SearchItem& item) {
    if (!item.enabled)
        return;
    if (item.keepsOpen) {
        if (item.run)
            item.run();
        if (provider_)
            items_ = provider_();
        const std::vector<SearchItem> rows = flat();
        const auto again =
            std::find_if(rows.begin(), rows.end(), [&](const SearchItem& row) { return row.id == item.id; });
        if (again != rows.end())
            selected_ = static_cast<int>(again - rows.begin());
        return;
    }
    std::function<void()> action = item.run;
    if (close)
        close();
    // After the palette has gone and the current event is handled.
    if (action)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

void SearchModel::runSelected() {
    const std::vector<SearchItem> rows = flat();
    if (selected_ >= 0 && selected_ < static_cast<int>(rows.size()))
        run(rows[static_cast<std::size_t>(selected_)]);
}

} // namespace pelto
