#include "ui/home/HomeTypes.h"

#include "core/coding/Json.h"
#include <nlohmann/json.hpp>

#include <array>

namespace pelto {
namespace {

template <typename E, std::size_t N>
std::optional<E> fromTable(const std::array<std::string_view, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 3> filterTexts{"all", "files", "folders"};
constexpr std::array<std::string_view, 4> sortTexts{"viewed", "name", "modified", "created"};
constexpr std::array<std::string_view, 2> modeTexts{"grid", "list"};
constexpr std::array<std::string_view, 2> tabTexts{"viewed", "starred"};

} // namespace

std::string_view toString(HomeFilter value) {
    return filterTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(HomeSort value) {
    return sortTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(HomeViewMode value) {
    return modeTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(HomeRecentsTab value) {
    return tabTexts[static_cast<std::size_t>(value)];
}
std::optional<HomeFilter> homeFilterFromString(std::string_view text) {
    return fromTable<HomeFilter>(filterTexts, text);
}
std::optional<HomeSort> homeSortFromString(std::string_view text) {
    return fromTable<HomeSort>(sortTexts, text);
}
std::optional<HomeViewMode> homeViewModeFromString(std::string_view text) {
    return fromTable<HomeViewMode>(modeTexts, text);
}
std::optional<HomeRecentsTab> homeRecentsTabFromString(std::string_view text) {
    return fromTable<HomeRecentsTab>(tabTexts, text);
}

std::string encodeTrashRecords(const std::vector<HomeTrashRecord>& records) {
    nlohmann::json list = nlohmann::json::array();
    for (const HomeTrashRecord& r : records) {
        list.push_back({{"original", r.original}, {"trashed", r.trashed}, {"date", r.date}});
    }
    return list.dump();
}

std::optional<std::vector<HomeTrashRecord>> decodeTrashRecords(std::string_view json) {
    const Json list = parseJsonBounded(json).value_or(Json());
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<HomeTrashRecord> records;
    for (const nlohmann::json& each : list) {
        if (!each.is_object()) {
            return std::nullopt;
        }
        const auto original = each.find("original");
        const auto trashed = each.find("trashed");
        const auto date = each.find("date");
        if (original == each.end() || trashed == each.end() || date == each.end() || !original->is_string() ||
            !trashed->is_string() || !date->is_number()) {
            return std::nullopt;
        }
        records.push_back({original->get<std::string>(), trashed->get<std::string>(), date->get<double>()});
    }
    return records;
}

} // namespace pelto
