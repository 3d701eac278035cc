#include "cloud/CloudProject.h"

#include "base/AtomicFile.h"

#include "base/HexText.h"
#include "base/PortableSHA256.h"
#include "cloud/store/CloudTypes.h"
#include "core/coding/Json.h"
#include "core/document/file/DocumentFile.h"
#include "services/SettingsStore.h"

#include <QUuid>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace pelto {

namespace {

constexpr const char* kProjectsKey = "PeltoCloudProjects";

std::optional<CloudProjectRef> refFromJson(const nlohmann::json& j) {
    if (!j.is_object())
        return std::nullopt;
    auto str = [&](const char* key) -> const std::string* {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    auto owner = j.find("isOwner");
    if (!str("zoneName") || !str("ownerName") || !str("title") || owner == j.end() || !owner->is_boolean())
        return std::nullopt;
    return CloudProjectRef{*str("zoneName"), *str("ownerName"), owner->get<bool>(), *str("title")};
}

nlohmann::json refToJson(const CloudProjectRef& ref) {
    return {{"zoneName", ref.zoneName},
            {"ownerName", ref.ownerName},
            {"isOwner", ref.isOwner},
            {"title", ref.title}};
}

} // namespace

CloudProjectRef CloudProjectRef::newOwned(const std::string& title) {
    return {"project-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(),
            cloud::kCurrentUserDefaultName, true, title};
}

std::string encodeCloudProjectRef(const CloudProjectRef& ref) {
    return refToJson(ref).dump();
}

std::optional<CloudProjectRef> decodeCloudProjectRef(std::string_view json) {
    auto j = parseJsonBounded(json).value_or(Json(Json::value_t::discarded));
    if (j.is_discarded())
        return std::nullopt;
    return refFromJson(j);
}

CloudProjectStore::CloudProjectStore(SettingsStore& settings, std::filesystem::path dataHome)
    : settings_(settings), dataHome_(std::move(dataHome)) {}

std::string CloudProjectStore::standardised(const std::filesystem::path& file) {
    std::string path = file.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::vector<CloudProjectStore::Entry> CloudProjectStore::entries() const {
    std::optional<std::string> stored = settings_.storedText(kProjectsKey);
    if (stored && stored == decodedFrom_)
        return decoded_;
    std::vector<Entry> out;
    if (auto data = settings_.data(kProjectsKey)) {
        auto j = parseJsonBounded(data->bytes).value_or(Json());
        // One damaged entry costs only itself: the others are still links the user relies on.
        if (j.is_object())
            for (auto& [path, value] : j.items())
                if (auto ref = refFromJson(value)) {
                    FileIdentity identity;
                    if (const auto saved = value.find("fileIdentity"); saved != value.end() && saved->is_string())
                        identity.saved = saved->get<std::string>();
                    if (const auto pending = value.find("pendingFileIdentities");
                        pending != value.end() && pending->is_array())
                        for (const auto& one : *pending)
                            if (one.is_string())
                                identity.pending.push_back(one.get<std::string>());
                    out.push_back({path, std::move(*ref), std::move(identity)});
                }
    }
    decodedFrom_ = std::move(stored);
    decoded_ = out;
    return out;
}

std::vector<std::pair<std::string, CloudProjectRef>> CloudProjectStore::all() const {
    std::vector<std::pair<std::string, CloudProjectRef>> out;
    for (auto& entry : entries())
        out.emplace_back(std::move(entry.path), std::move(entry.ref));
    return out;
}

void CloudProjectStore::write(const std::vector<Entry>& entries) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [path, ref, identity] : entries) {
        j[path] = refToJson(ref);
        // Only keys added to the ref's own: an older release reads the map as it always did.
        if (!identity.saved.empty())
            j[path]["fileIdentity"] = identity.saved;
        if (!identity.pending.empty())
            j[path]["pendingFileIdentities"] = identity.pending;
    }
    settings_.set(kProjectsKey, SettingData{j.dump()});
}

std::optional<CloudProjectStore::Entry> CloudProjectStore::entryAt(const std::filesystem::path& file) const {
    const std::string key = standardised(file);
    for (Entry& entry : entries())
        if (entry.path == key)
            return std::move(entry);
    return std::nullopt;
}

std::optional<CloudProjectRef> CloudProjectStore::ref(const std::filesystem::path& file) const {
    if (std::optional<Entry> entry = entryAt(file))
        return std::move(entry->ref);
    return std::nullopt;
}

std::optional<std::filesystem::path> CloudProjectStore::url(const CloudProjectRef& ref) const {
    for (auto& [path, stored] : all())
        if (stored.sameZone(ref))
            return std::filesystem::path(path);
    return std::nullopt;
}

