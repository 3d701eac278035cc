#include "cloud/InvitedAddresses.h"

#include "core/coding/Json.h"
#include "services/SettingsStore.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pelto {

namespace {

constexpr const char* kAddressesKey = "PeltoShareInvitedAddresses";

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    const QString s = QString::fromStdString(text);
    // Characters as a person counts them: a surrogate pair is not cut in half.
    std::size_t units = 0, seen = 0;
    while (units < static_cast<std::size_t>(s.size()) && seen < count) {
        units += s.at(static_cast<qsizetype>(units)).isHighSurrogate() ? 2 : 1;
        ++seen;
    }
    return s.left(static_cast<qsizetype>(units)).toStdString();
}

} // namespace

std::map<std::string, InvitedAddresses::Project> InvitedAddresses::read() const {
    std::map<std::string, Project> out;
    auto data = settings_.data(kAddressesKey);
    if (!data)
        return out;
    auto j = parseJsonBounded(data->bytes).value_or(Json());
    if (!j.is_object())
        return out;
    for (auto& [zone, value] : j.items()) {
        // A damaged project costs only itself: the others' addresses are still good.
        if (!value.is_object())
            continue;
        auto people = value.find("people");
        auto touched = value.find("touched");
        if (people == value.end() || !people->is_object() || touched == value.end() || !touched->is_number())
            continue;
        Project p;
        bool ok = true;
        for (auto& [id, address] : people->items()) {
            if (!address.is_string()) {
                ok = false;
                break;
            }
            p.people[id] = address.get<std::string>();
        }
        p.touched = touched->get<double>();
        if (auto found = value.find("found"); ok && found != value.end()) {
            if (!found->is_array())
                ok = false;
            else {
                p.found.emplace();
                for (auto& id : *found) {
                    if (!id.is_string()) {
                        ok = false;
                        break;
                    }
                    p.found->insert(id.get<std::string>());
                }
            }
        }
        if (ok)
            out[zone] = std::move(p);
    }
    return out;
}

void InvitedAddresses::write(std::map<std::string, Project> map) {
    std::erase_if(map, [](const auto& entry) { return entry.second.people.empty(); });
    while (map.size() > limit) {
        auto oldest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
            return a.second.touched < b.second.touched;
        });
        map.erase(oldest);
    }
    if (map.empty()) {
        settings_.remove(kAddressesKey);
        return;
    }
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [zone, p] : map) {
        nlohmann::json entry{{"people", p.people}, {"touched", p.touched}};
        if (p.found)
            entry["found"] = std::vector<std::string>(p.found->begin(), p.found->end());
        j[zone] = std::move(entry);
    }
    settings_.set(kAddressesKey, SettingData{j.dump()});
}

std::map<std::string, std::string> InvitedAddresses::addresses(const std::string& zone) const {
    auto map = read();
    auto it = map.find(zone);
    return it == map.end() ? std::map<std::string, std::string>{} : it->second.people;
}

std::set<std::string> InvitedAddresses::unchecked(const std::string& zone) const {
    auto map = read();
    auto it = map.find(zone);
    std::set<std::string> out;
    if (it == map.end())
        return out;
    for (const auto& [id, address] : it->second.people)
        if (!it->second.found || !it->second.found->count(id))
            out.insert(id);
    return out;
}

void InvitedAddresses::remember(const std::string& address, const std::string& participant,
                                const std::string& zone, bool found, double now) {
    const std::string clean = trimmed(address);
    if (clean.empty() || participant.empty() || zone.empty())
        return;
    auto map = read();
    Project& p = map[zone];
    p.people[participant] = firstCharacters(clean, limit);
    if (found) {
        if (!p.found)
            p.found.emplace();
        p.found->insert(participant);
    }
    p.touched = now;
    write(std::move(map));
}

void InvitedAddresses::keep(const std::set<std::string>& only, const std::string& zone) {
    auto map = read();
    auto it = map.find(zone);
    if (it == map.end())
        return;
    Project& p = it->second;
    const std::size_t before = p.people.size();
    std::erase_if(p.people, [&](const auto& e) { return !only.count(e.first); });
    if (p.people.size() == before)
        return;
    if (p.found)
        std::erase_if(*p.found, [&](const std::string& id) { return !p.people.count(id); });
    write(std::move(map));
}

void InvitedAddresses::forget(const std::string& zone) {
    auto map = read();
    if (!map.erase(zone))
        return;
    write(std::move(map));
}

} // namespace pelto
