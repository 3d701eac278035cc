#include "services/ProfileDirectory.h"

#include "base/HexText.h"
#include "base/PortableSHA256.h"
#include "core/coding/Json.h"
#include "core/model/Date.h"
#include "services/Inbox.h"
#include "services/ProfileFiles.h"
#include "services/ProfilePhoto.h"
#include "services/SerialQueue.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace pelto {

namespace {

using Json = nlohmann::json;

// Seconds from the Unix epoch to 1 January 2001.
constexpr int maxNameScalars = 64;

bool keptInFileName(char32_t c) {
    if (c == U'_' || c == U'-')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

Json storedForm(const ProfileDirectory::Entry& entry) {
    Json out = Json::object();
    if (entry.name)
        out["name"] = *entry.name;
    out["version"] = entry.version;
    out["fetched"] = entry.fetched;
    return out;
}

// The entries of "people.json"; nothing when any part of it is not of the stored form.
std::optional<std::map<std::string, ProfileDirectory::Entry>> decodePeople(const std::string& text) {
    const Json json = parseJsonBounded(text).value_or(Json());
    if (!json.is_object())
        return std::nullopt;
    std::map<std::string, ProfileDirectory::Entry> out;
    for (const auto& [user, value] : json.items()) {
        if (!value.is_object() || !value.contains("version") || !value["version"].is_number_integer() ||
            !value.contains("fetched") || !value["fetched"].is_number())
            return std::nullopt;
        ProfileDirectory::Entry entry;
        if (value.contains("name") && !value["name"].is_null()) {
            if (!value["name"].is_string())
                return std::nullopt;
            entry.name = cleanPersonName(value["name"].get<std::string>());
        }
        entry.version = value["version"].get<std::int64_t>();
        entry.fetched = value["fetched"].get<double>();
        out.emplace(user, std::move(entry));
    }
    return out;
}

} // namespace

ProfileDirectory::ProfileDirectory(std::optional<fs::path> folder, Now now, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), now_(std::move(now)),
      disk_(std::make_unique<SerialQueue>("pelto.profiles")) {
    announceTimer_ = new QTimer(this);
    announceTimer_->setSingleShot(true);
    announceTimer_->setInterval(static_cast<int>(announceGap * 1000));
    connect(announceTimer_, &QTimer::timeout, this, [this] {
        if (!unannounced_)
            return;
        unannounced_ = false;
        Q_EMIT entriesChanged();
    });
    loadFolder();
}

ProfileDirectory::~ProfileDirectory() = default;

std::optional<fs::path> ProfileDirectory::defaultFolder() {
    return ProfileFiles::dataFolder("Profiles");
}

ProfileDirectory::Now ProfileDirectory::systemNow() {
    return [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - Date::referenceDateSinceUnixEpoch; };
}

fs::path ProfileDirectory::photoURL(const fs::path& folder, const std::string& user) {
    QString kept;
    int count = 0;
    for (char32_t c : QString::fromStdString(user).toUcs4()) {
        if (count < maxNameScalars && keptInFileName(c)) {
            kept += QString::fromUcs4(&c, 1);
            ++count;
        }
    }
    if (kept.isEmpty())
        kept = QStringLiteral("unnamed");
    const auto digest =
        PortableSHA256::compute(std::span(reinterpret_cast<const std::uint8_t*>(user.data()), user.size()));
    return folder / (kept.toStdString() + "-" + lowerHex(std::span(digest).first(8)) + ".jpg");
}

void ProfileDirectory::loadFolder() {
    if (!folder_)
        return;
    const std::optional<std::string> text = ProfileFiles::read(*folder_ / "people.json");
    if (!text)
        return;
    auto people = decodePeople(*text);
    if (!people)
        return;
    for (auto& [user, entry] : *people) {
        std::optional<std::string> photo = ProfileFiles::read(photoURL(*folder_, user));
        if (photo && ProfilePhoto::isValid(*photo))
            entry.photo = std::move(photo);
    }
    entries_ = std::move(*people);
}

std::optional<std::string> ProfileDirectory::name(const std::optional<std::string>& user) const {
    if (!user)
        return std::nullopt;
    const auto found = entries_.find(*user);
    return found == entries_.end() ? std::nullopt : found->second.name;
}

std::optional<std::string> ProfileDirectory::photo(const std::optional<std::string>& user) const {
    if (!user)
        return std::nullopt;
    const auto found = entries_.find(*user);
    return found == entries_.end() ? std::nullopt : found->second.photo;
}

void ProfileDirectory::want(const std::optional<std::string>& user, std::optional<std::int64_t> version) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!user || user->empty() || !load_ || loading_.contains(*user))
        return;
    const double now = now_();
    if (const auto found = entries_.find(*user); found != entries_.end()) {
        const bool newer = version && *version > found->second.version;
        const bool stale = now - found->second.fetched > refreshAfter;
        if (!newer && !stale)
            return;
    }
    if (const auto tried = lastTry_.find(*user); tried != lastTry_.end() && now - tried->second < retryAfter)
        return;
    lastTry_[*user] = now;
    loading_.insert(*user);
    load_(*user, [guard = QPointer<ProfileDirectory>(this), user = *user](Answer answer) {
        if (guard)
            guard->finishFetch(user, answer);
    });
}

