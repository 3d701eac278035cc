#pragma once

// The user's sign-up for e-mail news: at most one address with the moment of consent, kept in the
// settings ("PeltoEmailSubscription") and, per sharing account, as one "Subscriber" record that only
// its creator can read. A local change stays pending until it reached the store, across restarts;
// with nothing pending the record is the truth. Failed store work is retried with a growing delay.
//
// All state lives on the main thread; the store operations run on a worker.

#include "cloud/Background.h"
#include "cloud/CloudSharing.h"

#include <QObject>

namespace pelto {

class EmailSubscription final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        std::string email;
        double since = 0; ///< seconds since 1970
        bool operator==(const Entry&) const = default;
    };
    /// A fetch that failed, or the record's entry (none: no sign-up).
    struct FetchAnswer {
        bool failed = false;
        std::optional<Entry> entry;
    };
    /// The store operations, replaceable by tests. `signedIn`, `userID`, `fetch`, `save` and `remove`
    /// run on the worker.
    struct Cloud {
        std::function<bool()> available;
        std::function<bool()> offered;
        std::function<bool()> signedIn;
        std::function<std::optional<std::string>()> userID;
        std::function<FetchAnswer(const std::string&)> fetch;
        std::function<bool(const std::string&, const Entry&)> save;
        std::function<bool(const std::string&)> remove;
    };

    static constexpr const char* consentVersion = "2026-11-29-en";
    static constexpr const char* developmentKey = "PeltoEmailSignupInDevelopment";
    static constexpr double firstRetry = 15;
    static constexpr double longestRetry = 300;

    /// The operations on a real store; `standardSettings` holds the development switch.
    static Cloud storeCloud(CloudSharing& sharing, SettingsStore& standardSettings);

    EmailSubscription(SettingsStore& settings, Cloud cloud, QObject* parent = nullptr);
    ~EmailSubscription() override;

    void start();
    void subscribe(const std::string& address);
    void unsubscribe();
    /// Runs reconcile rounds; `done` is called when the round it waited for has ended.
    void sync(std::function<void()> done = {});
    /// Asks for a round without waiting (the shell calls it when the application becomes active).
    void kick() { sync(); }

    [[nodiscard]] const std::optional<Entry>& entry() const { return entry_; }
    [[nodiscard]] bool isPending() const { return pending_; }
    [[nodiscard]] bool isAvailable() const { return available_; }
    [[nodiscard]] double retryDelay() const { return backoff_.delay(); }

    /// "Production" in release builds, else "Development".
    [[nodiscard]] static std::string environment();
    [[nodiscard]] static bool isOffered(CloudSharing& sharing, SettingsStore& standardSettings);
    [[nodiscard]] static bool schemaWanted(const std::vector<std::string>& arguments);
    [[nodiscard]] static std::string appVersion();
    [[nodiscard]] static bool same(const std::string& a, const std::string& b);
    static FetchAnswer fetch(CloudSharing& sharing, const std::string& user);
    static bool save(CloudSharing& sharing, const std::string& user, const Entry& entry);
    static bool remove(CloudSharing& sharing, const std::string& user);
    [[nodiscard]] static std::optional<Entry> entryFrom(const cloud::Record& record);
    static void fill(cloud::Record& record, const Entry& entry);

    // ---- Seams for tests
    void setExecutor(std::function<void(std::function<void()>)> executor) { executor_ = std::move(executor); }
    void setScheduler(std::function<void(double, std::function<void()>)> later) { later_ = std::move(later); }
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

Q_SIGNALS:
    void entryChanged();
    void pendingChanged();
    void availableChanged();

private:
    void set(std::optional<Entry> entry, bool pending);
    void store();
    void round(std::function<void()> finished);
    void afterPush(const std::string& user, const std::optional<Entry>& sent, bool ok,
                   std::function<void()> finished);
    std::optional<std::string> resolveUser(const std::optional<std::string>& answer);
    void retryLater();
    void retrySucceeded();
    void background(std::function<std::function<void()>()> work);

    SettingsStore& settings_;
    Cloud cloud_;
    std::optional<Entry> entry_;
    bool pending_ = false;
    bool available_ = false;
    std::optional<std::string> user_;
    bool started_ = false;
    bool inFlight_ = false;
    bool runAgain_ = false;
    std::vector<std::function<void()>> roundWaiters_;
    std::vector<std::function<void()>> chainWaiters_;
    RetryBackoff backoff_;
    std::function<void(std::function<void()>)> executor_;
    std::function<void(double, std::function<void()>)> later_;
    std::function<double()> clock_;
};

} // namespace pelto