std::optional<std::filesystem::path> CloudProjectStore::existingFile(const CloudProjectRef& ref) const {
    for (auto& [path, stored] : all()) {
        std::error_code ec;
        if (stored.sameZone(ref) && std::filesystem::exists(path, ec))
            return std::filesystem::path(path);
    }
    return std::nullopt;
}

std::optional<std::pair<std::filesystem::path, CloudProjectRef>>
CloudProjectStore::project(const std::string& zoneName) const {
    for (auto& [path, stored] : all())
        if (stored.zoneName == zoneName)
            return std::pair{std::filesystem::path(path), stored};
    return std::nullopt;
}

std::vector<std::pair<std::filesystem::path, CloudProjectRef>>
CloudProjectStore::sharedFiles(const std::filesystem::path& folder) const {
    const std::string root = standardised(folder);
    std::vector<std::pair<std::filesystem::path, CloudProjectRef>> out;
    for (auto& [path, stored] : all())
        if (path == root || path.rfind(root == "/" ? root : root + "/", 0) == 0)
            out.emplace_back(path, stored);
    return out;
}

void CloudProjectStore::remember(const CloudProjectRef& ref, const std::filesystem::path& file,
                                 const std::string& identity) {
    remember(ref, file, FileIdentity{identity, {}});
}

void CloudProjectStore::remember(const CloudProjectRef& ref, const std::filesystem::path& file,
                                 const FileIdentity& identity) {
    auto stored = entries();
    const std::string key = standardised(file);
    std::erase_if(stored, [&](const Entry& e) { return e.path == key; });
    stored.push_back({key, ref, identity});
    write(stored);
}

void CloudProjectStore::forget(const std::filesystem::path& file) {
    auto stored = entries();
    const std::string key = standardised(file);
    std::erase_if(stored, [&](const Entry& e) { return e.path == key; });
    write(stored);
}

bool CloudProjectStore::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto stored = entries();
    const std::string old = standardised(from), now = standardised(to);
    const auto found =
        std::find_if(stored.begin(), stored.end(), [&](const Entry& e) { return e.path == old; });
    if (found == stored.end())
        return false;
    if (old == now)
        return true;
    Entry moved = *found;
    moved.path = now;
    std::erase_if(stored, [&](const Entry& e) { return e.path == old || e.path == now; });
    stored.push_back(std::move(moved));
    write(stored);
    return true;
}

std::string CloudProjectStore::identity(const std::filesystem::path& file) const {
    const std::optional<Entry> entry = entryAt(file);
    return entry ? entry->identity.saved : std::string();
}

FileIdentity::Match CloudProjectStore::recognise(const std::filesystem::path& file,
                                                 const std::string& carried) const {
    const std::optional<Entry> entry = entryAt(file);
    return entry ? entry->identity.match(carried) : FileIdentity::Match::unknown;
}

void CloudProjectStore::changeIdentity(const std::filesystem::path& file,
                                       const std::function<void(FileIdentity&)>& change) {
    auto stored = entries();
    const std::string key = standardised(file);
    const auto found =
        std::find_if(stored.begin(), stored.end(), [&](const Entry& e) { return e.path == key; });
    if (found == stored.end())
        return;
    const FileIdentity before = found->identity;
    change(found->identity);
    if (found->identity != before)
        write(stored);
}

void CloudProjectStore::setIdentity(const std::filesystem::path& file, const std::string& identity) {
    changeIdentity(file, [&](FileIdentity& known) { known.setCarried(identity); });
}

void CloudProjectStore::expectIdentity(const std::filesystem::path& file, const std::string& identity) {
    changeIdentity(file, [&](FileIdentity& known) { known.expect(identity); });
    settings_.sync();
}

void CloudProjectStore::settleIdentity(const std::string& identity, bool written) {
    auto stored = entries();
    bool changed = false;
    for (Entry& entry : stored)
        changed = entry.identity.settle(identity, written) || changed;
    if (changed)
        write(stored);
}

std::optional<std::pair<std::filesystem::path, CloudProjectRef>>
CloudProjectStore::movedAway(const CloudProjectRef& ref) const {
    std::optional<std::pair<std::filesystem::path, CloudProjectRef>> gone;
    for (auto& [path, stored] : all()) {
        if (!stored.sameZone(ref))
            continue;
        std::error_code error;
        if (std::filesystem::exists(path, error) || error)
            return std::nullopt;
        if (!gone)
            gone = std::pair{std::filesystem::path(path), stored};
    }
    return gone;
}

