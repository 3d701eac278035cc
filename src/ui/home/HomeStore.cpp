#include "ui/home/HomeStore.h"

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/controls/Cards.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace fs = std::filesystem;

namespace pelto {
namespace {

constexpr const char* recentsKey = "PeltoHomeRecents";
constexpr const char* foldersKey = "PeltoHomeFolders";
constexpr const char* starredFilesKey = "PeltoStarredFiles";
constexpr const char* starredFoldersKey = "PeltoStarredFolders";
constexpr const char* trashKey = "PeltoHomeTrash";
constexpr const char* viewModeKey = "PeltoHomeViewMode";

std::string urlString(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

/// The design files the desktop's shared list of recently used files names, newest first.
std::vector<std::string> desktopRecents() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile file(data + QStringLiteral("/recently-used.xbel"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<std::pair<QString, std::string>> found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("bookmark")) {
            continue;
        }
        const QUrl url(xml.attributes().value(QLatin1String("href")).toString());
        if (!url.isLocalFile()) {
            continue;
        }
        const std::string path = url.toLocalFile().toStdString();
        if (HomeFiles::hasDocumentExtension(path)) {
            found.emplace_back(xml.attributes().value(QLatin1String("visited")).toString(), path);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (auto& entry : found) {
        paths.push_back(std::move(entry.second));
    }
    return paths;
}

} // namespace

HomeStore::HomeStore(SettingsStore& settings, std::optional<std::string> drafts,
                     std::shared_ptr<EditorClock> clock, Executor background, QObject* parent)
    : QObject(parent), settings_(settings), clock_(clock ? std::move(clock) : EditorClock::system()),
      background_(std::move(background)) {
    if (!background_) {
        background_ = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
    }
    drafts_ = drafts ? *drafts : FileStorage::draftsFolder(settings_).string();
    loadPersisted();
    if (auto mode = settings_.string(viewModeKey)) {
        if (auto parsed = homeViewModeFromString(*mode)) {
            setViewMode(*parsed);
        }
    }
    // Files change while the program is in the background: Home lists its place afresh on return.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                reload();
            }
        });
    }
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(starredFilesKey) || key == QLatin1String(starredFoldersKey)) {
            refreshStarredFromSettings();
        }
        // A cloud folder chosen (at the first start, say) tags what lies in it from now on.
        if (key == QLatin1String(FileStorage::cloudFolderKey.data(),
                                 qsizetype(FileStorage::cloudFolderKey.size()))) {
            readPlaces();
            reload();
        }
    });
    reload();
}

HomeStore::~HomeStore() = default;

std::string HomeStore::pathFrom(const std::string& stored) {
    if (stored.rfind("file:", 0) == 0) {
        const QUrl url(QString::fromStdString(stored));
        if (url.isValid() && url.isLocalFile()) {
            return HomeFiles::standardized(url.toLocalFile().toStdString());
        }
    }
    return HomeFiles::standardized(stored);
}

std::vector<std::string> HomeStore::readPathList(const std::string& key) const {
    std::vector<std::string> paths;
    if (auto array = settings_.array(key)) {
        for (const SettingValue& v : *array) {
            if (const auto* text = v.as<std::string>()) {
                paths.push_back(pathFrom(*text));
            }
        }
    }
    return paths;
}

void HomeStore::writePathList(const std::string& key, const std::vector<std::string>& paths) {
    SettingArray array;
    for (const std::string& p : paths) {
        array.emplace_back(urlString(p));
    }
    settings_.set(key, array);
}

void HomeStore::loadPersisted() {
    // Read again with the lists: a switch of the storage place or a move changes what is in the cloud.
    readPlaces();
    if (auto array = settings_.array(recentsKey)) {
        std::vector<Recent> read;
        for (const SettingValue& v : *array) {
            const auto* entry = v.as<SettingDictionary>();
            if (!entry) {
                continue;
            }
            const auto url = entry->find("url");
            const auto date = entry->find("date");
            if (url == entry->end() || date == entry->end()) {
                continue;
            }
            const auto* text = url->second.as<std::string>();
            std::optional<double> seconds;
            if (const auto* d = date->second.as<double>()) {
                seconds = *d;
            } else if (const auto* i = date->second.as<std::int64_t>()) {
                seconds = static_cast<double>(*i);
            }
            if (text && seconds) {
                read.push_back({pathFrom(*text), *seconds});
            }
        }
        recents_ = std::move(read);
    } else {
        recents_.clear();
        const double now = HomeDates::now();
        double offset = 0;
        for (const std::string& path : desktopRecents()) {
            recents_.push_back({HomeFiles::standardized(path), now - offset});
            offset += 1;
        }
    }
    folders_ = readPathList(foldersKey);
    // The Drafts folder is never an added folder, or All folders lists it twice. A storage switch
    // back to a folder it had added for the files left behind makes it the Drafts again.
    if (std::erase(folders_, HomeFiles::standardized(drafts_)) > 0) {
        saveFolders();
    }
    starredFiles_ = readPathList(starredFilesKey);
    starredFolders_ = readPathList(starredFoldersKey);
    if (auto data = settings_.data(trashKey)) {
        if (auto records = decodeTrashRecords(data->bytes)) {
            trash_ = std::move(*records);
        }
    }
}

