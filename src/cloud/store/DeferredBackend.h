#pragma once

// The program's store, chosen as it starts and opened later: opening may wait many seconds, while
// another program holds the embedded store's write lock or the server is down or silent. Every call
// opens it first; until that works, the call fails as an unreachable service does
// (`serviceUnavailable`), so callers keep what they would send and try again as after any lost answer,
// and the shared files stay connected meanwhile. A failed opening is tried again no sooner than its
// pause, which doubles from `firstPause` up to `longestPause`, or at the next call after `tryNow` (the
// store announced itself). One opening runs at a time: a call that comes meanwhile on a thread that may
// wait waits for it, never past the quit's deadline (`stopWaitingAt`), and gets its answer: the open
// store, its refusal, or unreachable when it failed (the next opening waits for its pause). An opening
// handed to the worker and not begun yet is taken over by such a call rather than waited for, so that
// callers filling the worker never wait for work queued behind them. A store that answers but refuses
// this program (`StoreRefused`: its sign-in refused, its server not trusted, its file damaged) is not
// tried again: every call fails with that refusal, its reason said, until `settingsChanged` hands over
// the opening of what the settings now choose. A caller that must not wait (the program's event
// thread) never opens the store nor waits for it: once `openOn` named a worker, its call hands the
// opening to that worker and fails as unreachable meanwhile.
//
// Thread-safe: calls come from the workers of the whole program.

#include "cloud/store/Backend.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelto::cloud {

class DeferredBackend final : public Backend, public std::enable_shared_from_this<DeferredBackend> {
public:
    static constexpr double firstPause = 1;
    static constexpr double longestPause = 16;

    /// A deadline of this thread's own for its calls while it lives (the quit's holds too): an opening
    /// under way on another thread is waited for until then, and one handed to the worker is left to
    /// it. A call that asks what can wait for the store to open (whether a file's project is there)
    /// is answered unreachable at once with none to wait.
    class Patience {
    public:
        explicit Patience(std::chrono::steady_clock::duration wait);
        ~Patience();
        Patience(const Patience&) = delete;
        Patience& operator=(const Patience&) = delete;

    private:
        std::optional<std::chrono::steady_clock::time_point> previous_;
    };

    /// `open` makes the store or throws (or gives none) when it cannot; it runs on a caller's thread, or
    /// on the worker `openOn` names.
    /// `shareHost` is the host of share links, known without the store.
    DeferredBackend(std::function<std::shared_ptr<Backend>()> open, std::string shareHost);
    ~DeferredBackend() override;

    /// Called once the store answered, on the thread that opened it or was refused by it: it opened, or
    /// it refused the program. Replaced or removed at any time (never called after a removal returns).
    void setOnAnswered(std::function<void()> onAnswered);
    /// Openings run on `worker` whenever the calling thread `mustNotWait`; the first begins there at once,
    /// so that the first callers find the store open. Must be kept alive by a `shared_ptr`.
    void openOn(std::function<void(std::function<void()>)> worker, std::function<bool()> mustNotWait);
    /// Lets the next call open the store without waiting for the pause (a refused store stays refused).
    void tryNow();
    /// The store's settings changed: a store not open yet is opened by `open` from now on, at the next
    /// call, refused or not before. An open store stays as it is.
    void settingsChanged(std::function<std::shared_ptr<Backend>()> open);
    [[nodiscard]] bool isOpen() const;
    /// Whether an opening is under way, on a caller's thread or the worker.
    [[nodiscard]] bool isOpening() const;
    /// Whether the store refused this program, and is not tried again until the settings change.
    [[nodiscard]] bool isRefused() const;

    AccountStatus accountStatus() override;
    std::string shareHost() override;
    std::string currentUserRecordName() override;
    void setDisplayName(const NameComponents& name) override;
    void saveZone(const ZoneID& zone) override;
    void fetchZone(Scope scope, const ZoneID& zone) override;
    void deleteZone(const ZoneID& zone) override;
    std::vector<RecordResult>
    fetchRecords(Scope scope, const std::vector<RecordID>& ids,
                 const std::optional<std::vector<std::string>>& desiredKeys) override;
    ModifyResult modifyRecords(Scope scope, const std::vector<Record>& saves,
                               const std::vector<RecordID>& deletes, SavePolicy policy, bool atomic) override;
    ZoneChanges fetchZoneChanges(Scope scope, const ZoneID& zone, const std::optional<ChangeToken>& token,
                                 int limit, const RecordTypes& types = std::nullopt) override;
    Share saveShare(const Share& share) override;
    std::optional<Share> fetchShare(Scope scope, const ZoneID& zone) override;
    ShareMetadata shareMetadata(const std::string& url) override;
    void acceptShare(const ShareMetadata& metadata) override;
    std::vector<std::optional<UserIdentity>> lookUp(const std::vector<LookupInfo>& infos) override;
    std::vector<std::string> invitingOwners() override;
    void stopWaitingAt(std::chrono::steady_clock::time_point deadline) override;

private:
    /// The open store; opens it when its pause is over, else throws `serviceUnavailable`.
    std::shared_ptr<Backend> store();
    /// Whether an opening may begin now: none under way, its pause over, the quit's deadline not passed.
    /// Throws the refusal. Under the lock.
    [[nodiscard]] bool mayOpen();
    /// Whether the quit's deadline has passed. Under the lock.
    [[nodiscard]] bool pastDeadline() const;
    /// Waits for the opening under way on another thread, no longer than the quit's deadline or the
    /// thread's `Patience`; its answer, or unreachable. Under the lock.
    std::shared_ptr<Backend> waitForOpening(std::unique_lock<std::mutex>& lock);
    /// Opens the store on this thread (the lock held as `mayOpen` left it, `opening_` set); tells the
    /// callers waiting for it.
    std::shared_ptr<Backend> openHere(std::unique_lock<std::mutex>& lock);
    /// Hands an opening to the worker (the lock held, `handedOver_` set).
    void openOnWorker(std::unique_lock<std::mutex>& lock);

    std::function<std::shared_ptr<Backend>()> open_;
    std::string shareHost_;
    mutable std::mutex mutex_;
    std::shared_ptr<Backend> store_;
    std::function<void()> onAnswered_;
    std::function<void(std::function<void()>)> worker_;
    std::function<bool()> mustNotWait_;
    /// An opening runs, on a caller's thread or the worker.
    bool opening_ = false;
    /// An opening was handed to the worker and has not begun: the first to come, the worker or a
    /// caller that may wait, runs it.
    bool handedOver_ = false;
    /// Told when an opening ends and when the quit's deadline is set.
    std::condition_variable answered_;
    /// Raised by each change of the settings: an opening begun before it decides nothing.
    int generation_ = 0;
    std::optional<StoreRefused> refused_;
    int failures_ = 0;
    std::chrono::steady_clock::time_point notBefore_{};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

} // namespace pelto::cloud
