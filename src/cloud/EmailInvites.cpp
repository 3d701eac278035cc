#include "cloud/EmailInvites.h"

#include "core/coding/Json.h"
#include "services/SettingsStore.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace pelto {

namespace {

constexpr const char* kInvitesKey = "PeltoEmailInvites";
constexpr const char* kLastSentKey = "PeltoEmailInvitesLastSent";
constexpr const char* kJoinsKey = "PeltoPendingJoins";
/// Entry dates count from 1 January 2001, as this store always has.
constexpr double kSince2001 = 978'307'200.0;

bool isOpen(const EmailInvites::Entry& e, double now) {
    return now - e.sent < EmailInvites::validity;
}

std::string lower(const std::string& s) {
    return QString::fromStdString(s).toLower().toStdString();
}

std::optional<EmailInvites::Entry> entryFrom(const nlohmann::json& j) {
    if (!j.is_object())
        return std::nullopt;
    for (const char* key : {"id", "email"})
        if (!j.contains(key) || !j[key].is_string())
            return std::nullopt;
    if (!j.contains("canEdit") || !j["canEdit"].is_boolean() || !j.contains("sent") || !j["sent"].is_number())
        return std::nullopt;
    EmailInvites::Entry e{j["id"], j["email"], j["canEdit"], j["sent"].get<double>() + kSince2001,
                          std::nullopt};
    if (auto link = j.find("link"); link != j.end()) {
        if (!link->is_string())
            return std::nullopt;
        e.link = link->get<std::string>();
    }
    return e;
}

} // namespace

EmailInvites::Map EmailInvites::read() const {
    Map map;
    auto data = settings_.data(kInvitesKey);
    if (!data)
        return map;
    auto j = parseJsonBounded(data->bytes).value_or(Json());
    if (!j.is_object())
        return map;
    // One damaged entry costs only itself: the other invitations are still out there.
    for (auto& [zone, list] : j.items()) {
        if (!list.is_array())
            continue;
        for (const auto& item : list)
            if (auto e = entryFrom(item))
                map[zone].push_back(std::move(*e));
    }
    return map;
}

void EmailInvites::write(Map map) {
    std::erase_if(map, [](const auto& z) { return z.second.empty(); });
    if (map.empty()) {
        settings_.remove(kInvitesKey);
        return;
    }
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [zone, list] : map) {
        auto& array = j[zone] = nlohmann::json::array();
        for (const auto& e : list) {
            nlohmann::json item{
                {"id", e.id}, {"email", e.email}, {"canEdit", e.canEdit}, {"sent", e.sent - kSince2001}};
            if (e.link)
                item["link"] = *e.link;
            array.push_back(std::move(item));
        }
    }
    settings_.set(kInvitesKey, SettingData{j.dump()});
}

std::vector<EmailInvites::Entry> EmailInvites::entries(const std::string& zone, double now) const {
    auto map = read();
    std::vector<Entry> out;
    for (const auto& e : map[zone])
        if (isOpen(e, now))
            out.push_back(e);
    return out;
}

bool EmailInvites::hasOpen(double now) const {
    for (const auto& [zone, list] : read())
        for (const auto& e : list)
            if (isOpen(e, now))
                return true;
    return false;
}

std::optional<std::pair<std::string, EmailInvites::Entry>> EmailInvites::entry(const std::string& id) const {
    for (const auto& [zone, list] : read())
        for (const auto& e : list)
            if (e.id == id)
                return std::pair{zone, e};
    return std::nullopt;
}

void EmailInvites::add(const Entry& entry, const std::string& zone) {
    auto map = read();
    auto& list = map[zone];
    std::erase_if(list, [&](const Entry& e) { return lower(e.email) == lower(entry.email); });
    list.push_back(entry);
    write(std::move(map));
}

void EmailInvites::setCanEdit(bool canEdit, const std::string& id) {
    auto map = read();
    for (auto& [zone, list] : map)
        for (auto& e : list)
            if (e.id == id) {
                e.canEdit = canEdit;
                break;
            }
    write(std::move(map));
}

void EmailInvites::remove(const std::string& id) {
    auto map = read();
    for (auto& [zone, list] : map)
        std::erase_if(list, [&](const Entry& e) { return e.id == id; });
    write(std::move(map));
}

void EmailInvites::forget(const std::string& zone) {
    auto map = read();
    map.erase(zone);
    write(std::move(map));
}

void EmailInvites::removeExpired(double now) {
    auto map = read();
    for (auto& [zone, list] : map)
        std::erase_if(list, [&](const Entry& e) { return !isOpen(e, now); });
    write(std::move(map));
}

std::vector<ShareMember> EmailInvites::members(const std::string& zone, double now) const {
    std::vector<ShareMember> out;
    for (const auto& e : entries(zone, now)) {
        ShareMember m;
        m.id = memberPrefix + e.id;
        m.name = e.email;
        m.role = e.canEdit ? ShareMember::Role::edit : ShareMember::Role::view;
        m.pending = true;
        m.emailed = true;
        m.inviteLink = e.link;
        out.push_back(std::move(m));
    }
    return out;
}

void EmailInvites::markSent(double now, SettingsStore& settings) {
    settings.set(kLastSentKey, now);
}

bool EmailInvites::sentRecently(double now, SettingsStore& settings) {
    const double last = settings.number(kLastSentKey).value_or(0);
    return last > 0 && now - last < kept;
}

std::vector<std::string> PendingJoins::tokens() const {
    std::vector<std::string> out;
    auto array = settings_.array(kJoinsKey);
    if (!array)
        return out;
    for (const auto& v : *array) {
        const auto* s = v.as<std::string>();
        if (!s)
            return {};
        out.push_back(*s);
    }
    return out;
}

void PendingJoins::write(const std::vector<std::string>& tokens) {
    if (tokens.empty()) {
        settings_.remove(kJoinsKey);
        return;
    }
    SettingArray array;
    for (const auto& t : tokens)
        array.push_back(SettingValue(t));
    settings_.set(kJoinsKey, array);
}

void PendingJoins::add(const std::string& token) {
    auto list = tokens();
    if (std::find(list.begin(), list.end(), token) != list.end())
        return;
    list.push_back(token);
    if (list.size() > limit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
    write(list);
}

void PendingJoins::remove(const std::string& token) {
    auto list = tokens();
    std::erase(list, token);
    write(list);
}

} // namespace pelto