void HomeStore::saveRecents() {
    SettingArray array;
    for (std::size_t i = 0; i < std::min(recents_.size(), storedRecents); ++i) {
        array.emplace_back(
            SettingDictionary{{"url", urlString(recents_[i].path)}, {"date", recents_[i].date}});
    }
    settings_.set(recentsKey, array);
}

void HomeStore::saveFolders() {
    writePathList(foldersKey, folders_);
}

void HomeStore::saveStarred() {
    isSaving_ = true;
    writePathList(starredFilesKey, starredFiles_);
    writePathList(starredFoldersKey, starredFolders_);
    isSaving_ = false;
}

void HomeStore::saveTrash() {
    settings_.set(trashKey, SettingData{encodeTrashRecords(trash_)});
}

void HomeStore::refreshStarredFromSettings() {
    if (isSaving_) {
        return;
    }
    auto files = readPathList(starredFilesKey);
    auto folders = readPathList(starredFoldersKey);
    bool differs = false;
    if (files != starredFiles_) {
        starredFiles_ = std::move(files);
        differs = true;
    }
    if (folders != starredFolders_) {
        starredFolders_ = std::move(folders);
        differs = true;
    }
    if (differs) {
        emitChanged();
    }
}

void HomeStore::setViewMode(HomeViewMode mode) {
    viewMode_ = mode;
    settings_.set(viewModeKey, std::string(toString(mode)));
    emitChanged();
}

void HomeStore::setRecentsSort(HomeSort sort) {
    recentsSort_ = sort;
    applyPresentation();
}

void HomeStore::setFolderSort(HomeSort sort) {
    folderSort_ = sort;
    applyPresentation();
}

void HomeStore::setFilter(HomeFilter filter) {
    filter_ = filter;
    applyPresentation();
}

void HomeStore::setRecentsTab(HomeRecentsTab tab) {
    if (tab == recentsTab_) {
        return;
    }
    recentsTab_ = tab;
    reload();
}

void HomeStore::setSearchText(const std::string& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    scheduleSearch();
    emitChanged();
}

void HomeStore::setSelection(std::set<std::string> selection) {
    selection_ = std::move(selection);
    emitChanged();
}

void HomeStore::setNotice(const HomeNotice& notice) {
    notice_ = std::make_unique<HomeNotice>(notice);
    emitChanged();
}

void HomeStore::clearNotice() {
    notice_.reset();
    emitChanged();
}

void HomeStore::noteOpened(const std::string& path) {
    noteOpened(path, HomeDates::now());
}

void HomeStore::noteOpened(const std::string& path, double date) {
    const std::string p = HomeFiles::standardized(path);
    std::erase_if(recents_, [&](const Recent& r) { return r.path == p; });
    recents_.insert(recents_.begin(), {p, date});
    saveRecents();
    if (effectiveLocation().is(HomeLocation::Kind::recents)) {
        scheduleReload();
    }
}

void HomeStore::removeFromRecents(const std::vector<HomeItem>& items) {
    std::set<std::string> paths;
    for (const HomeItem& item : items) {
        paths.insert(item.path);
    }
    std::erase_if(recents_, [&](const Recent& r) { return paths.count(r.path) > 0; });
    saveRecents();
    reload();
}

void HomeStore::setStarred(const std::string& path, bool folder, bool starred) {
    const std::string p = HomeFiles::standardized(path);
    auto& list = folder ? starredFolders_ : starredFiles_;
    std::erase(list, p);
    if (starred) {
        list.push_back(p);
    }
    saveStarred();
    if (effectiveLocation().is(HomeLocation::Kind::recents) && recentsTab_ == HomeRecentsTab::starred) {
        reload();
    } else {
        emitChanged();
    }
}

std::string HomeStore::addFolder(const std::string& path) {
    const std::string p = HomeFiles::standardized(path);
    if (std::find(folders_.begin(), folders_.end(), p) == folders_.end() &&
        p != HomeFiles::standardized(drafts_)) {
        folders_.push_back(p);
        saveFolders();
        emitChanged();
    }
    return p;
}

bool HomeStore::isAddedFolder(const std::string& path) const {
    return std::find(folders_.begin(), folders_.end(), HomeFiles::standardized(path)) != folders_.end();
}

std::string HomeStore::folderName(const std::string& path) const {
    const std::string p = HomeFiles::standardized(path);
    if (auto cloud = FileStorage::knownICloudFolder(settings_);
        cloud && HomeFiles::standardized(*cloud) == p) {
        return "Pelto (cloud)";
    }
    if (HomeFiles::standardized(FileStorage::localFolder()) == p) {
        return "Pelto (this computer)";
    }
    return fs::path(p).filename().string();
}