void ProfileDirectory::finishFetch(const std::string& user, const Answer& answer) {
    loading_.erase(user);
    // A failed look-up stores nothing: the next `want` may try again after `retryAfter`.
    if (answer) {
        keep(user, *answer ? **answer : Entry{std::nullopt, std::nullopt, 0, now_()});
        unannounced_ = true;
    }
    announceAnswers();
}

void ProfileDirectory::announceAnswers() {
    if (!unannounced_)
        return;
    if (loading_.empty()) {
        announceTimer_->stop();
        unannounced_ = false;
        Q_EMIT entriesChanged();
    } else if (!announceTimer_->isActive()) {
        announceTimer_->start();
    }
}

void ProfileDirectory::store(const std::string& user, Entry entry) {
    keep(user, std::move(entry));
    // Announced at once, with whatever answers were waiting.
    announceTimer_->stop();
    unannounced_ = false;
    Q_EMIT entriesChanged();
}

void ProfileDirectory::keep(const std::string& user, Entry entry) {
    if (entry.photo && !ProfilePhoto::isValid(*entry.photo))
        entry.photo.reset();
    if (entry.name)
        entry.name = cleanPersonName(*entry.name);
    const auto previous = entries_.find(user);
    const std::optional<std::string> before =
        previous == entries_.end() ? std::nullopt : previous->second.photo;
    const bool photoChanged = before != entry.photo;
    std::optional<std::string> photo = entry.photo;
    entries_.insert_or_assign(user, std::move(entry));

    std::vector<std::string> removed;
    if (entries_.size() > capacity) {
        std::vector<std::pair<std::string, double>> byAge;
        for (const auto& [name, e] : entries_)
            byAge.emplace_back(name, e.fetched);
        std::stable_sort(byAge.begin(), byAge.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (std::size_t i = 0; i < entries_.size() - capacity; ++i)
            removed.push_back(byAge[i].first);
        for (const std::string& name : removed)
            entries_.erase(name);
    }
    if (!folder_)
        return;

    Json people = Json::object();
    for (const auto& [name, e] : entries_)
        people[name] = storedForm(e);
    std::vector<fs::path> removedPhotos;
    for (const std::string& name : removed)
        removedPhotos.push_back(photoURL(*folder_, name));
    const fs::path photoFile = photoURL(*folder_, user);
    disk_->async([folder = *folder_, photoChanged, photoFile, photo = std::move(photo),
                  removedPhotos = std::move(removedPhotos), text = people.dump()] {
        // Every failure here is left for the next store, which writes the whole list again.
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        if (photoChanged) {
            if (photo)
                ProfileFiles::writeAtomically(photoFile, *photo);
            else
                fs::remove(photoFile, ignored);
        }
        for (const fs::path& file : removedPhotos)
            fs::remove(file, ignored);
        ProfileFiles::writeAtomically(folder / "people.json", text);
    });
}

void ProfileDirectory::waitForDisk() {
    disk_->waitUntilIdle();
}

} // namespace pelto
