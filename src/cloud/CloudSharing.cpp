#include "cloud/CloudSharing.h"

#include "base/Utf8Text.h"
#include "cloud/SharingSecrets.h"
#include "cloud/store/DeferredBackend.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "services/SettingsStore.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace pelto {

namespace {

std::string randomAccount() {
    return "_" + cloud::randomHex(16);
}

} // namespace

const char* CloudSharingError::description(Case c) {
    switch (c) {
    case Case::notSetUp:
        return "Sharing is not set up for this copy of Pelto. Choose your sharing account in Preferences › "
               "Sharing "
               "Account….";
    case Case::missingSnapshot:
        return "The shared project has no document yet.";
    case Case::unreadableSnapshot:
        return "The shared project's document could not be read from this computer's disk.";
    case Case::notAShareLink:
        return "This isn't a link to a shared Pelto file.";
    case Case::noAccount:
        return "Your sharing service has no account with this address.";
    case Case::ownAddress:
        return "This is the address of your own sharing account. You already have this file.";
    case Case::updateArchiveMissing:
        return "The update archive is missing.";
    }
    return "";
}

CloudSharingError::CloudSharingError(Case c) : Error(description(c)), case_(c) {}

CloudSharingError::CloudSharingError(Case c, const std::string& message) : Error(message), case_(c) {}

CloudSharing::CloudSharing(std::shared_ptr<cloud::Backend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    // A store opened late: what was asked of it while it could not be reached (the account, the
    // inbox, the profile) is asked again; so is the account of a store that refused the program.
    if (auto* later = dynamic_cast<cloud::DeferredBackend*>(backend_.get()))
        later->setOnAnswered([this] {
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT accountChanged(); }, Qt::QueuedConnection);
        });
}

CloudSharing::~CloudSharing() {
    if (auto* later = dynamic_cast<cloud::DeferredBackend*>(backend_.get()))
        later->setOnAnswered(nullptr);
}

namespace {

/// The store the user chose: the environment first, then the setting; empty for the default.
std::string storeChoice(const SettingsStore& settings) {
    if (const char* env = std::getenv("PELTO_CLOUD"); env && *env)
        return env;
    if (auto setting = settings.string("PeltoCloud"))
        return *setting;
    return {};
}

constexpr std::string_view postgresPrefix = "postgresql:";

} // namespace

std::optional<std::string> CloudSharing::postgresConninfo(const SettingsStore& settings) {
    const std::string choice = storeChoice(settings);
    if (choice.rfind(postgresPrefix, 0) != 0)
        return std::nullopt;
    return choice.substr(postgresPrefix.size());
}

std::string CloudSharing::secretAccount(const std::string& server, const std::string& login) {
    return login + "@" + server;
}

std::string CloudSharing::signedIn(const std::string& conninfo, SecretKeeper& secrets) {
    const std::optional<cloud::PostgresBackend::SignIn> signIn = cloud::PostgresBackend::signIn(conninfo);
    if (!signIn || signIn->hasPassword)
        return conninfo;
    if (const std::optional<std::string> password =
            secrets.read(secretAccount(signIn->server, signIn->login)))
        return cloud::PostgresBackend::withPassword(conninfo, *password);
    return conninfo;
}

namespace {

/// How to open the store the settings choose.
struct StorePlan {
    std::function<std::shared_ptr<cloud::Backend>()> open;
    std::string shareHost;
};

/// None when sharing is off or the choice names no store.
std::optional<StorePlan> storePlan(SettingsStore& settings, const std::filesystem::path& dataHome,
                                   SecretKeeper* secrets) {
    const std::string choice = storeChoice(settings);
    cloud::StoreOptions options;
    options.assetCache = dataHome / "pelto" / "cloud" / "assets";
    if (auto host = settings.string("PeltoShareHost"); host && !host->empty())
        options.shareHost = *host;
    if (choice == "off")
        return std::nullopt;
    if (const std::optional<std::string> conninfo = CloudSharing::postgresConninfo(settings)) {
        std::unique_ptr<SecretKeeper> own;
        if (!secrets) {
            own = SharingSecrets::keeper(dataHome);
            secrets = own.get();
        }
        return StorePlan{[signedIn = CloudSharing::signedIn(*conninfo, *secrets), options] {
                             return std::make_shared<cloud::PostgresBackend>(signedIn, options);
                         },
                         options.shareHost};
    }
    if (!choice.empty() && choice != "sqlite")
        return std::nullopt;
    auto account = settings.string("PeltoCloudAccount");
    if (!account || account->size() != 33 || account->front() != '_') {
        account = randomAccount();
        settings.set("PeltoCloudAccount", *account);
        settings.sync();
    }
    return StorePlan{[file = dataHome / "pelto" / "cloud" / "cloud.db", account = *account, options] {
                         return std::make_shared<cloud::SqliteBackend>(file, account, options);
                     },
                     options.shareHost};
}

} // namespace

