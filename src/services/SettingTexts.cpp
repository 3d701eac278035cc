#include "services/SettingTexts.h"

#include "core/coding/Json.h"
#include <nlohmann/json.hpp>

namespace pelto {

namespace {

using Change = std::function<std::string(const std::string&)>;

nlohmann::json mapJson(const nlohmann::json& value, const Change& change, SettingTexts which) {
    if (value.is_string())
        return change(value.get<std::string>());
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value)
            out.push_back(mapJson(element, change, which));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, element] : value.items())
            out[which.keys ? change(key) : key] = mapJson(element, change, which);
        return out;
    }
    return value;
}

SettingData mapData(const SettingData& data, const Change& change, SettingTexts which) {
    const Json parsed = parseJsonBounded(data.bytes).value_or(Json(Json::value_t::discarded));
    if (parsed.is_discarded() || !(parsed.is_array() || parsed.is_object()))
        return data;
    const nlohmann::json mapped = mapJson(parsed, change, which);
    if (!which.freshData && mapped == parsed)
        return data;
    try {
        return SettingData{mapped.dump()};
    } catch (const nlohmann::json::exception&) {
        return data; // a text that is not UTF-8 cannot be written as JSON
    }
}

} // namespace

SettingValue mapSettingTexts(const SettingValue& value, const Change& change, SettingTexts which) {
    if (const auto* text = value.as<std::string>())
        return change(*text);
    if (const auto* array = value.as<SettingArray>()) {
        SettingArray out;
        for (const SettingValue& element : *array)
            out.push_back(mapSettingTexts(element, change, which));
        return out;
    }
    if (const auto* dictionary = value.as<SettingDictionary>()) {
        SettingDictionary out;
        for (const auto& [key, element] : *dictionary)
            out.insert_or_assign(which.keys ? change(key) : key, mapSettingTexts(element, change, which));
        return out;
    }
    if (const auto* data = value.as<SettingData>())
        return mapData(*data, change, which);
    return value;
}

} // namespace pelto
