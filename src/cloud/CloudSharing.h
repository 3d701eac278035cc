#pragma once

// The sharing account of this program and the operations on a shared project as a whole: making a
// project from a document, its share, the user's standing in it, its snapshot, share links and
// accepting them, and whether a shared file's zone still exists. One instance, owned by the
// application and handed to whoever shares; a test makes its own on a store of its own.
//
// The operations are synchronous and run on a worker (`run`), which answers on the main thread.

#include "cloud/Background.h"
#include "cloud/CloudProject.h"
#include "cloud/store/Backend.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pelto {

class SecretKeeper;
class SettingsStore;

class CloudSharingError : public Error {
public:
    enum class Case {
        notSetUp,
        missingSnapshot,
        unreadableSnapshot,
        notAShareLink,
        noAccount,
        ownAddress,
        updateArchiveMissing
    };
    explicit CloudSharingError(Case c);
    /// `c` with a sentence that says more than the case's own (which file, why).
    CloudSharingError(Case c, const std::string& message);
    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] static const char* description(Case c);

private:
    Case case_;
};

/// The user's standing in a share.
struct CloudShareStanding {
    std::optional<std::string> name;
    bool canWrite = false;
    bool hasViewers = false;
    std::set<std::string> writers;
    bool anyoneCanEdit = false;
};

class CloudSharing final : public QObject {
    Q_OBJECT
public:
    /// No store: sharing is not available.
    explicit CloudSharing(std::shared_ptr<cloud::Backend> backend, QObject* parent = nullptr);
    ~CloudSharing() override;

    /// Chooses the store: the environment's "PELTO_CLOUD", else the setting "PeltoCloud": "off" for
    /// none, "postgresql:<libpq connection options>", or (the default) the SQLite store in `dataHome`
    /// as this profile's account, made on first use and kept under "PeltoCloudAccount". A store that
    /// cannot be opened leaves sharing unavailable.
    /// The connection string of the PostgreSQL store the settings (or "PELTO_CLOUD") choose, if any.
    [[nodiscard]] static std::optional<std::string> postgresConninfo(const SettingsStore& settings);
    /// The password of a PostgreSQL store comes from the conninfo itself, else from `secrets` (the
    /// Secret Service or the secret file of `dataHome` when none is given), else libpq's password file.
    /// Where it gives none, `whyNot` (when given) says why, as a phrase: no store is chosen, or the
    /// chosen one could not be opened and the store's reason.
    [[nodiscard]] static std::shared_ptr<cloud::Backend> openBackend(SettingsStore& settings,
                                                                     const std::filesystem::path& dataHome,
                                                                     SecretKeeper* secrets = nullptr,
                                                                     std::string* whyNot = nullptr);
    /// `whyNot` of `openBackend` when sharing is turned off or no store is chosen.
    static constexpr const char* noStoreChosen = "no sharing account set up in Preferences \u203a Sharing Account\u2026";
    /// As `openBackend`, for the program's own sharing, without opening the store: it is opened by the
    /// first call, or at once on the worker `setExecutor` names (`cloud::DeferredBackend`). A chosen
    /// store that cannot be opened then (another program holds the embedded store's write lock, the
    /// server is down) is opened later, and answers as an unreachable service until then. One that refuses
    /// the program (its sign-in refused, its server not trusted, its file damaged) answers with that refusal
    /// and is not tried again until `storeSettingsChanged`. None only when sharing is off or the choice names
    /// no store.
    [[nodiscard]] static std::shared_ptr<cloud::Backend>
    openBackendWhenReachable(SettingsStore& settings, const std::filesystem::path& dataHome,
                             SecretKeeper* secrets = nullptr);
    /// The store settings changed (server, account, password, store kind): a store of the program's own
    /// sharing that has not opened, refused or not reached, is tried with what they choose now. An open
    /// store keeps its account until the next start.
    void storeSettingsChanged(SettingsStore& settings, const std::filesystem::path& dataHome,
                              SecretKeeper* secrets = nullptr);
    /// The secret's name of a sharing account: "login@server" ("@" alone for libpq's defaults).
    [[nodiscard]] static std::string secretAccount(const std::string& server, const std::string& login);
    /// `conninfo` with the password `secrets` keeps for the account it names, unless it names its own
    /// password or none is kept.
    [[nodiscard]] static std::string signedIn(const std::string& conninfo, SecretKeeper& secrets);

    [[nodiscard]] bool isAvailable() const { return backend_ != nullptr; }
    /// Whether the program's own store refused it (its sign-in, its server's certificate, its file)
    /// and waits for other settings: edits kept for it wait for the person, not for the store.
    [[nodiscard]] bool isRefused() const;
    /// Whether the store can answer now: opened as it was chosen, or opened since. Until the program's
    /// own store opens, every call fails as unreachable, and `accountChanged` tells once it answered.
    [[nodiscard]] bool isOpen() const;
    /// Throws `notSetUp` when sharing is not available.
    void requireAvailable() const;
    [[nodiscard]] cloud::Backend& backend() const;
    [[nodiscard]] std::shared_ptr<cloud::Backend> sharedBackend() const { return backend_; }
    [[nodiscard]] static cloud::Scope database(const CloudProjectRef& ref) {
        return ref.isOwner ? cloud::Scope::privateDatabase : cloud::Scope::sharedDatabase;
    }
    [[nodiscard]] static cloud::ZoneID zoneID(const CloudProjectRef& ref) {
        return {ref.zoneName, ref.ownerName};
    }

    cloud::Share createProject(const CloudProjectRef& ref, const std::vector<std::uint8_t>& snapshot);
    std::optional<cloud::Share> share(const CloudProjectRef& ref);
    std::optional<CloudShareStanding> me(const CloudProjectRef& ref);
    std::vector<std::uint8_t> snapshot(const CloudProjectRef& ref);
    cloud::ShareMetadata metadata(const std::string& url);
    std::pair<CloudProjectRef, std::vector<std::uint8_t>> accept(const cloud::ShareMetadata& metadata);
    CloudProjectFile::Availability availability(const CloudProjectRef& ref);

    /// Runs `work` on the sharing worker and hands its result, or its error, to `done` on the main
    /// thread. `done` is not called once this object is gone.
    template <class Work, class Done> void run(Work work, Done done) {
        auto answered = [work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
            try {
                auto result = std::make_shared<decltype(work())>(work());
                return [done, result]() mutable { done(std::move(*result), std::exception_ptr{}); };
            } catch (...) {
                return
                    [done, error = std::current_exception()]() mutable { done(decltype(work()){}, error); };
            }
        };
        runInBackground(this, executor_, std::move(answered));
    }

    /// Replaces how work reaches the worker (tests run it inline). A store of the program's own sharing
    /// that is not open yet is opened there from now on, whenever the call comes from this object's
    /// thread, and begins opening there at once.
    void setExecutor(std::function<void(std::function<void()>)> executor);

Q_SIGNALS:
    /// The signed-in sharing account may have changed: ask `CloudAccount::status` again.
    void accountChanged();

private:
    std::shared_ptr<cloud::Backend> backend_;
    std::function<void(std::function<void()>)> executor_;
};

} // namespace pelto
