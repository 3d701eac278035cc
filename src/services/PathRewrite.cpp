#include "services/PathRewrite.h"

#include "services/SettingsStore.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace pelto {

namespace {

std::string withoutTrailingSlash(std::string text) {
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

nlohmann::json rewriteJson(const nlohmann::json& value, const PathRewrite::Pairs& pairs) {
    if (value.is_string())
        return PathRewrite::replace(value.get<std::string>(), pairs);
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value)
            out.push_back(rewriteJson(element, pairs));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, element] : value.items())
            out[PathRewrite::replace(key, pairs)] = rewriteJson(element, pairs);
        return out;
    }
    return value;
}

SettingData rewriteData(const SettingData& data, const PathRewrite::Pairs& pairs) {
    const nlohmann::json parsed = nlohmann::json::parse(data.bytes, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_array() || parsed.is_object()))
        return data;
    const nlohmann::json rewritten = rewriteJson(parsed, pairs);
    if (rewritten == parsed)
        return data; // untouched data keeps its exact bytes
    return SettingData{rewritten.dump()};
}

} // namespace

PathRewrite::Pairs PathRewrite::pairs(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto standard = [](const std::filesystem::path& p) {
        return withoutTrailingSlash(p.lexically_normal().string());
    };
    auto url = [&](const std::filesystem::path& p) {
        return withoutTrailingSlash(QUrl::fromLocalFile(QString::fromStdString(standard(p)))
                                        .toString(QUrl::FullyEncoded)
                                        .toStdString());
    };
    return {{url(from), url(to)}, {standard(from), standard(to)}};
}

std::string PathRewrite::replace(const std::string& text, const Pairs& pairs) {
    for (const auto& [old, now] : pairs) {
        if (old.empty())
            continue;
        if (text == old)
            return now;
        if (text.size() > old.size() && text.compare(0, old.size(), old) == 0 && text[old.size()] == '/')
            return now + text.substr(old.size());
    }
    return text;
}

SettingValue PathRewrite::rewrite(const SettingValue& value, const Pairs& pairs) {
    if (const auto* text = value.as<std::string>())
        return replace(*text, pairs);
    if (const auto* array = value.as<SettingArray>()) {
        SettingArray out;
        for (const SettingValue& element : *array)
            out.push_back(rewrite(element, pairs));
        return out;
    }
    if (const auto* dictionary = value.as<SettingDictionary>()) {
        SettingDictionary out;
        for (const auto& [key, element] : *dictionary)
            out.insert_or_assign(replace(key, pairs), rewrite(element, pairs));
        return out;
    }
    if (const auto* data = value.as<SettingData>())
        return rewriteData(*data, pairs);
    return value;
}

void PathRewrite::rewriteSettings(SettingsStore& store, const std::string& prefix, const Moves& moves) {
    if (moves.empty())
        return;
    Pairs all;
    for (const auto& [from, to] : moves)
        for (auto& pair : pairs(from, to))
            all.push_back(std::move(pair));
    for (const std::string& key : store.keys()) {
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::optional<SettingValue> old = store.value(key);
        if (!old)
            continue;
        SettingValue now = rewrite(*old, all);
        if (!(now == *old))
            store.set(key, now);
    }
}

} // namespace pelto