std::shared_ptr<cloud::Backend> CloudSharing::openBackend(SettingsStore& settings,
                                                          const std::filesystem::path& dataHome,
                                                          SecretKeeper* secrets, std::string* whyNot) {
    const auto failed = [whyNot](std::string reason) -> std::shared_ptr<cloud::Backend> {
        if (whyNot) {
            while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
                reason.pop_back();
            *whyNot = "the store chosen in Preferences \u203a Sharing Account\u2026 could not be opened: " + reason;
        }
        return nullptr;
    };
    try {
        const std::optional<StorePlan> plan = storePlan(settings, dataHome, secrets);
        if (!plan) {
            if (whyNot)
                *whyNot = noStoreChosen;
            return nullptr;
        }
        return plan->open();
    } catch (const Error& e) {
        return failed(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        return failed(e.what());
    }
}

std::shared_ptr<cloud::Backend> CloudSharing::openBackendWhenReachable(SettingsStore& settings,
                                                                       const std::filesystem::path& dataHome,
                                                                       SecretKeeper* secrets) {
    std::optional<StorePlan> plan;
    try {
        plan = storePlan(settings, dataHome, secrets);
    } catch (const Error&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    if (!plan)
        return nullptr;
    // Not opened here: the program chooses its store as it starts, and opening may wait many seconds
    // for another program's write lock or a server that does not answer. The first call opens it.
    return std::make_shared<cloud::DeferredBackend>(plan->open, plan->shareHost);
}

void CloudSharing::setExecutor(std::function<void(std::function<void()>)> executor) {
    executor_ = executor;
    // The thread this lives on runs the windows: it never waits for the store to open.
    if (auto later = std::dynamic_pointer_cast<cloud::DeferredBackend>(backend_))
        later->openOn(std::move(executor), [home = thread()] { return QThread::currentThread() == home; });
}

void CloudSharing::storeSettingsChanged(SettingsStore& settings, const std::filesystem::path& dataHome,
                                        SecretKeeper* secrets) {
    auto* later = dynamic_cast<cloud::DeferredBackend*>(backend_.get());
    if (!later || later->isOpen())
        return;
    std::optional<StorePlan> plan;
    try {
        plan = storePlan(settings, dataHome, secrets);
    } catch (const std::exception&) {
        return;
    }
    // Sharing turned off, or no store named: the store chosen at the start stays, refused or not.
    if (plan)
        later->settingsChanged(plan->open);
}

bool CloudSharing::isRefused() const {
    const auto* later = dynamic_cast<const cloud::DeferredBackend*>(backend_.get());
    return later != nullptr && later->isRefused();
}

bool CloudSharing::isOpen() const {
    if (!backend_)
        return false;
    const auto* later = dynamic_cast<const cloud::DeferredBackend*>(backend_.get());
    return later == nullptr || later->isOpen();
}

cloud::Backend& CloudSharing::backend() const {
    requireAvailable();
    return *backend_;
}

void CloudSharing::requireAvailable() const {
    if (!backend_)
        throw CloudSharingError(CloudSharingError::Case::notSetUp);
}

cloud::Share CloudSharing::createProject(const CloudProjectRef& ref,
                                         const std::vector<std::uint8_t>& snapshot) {
    requireAvailable();
    const auto zone = zoneID(ref);
    bool existed = true;
    try {
        backend_->fetchZone(cloud::Scope::privateDatabase, zone);
    } catch (const cloud::CloudError& e) {
        if (e.code() != cloud::CloudErrorCode::zoneNotFound)
            throw;
        existed = false;
    }
    backend_->saveZone(zone);
    // A failure after the zone exists removes it again, so a retry does not leave an empty zone behind.
    struct ZoneGuard {
        cloud::Backend& store;
        cloud::ZoneID zone;
        bool keep = false;
        ~ZoneGuard() {
            if (keep)
                return;
            try {
                store.deleteZone(zone);
            } catch (...) {
            }
        }
    } guard{*backend_, zone, existed};

    // The snapshot goes up as a file, removed again however the save ends.
    struct TempFile {
        std::filesystem::path path;
        ~TempFile() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } temp{std::filesystem::temp_directory_path() / (cloud::randomHex(16) + ".pelt")};
    {
        std::ofstream out(temp.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(snapshot.data()),
                  static_cast<std::streamsize>(snapshot.size()));
        if (!out)
            throw Error("The document could not be written for sharing.");
    }
    cloud::Record record;
    record.recordType = "Snapshot";
    record.id = {"snapshot", zone};
    record.fields["document"] = cloud::Asset{temp.path};
    record.fields["title"] = ref.title;
    auto result = backend_->modifyRecords(cloud::Scope::privateDatabase, {record}, {},
                                          cloud::SavePolicy::allKeys, true);
    for (const auto& r : result.saved)
        if (!r.ok())
            throw cloud::CloudError(*r.error, r.errorMessage);
    cloud::Share share;
    share.zone = zone;
    share.title = ref.title;
    share.shareType = "pelto.document";
    auto saved = backend_->saveShare(share);
    guard.keep = true;
    return saved;
}

std::optional<cloud::Share> CloudSharing::share(const CloudProjectRef& ref) {
    requireAvailable();
    return backend_->fetchShare(database(ref), zoneID(ref));
}

std::optional<CloudShareStanding> CloudSharing::me(const CloudProjectRef& ref) {
    if (!backend_)
        return std::nullopt;
    std::optional<cloud::Share> s;
    try {
        s = share(ref);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!s)
        return std::nullopt;
    CloudShareStanding standing;
    const auto& current = s->currentUserParticipant;
    if (current && current->identity.nameComponents) {
        const std::string name = personName(current->identity.nameComponents->givenName,
                                            current->identity.nameComponents->familyName);
        auto first = name.find_first_not_of(" \t");
        auto last = name.find_last_not_of(" \t");
        if (first != std::string::npos)
            standing.name = name.substr(first, last - first + 1);
    }
    standing.canWrite = ref.isOwner ||
                        (current && current->permission == cloud::SharePermission::readWrite) ||
                        s->publicPermission == cloud::SharePermission::readWrite;
    standing.hasViewers = s->publicPermission == cloud::SharePermission::readOnly;
    for (const auto& p : s->participants) {
        if (p.role != cloud::ParticipantRole::owner && p.permission == cloud::SharePermission::readOnly)
            standing.hasViewers = true;
        if ((p.role == cloud::ParticipantRole::owner || p.permission == cloud::SharePermission::readWrite) &&
            p.identity.userRecordName)
            standing.writers.insert(*p.identity.userRecordName);
    }
    standing.anyoneCanEdit = s->publicPermission == cloud::SharePermission::readWrite;
    return standing;
}

std::vector<std::uint8_t> CloudSharing::snapshot(const CloudProjectRef& ref) {
    requireAvailable();
    auto results = backend_->fetchRecords(database(ref), {{"snapshot", zoneID(ref)}}, std::nullopt);
    const auto& r = results.at(0);
    if (!r.ok())
        throw cloud::CloudError(*r.error, r.errorMessage);
    const auto* asset = r.record->get<cloud::Asset>("document");
    if (!asset)
        throw CloudSharingError(CloudSharingError::Case::missingSnapshot);
    // The store has the document; what failed is the copy it handed over on this computer's disk,
    // and the person needs to hear that, not that the project is empty.
    auto unreadable = [&](int error) {
        return CloudSharingError(
            CloudSharingError::Case::unreadableSnapshot,
            "The shared project's document could not be read from this computer's disk: " +
                asset->file.string() + " (" + std::strerror(error) + ").");
    };
    errno = 0;
    std::ifstream in(asset->file, std::ios::binary);
    if (!in)
        throw unreadable(errno ? errno : EIO);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw unreadable(errno ? errno : EIO);
    const std::string text = std::move(bytes).str();
    return {text.begin(), text.end()};
}

cloud::ShareMetadata CloudSharing::metadata(const std::string& url) {
    requireAvailable();
    try {
        return backend_->shareMetadata(url);
    } catch (const cloud::CloudError& e) {
        if (e.code() == cloud::CloudErrorCode::unknownItem)
            throw CloudSharingError(CloudSharingError::Case::notAShareLink);
        throw;
    }
}

std::pair<CloudProjectRef, std::vector<std::uint8_t>>
CloudSharing::accept(const cloud::ShareMetadata& metadata) {
    requireAvailable();
    const bool owner = metadata.participantRole == cloud::ParticipantRole::owner;
    if (!owner && metadata.participantStatus != cloud::AcceptanceStatus::accepted)
        backend_->acceptShare(metadata);
    CloudProjectRef ref;
    ref.zoneName = metadata.share.zone.zoneName;
    ref.isOwner = owner;
    ref.ownerName = owner ? std::string(cloud::kCurrentUserDefaultName) : metadata.share.zone.ownerName;
    ref.title = metadata.share.title.empty() ? "Shared file" : metadata.share.title;
    return {ref, snapshot(ref)};
}

CloudProjectFile::Availability CloudSharing::availability(const CloudProjectRef& ref) {
    if (!backend_)
        return CloudProjectFile::Availability::unknown;
    // Not known while the store is being opened: the file's edits queue meanwhile, as a known file's
    // do, and it is asked again once the store answers.
    const cloud::DeferredBackend::Patience none(std::chrono::steady_clock::duration::zero());
    try {
        backend_->fetchZone(database(ref), zoneID(ref));
        return CloudProjectFile::Availability::available;
    } catch (const cloud::CloudError& e) {
        switch (e.code()) {
        case cloud::CloudErrorCode::zoneNotFound:
        case cloud::CloudErrorCode::unknownItem:
        case cloud::CloudErrorCode::userDeletedZone:
            return CloudProjectFile::Availability::missing;
        default:
            return CloudProjectFile::Availability::unknown;
        }
    } catch (const std::exception&) {
        return CloudProjectFile::Availability::unknown;
    }
}

} // namespace pelto
