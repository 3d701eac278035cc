#include "services/LegacyMigration.h"

#include "base/Error.h"
#include "services/FileStorage.h"
#include "services/SettingTexts.h"
#include "services/SettingsStore.h"

#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace fs = std::filesystem;

namespace pelto {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string withoutTrailingSlashes(std::string text) {
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/// The base folders whose "Korvath" folder moves, in order; folders the system does not name are left
/// out.
std::vector<fs::path> baseFolders(const LegacyMigration::Places& places) {
    std::vector<fs::path> out;
    for (const fs::path& base : {places.documents, places.dataHome})
        if (!base.empty())
            out.push_back(base.lexically_normal());
    return out;
}

std::string fileURL(const fs::path& path) {
    return withoutTrailingSlashes(QUrl::fromLocalFile(QString::fromStdString(path.string()))
                                      .toString(QUrl::FullyEncoded)
                                      .toStdString());
}

std::string rewriteText(const std::string& text, const LegacyMigration::Places& places) {
    return LegacyMigration::replace(text, startsWith(text, "file://") ? LegacyMigration::urlTable(places)
                                                                      : LegacyMigration::pathTable(places));
}

void moveFolders(const LegacyMigration::Places& places) {
    for (const fs::path& base : baseFolders(places)) {
        const fs::path from = base / std::string(LegacyMigration::oldName);
        const fs::path to = base / std::string(LegacyMigration::newName);
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(from, ignored)) || fs::exists(fs::symlink_status(to, ignored)))
            continue;
        try {
            // Never merged with nor replacing a new folder that appeared meanwhile: both then stay.
            FileStorage::renameNoReplace(from, to);
        } catch (const Error& e) {
            qWarning("Pelto: could not rename %s: %s", from.c_str(), e.what());
        }
    }
}

void copySettings(SettingsStore& store, const LegacyMigration::Places& places) {
    std::error_code error;
    if (places.formerSettings.empty() || !fs::is_regular_file(places.formerSettings, error))
        return;
    const SettingsStore former(places.formerSettings.string());
    for (const std::string& key : former.keys()) {
        if (!startsWith(key, LegacyMigration::oldName))
            continue;
        const std::string newKey =
            std::string(LegacyMigration::newName) + key.substr(LegacyMigration::oldName.size());
        if (store.contains(newKey))
            continue; // the program's own settings win
        if (const std::optional<SettingValue> value = former.value(key))
            store.set(newKey, LegacyMigration::rewrite(*value, places));
    }
}

} // namespace

LegacyMigration::Places LegacyMigration::Places::standard() {
    const auto location = [](QStandardPaths::StandardLocation which) {
        return fs::path(QStandardPaths::writableLocation(which).toStdString());
    };
    Places places{
        location(QStandardPaths::DocumentsLocation), location(QStandardPaths::GenericDataLocation), {}};
    const fs::path config = location(QStandardPaths::GenericConfigLocation);
    if (!config.empty())
        places.formerSettings = config / std::string(oldName) / (std::string(oldName) + ".conf");
    return places;
}

LegacyMigration::Pairs LegacyMigration::pathTable(const Places& places) {
    Pairs out;
    for (const fs::path& base : baseFolders(places))
        out.emplace_back(withoutTrailingSlashes((base / std::string(oldName)).string()),
                         withoutTrailingSlashes((base / std::string(newName)).string()));
    return out;
}

LegacyMigration::Pairs LegacyMigration::urlTable(const Places& places) {
    Pairs out;
    for (const fs::path& base : baseFolders(places))
        out.emplace_back(fileURL(base / std::string(oldName)), fileURL(base / std::string(newName)));
    return out;
}

std::string LegacyMigration::replace(const std::string& text, const Pairs& pairs) {
    std::string current = text;
    for (const auto& [old, now] : pairs) {
        if (old.empty())
            continue;
        std::string out;
        std::size_t from = 0;
        for (std::size_t hit = current.find(old); hit != std::string::npos; hit = current.find(old, from)) {
            const std::size_t after = hit + old.size();
            out.append(current, from, hit - from);
            const bool wholeFolder = after == current.size() || current[after] == '/';
            out.append(wholeFolder ? now : old);
            from = after;
        }
        out.append(current, from);
        current = std::move(out);
    }
    return current;
}

SettingValue LegacyMigration::rewrite(const SettingValue& value, const Places& places) {
    return mapSettingTexts(
        value, [&](const std::string& text) { return rewriteText(text, places); },
        SettingTexts{.freshData = true});
}

void LegacyMigration::runIfNeeded(SettingsStore& store, std::string_view applicationID,
                                  const Places& places) {
    if (applicationID.empty() || applicationID != releasedApplicationID)
        return;
    if (store.boolean(std::string(markerKey)).value_or(false))
        return;
    moveFolders(places);
    copySettings(store, places);
    store.set(std::string(markerKey), true);
    store.sync();
}

} // namespace pelto