std::string CloudProjectStore::safeFileName(const std::string& title, std::size_t maxBytes) {
    std::string name;
    for (unsigned char c : title)
        name += (c == '/' || c < 0x20 || c == 0x7f) ? '-' : static_cast<char>(c);
    // A leading dot would hide the file, or name "." or "..".
    std::size_t dots = name.find_first_not_of('.');
    name = dots == std::string::npos ? std::string() : name.substr(dots);
    if (name.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

std::filesystem::path CloudProjectStore::localFile(const CloudProjectRef& ref) const {
    auto folder = dataHome_ / "Pelto" / "Shared";
    std::filesystem::create_directories(folder);
    const std::string tail =
        ref.zoneName.size() > 8 ? ref.zoneName.substr(ref.zoneName.size() - 8) : ref.zoneName;
    const std::string suffix = " \u2013 " + safeFileName(tail, 8) + ".pelt";
    std::string title = safeFileName(ref.title, 100 - suffix.size());
    if (title.empty())
        title = "Shared file";
    // Tabs and Home show the file's name: the title alone, as the owner sees it. The zone's tail tells
    // two copies apart only where the name is taken (another project's copy, or any other file).
    const std::filesystem::path plain = folder / (title + ".pelt");
    const std::optional<CloudProjectRef> holder = this->ref(plain);
    std::error_code error;
    if (holder ? holder->sameZone(ref) : !std::filesystem::exists(plain, error) && !error)
        return plain;
    return folder / (title + suffix);
}

namespace {

// The zone's names hashed, so that no name a store hands out becomes part of a path.
std::string unsavedSendsName(const CloudProjectRef& ref) {
    const std::string key = ref.ownerName + '\n' + ref.zoneName;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    return lowerHex(PortableSHA256::compute(bytes));
}

void syncFolder(const std::filesystem::path& folder) {
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

std::filesystem::path CloudProjectStore::unsavedSendsFile(const CloudProjectRef& ref) const {
    return dataHome_ / "Pelto" / "Unsaved sends" / unsavedSendsName(ref);
}

std::filesystem::path CloudProjectStore::movedFile(const CloudProjectRef& ref) const {
    return dataHome_ / "Pelto" / "Client moves" / unsavedSendsName(ref);
}

void CloudProjectStore::rememberMove(const CloudProjectRef& ref, const std::string& move) const {
    const std::filesystem::path file = movedFile(ref);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(move.data()), move.size());
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::replace(file, bytes, {}))
        throw std::filesystem::filesystem_error("The client move could not be kept", file,
                                                std::error_code(failure->error, std::generic_category()));
}

std::string CloudProjectStore::rememberedMove(const CloudProjectRef& ref) const {
    std::ifstream in(movedFile(ref), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CloudProjectStore::forgetMove(const CloudProjectRef& ref) const {
    std::error_code error;
    std::filesystem::remove(movedFile(ref), error);
}

void CloudProjectStore::markUnsavedSends(const CloudProjectRef& ref) const {
    const std::filesystem::path file = unsavedSendsFile(ref);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    // Emptied: a bound an earlier save left no longer holds.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::filesystem::filesystem_error("The sending mark could not be made", file,
                                                std::error_code(errno, std::generic_category()));
    // The mark must outlive a power cut that the batch it guards survives in the store.
    ::fsync(fd);
    ::close(fd);
    syncFolder(file.parent_path());
}

void CloudProjectStore::boundUnsavedSends(const CloudProjectRef& ref, const std::string& bound) const {
    const std::filesystem::path file = unsavedSendsFile(ref);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(bound.data()), bound.size());
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::replace(file, bytes, {}))
        throw std::filesystem::filesystem_error("The sending mark could not be bounded", file,
                                                std::error_code(failure->error, std::generic_category()));
}

std::string CloudProjectStore::unsavedSendsBound(const CloudProjectRef& ref) const {
    std::ifstream in(unsavedSendsFile(ref), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool CloudProjectStore::hasUnsavedSends(const CloudProjectRef& ref) const {
    std::error_code error;
    return std::filesystem::exists(unsavedSendsFile(ref), error);
}

void CloudProjectStore::clearUnsavedSends(const CloudProjectRef& ref) const {
    std::error_code error;
    std::filesystem::remove(unsavedSendsFile(ref), error);
}

FileIdentity::Match FileIdentity::match(const std::string& carried) const {
    if (!carried.empty() &&
        (carried == saved || std::find(pending.begin(), pending.end(), carried) != pending.end()))
        return Match::same;
    if (!saved.empty())
        return Match::other;
    // Where none was known, the file as it was carries none; one carrying another identity than a
    // save under way gave it is not the file being saved.
    return carried.empty() || pending.empty() ? Match::unknown : Match::other;
}

bool FileIdentity::settle(const std::string& identity, bool written) {
    const auto found = std::find(pending.begin(), pending.end(), identity);
    if (identity.empty() || found == pending.end())
        return false;
    if (!written) {
        pending.erase(found);
        return true;
    }
    // What began before it landed earlier or failed: the file carries this one now.
    saved = identity;
    pending.erase(pending.begin(), std::next(found));
    return true;
}

namespace CloudProjectFile {

namespace {

nlohmann::json entryJson(const CloudProjectRef& ref, const std::string& identity) {
    nlohmann::json entry{{"zoneName", ref.zoneName}, {"ownerName", ref.ownerName}, {"title", ref.title}};
    if (!identity.empty())
        entry["fileIdentity"] = identity;
    return entry;
}

/// The identity the entry `name` carries; empty when it carries none or cannot be read.
std::string entryIdentity(const char* name, std::span<const std::uint8_t> container) {
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = DocumentFile::entry(name, container);
    } catch (const std::exception&) {
        return {};
    }
    if (!bytes)
        return {};
    auto j = parseJsonBounded(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                 .value_or(Json());
    if (!j.is_object() || !j.contains("fileIdentity") || !j["fileIdentity"].is_string())
        return {};
    return j["fileIdentity"].get<std::string>();
}

} // namespace

std::vector<std::pair<std::string, std::string>> extras(const CloudProjectStore& store,
                                                        const std::optional<std::filesystem::path>& file) {
    if (!file)
        return {};
    auto ref = store.ref(*file);
    if (!ref || !ref->isOwner)
        return {};
    return {{entryName, ownEntry(*ref, store.identity(*file))}};
}

std::string ownEntry(const CloudProjectRef& ref, const std::string& identity) {
    return entryJson(ref, identity).dump();
}

std::string joinedEntry(const CloudProjectRef& ref, const std::string& identity) {
    return entryJson(ref, identity).dump();
}

std::string newIdentity() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

std::string identity(std::span<const std::uint8_t> container) {
    std::string found = entryIdentity(entryName, container);
    return found.empty() ? entryIdentity(joinedEntryName, container) : found;
}

namespace {

/// The entry `name` as (zone name, owner name, title), or nothing when it is missing or malformed.
std::optional<CloudProjectRef> entryRef(const char* name, std::span<const std::uint8_t> container) {
    auto bytes = DocumentFile::entry(name, container);
    if (!bytes)
        return std::nullopt;
    auto j = parseJsonBounded(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                 .value_or(Json());
    if (!j.is_object())
        return std::nullopt;
    for (const char* key : {"zoneName", "ownerName", "title"})
        if (!j.contains(key) || !j[key].is_string())
            return std::nullopt;
    return CloudProjectRef{j["zoneName"].get<std::string>(), j["ownerName"].get<std::string>(), false,
                           j["title"].get<std::string>()};
}

} // namespace

std::optional<CloudProjectRef> ref(std::span<const std::uint8_t> container) {
    std::optional<CloudProjectRef> found = entryRef(entryName, container);
    if (!found || found->zoneName.rfind("project-", 0) != 0 ||
        found->ownerName != cloud::kCurrentUserDefaultName)
        return std::nullopt;
    found->isOwner = true;
    return found;
}

std::optional<CloudProjectRef> joinedRef(std::span<const std::uint8_t> container) {
    std::optional<CloudProjectRef> found = entryRef(joinedEntryName, container);
    // The owner's own placeholder name would make it read as a project of this user.
    if (!found || found->zoneName.empty() || found->ownerName.empty() ||
        found->ownerName == cloud::kCurrentUserDefaultName)
        return std::nullopt;
    return found;
}

std::vector<std::uint8_t> setting(const std::optional<CloudProjectRef>& ref,
                                  std::span<const std::uint8_t> container, const std::string& identity) {
    if (!ref)
        return DocumentFile::settingEntry(entryName, std::nullopt, container);
    // A rewritten entry keeps the file's identity: the file is still the one this computer knows.
    const std::string text =
        ownEntry(*ref, identity.empty() ? entryIdentity(entryName, container) : identity);
    std::vector<std::uint8_t> data(text.begin(), text.end());
    return DocumentFile::settingEntry(entryName, std::span<const std::uint8_t>(data), container);
}

} // namespace CloudProjectFile

} // namespace pelto