std::optional<HomeStore::Root> HomeStore::root(const std::string& path) const {
    const std::string p = HomeFiles::standardized(path);
    std::optional<Root> best;
    auto consider = [&](const std::string& candidate, bool isDrafts) {
        if ((p == candidate || HomeFiles::isInside(p, candidate)) &&
            (!best || candidate.size() > best->path.size())) {
            best = Root{candidate, isDrafts};
        }
    };
    consider(HomeFiles::standardized(drafts_), true);
    for (const std::string& f : folders_) {
        consider(f, false);
    }
    return best;
}

std::string HomeStore::title() const {
    const HomeLocation loc = effectiveLocation();
    switch (loc.kind) {
    case HomeLocation::Kind::folder:
        return HomeFiles::standardized(loc.payload) == HomeFiles::standardized(drafts_)
                   ? "Drafts"
                   : folderName(loc.payload);
    case HomeLocation::Kind::search:
        return "Search results";
    case HomeLocation::Kind::recents:
        return "Recents";
    case HomeLocation::Kind::drafts:
        return "Drafts";
    case HomeLocation::Kind::allFolders:
        return "All folders";
    case HomeLocation::Kind::trash:
        return "Trash";
    }
    return {};
}

std::vector<HomeStore::Crumb> HomeStore::breadcrumbs() const {
    const HomeLocation loc = effectiveLocation();
    if (!loc.is(HomeLocation::Kind::folder)) {
        return {{title(), loc}};
    }
    const std::string u = HomeFiles::standardized(loc.payload);
    const std::optional<Root> r = root(u);
    if (!r) {
        const fs::path parent = fs::path(u).parent_path();
        return {{parent.filename().string(), HomeLocation::folder(parent.string())}};
    }
    std::vector<Crumb> crumbs;
    if (r->isDrafts) {
        crumbs.push_back({"Drafts", HomeLocation::drafts()});
    } else {
        crumbs.push_back({"All folders", HomeLocation::allFolders()});
        crumbs.push_back({folderName(r->path), HomeLocation::folder(r->path)});
    }
    std::vector<std::string> parts;
    const std::string rest = u.substr(std::min(u.size(), r->path.size()));
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t slash = rest.find('/', start);
        const std::string part =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    if (!parts.empty()) {
        parts.pop_back();
    }
    fs::path so = r->path;
    for (const std::string& part : parts) {
        so /= part;
        crumbs.push_back({part, HomeLocation::folder(so.string())});
    }
    if (!r->isDrafts && u == r->path) {
        crumbs.pop_back();
    }
    return crumbs;
}

void HomeStore::navigate(const HomeLocation& location) {
    if (!searchText_.empty()) {
        setSearchText({});
    }
    if (location == location_) {
        reload();
        return;
    }
    backStack_.push_back(location_);
    forwardStack_.clear();
    setLocation(location);
}

void HomeStore::setLocation(const HomeLocation& location) {
    location_ = location;
    selection_.clear();
    items_.clear();
    rawItems_.clear();
    reload();
}

void HomeStore::goBack() {
    if (backStack_.empty()) {
        return;
    }
    HomeLocation to = backStack_.back();
    backStack_.pop_back();
    forwardStack_.push_back(location_);
    setLocation(to);
}

void HomeStore::goForward() {
    if (forwardStack_.empty()) {
        return;
    }
    HomeLocation to = forwardStack_.back();
    forwardStack_.pop_back();
    backStack_.push_back(location_);
    setLocation(to);
}

void HomeStore::readPlaces() {
    places_ = {};
    if (FileStorage::iCloudDriveSignedIn(settings_)) {
        if (auto cloud = settings_.string(std::string(FileStorage::cloudFolderKey))) {
            places_.cloudFolder = fs::path(pathFrom(*cloud));
        }
    }
}

void HomeStore::relocateDrafts(const std::string& path) {
    drafts_ = path;
    loadPersisted();
    std::error_code error;
    if (location_.is(HomeLocation::Kind::folder) && !fs::exists(location_.payload, error)) {
        navigate(HomeLocation::drafts());
    } else {
        reload();
    }
}

void HomeStore::pathsChanged(const std::vector<std::string>& select, const std::optional<std::string>& show) {
    loadPersisted();
    std::error_code error;
    if (!show) {
        if (location_.is(HomeLocation::Kind::folder) && !fs::exists(location_.payload, error)) {
            navigate(HomeLocation::drafts());
        } else {
            reload();
        }
    } else {
        const std::string s = HomeFiles::standardized(*show);
        const HomeLocation target =
            s == HomeFiles::standardized(drafts_) ? HomeLocation::drafts() : HomeLocation::folder(s);
        if (target == location_) {
            reload();
        } else {
            navigate(target);
        }
    }
    if (!select.empty()) {
        std::set<std::string> paths;
        for (const std::string& p : select) {
            paths.insert(HomeFiles::standardized(p));
        }
        setSelection(std::move(paths));
    }
}

void HomeStore::alert(const std::string& message, const std::string& detail) const {
    if (hooks.alert) {
        hooks.alert(message, detail);
    }
}

} // namespace pelto
