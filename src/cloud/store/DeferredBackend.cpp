#include "cloud/store/DeferredBackend.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelto::cloud {

namespace {

[[noreturn]] void notReachable() {
    throw CloudError(CloudErrorCode::serviceUnavailable, "The sharing service can\u2019t be reached.");
}

/// The deadline of this thread's `Patience`, if one is in force.
thread_local std::optional<std::chrono::steady_clock::time_point> patienceEnds;

} // namespace

DeferredBackend::Patience::Patience(std::chrono::steady_clock::duration wait)
    : previous_(std::exchange(patienceEnds, std::chrono::steady_clock::now() + wait)) {}

DeferredBackend::Patience::~Patience() {
    patienceEnds = previous_;
}

DeferredBackend::DeferredBackend(std::function<std::shared_ptr<Backend>()> open, std::string shareHost)
    : open_(std::move(open)), shareHost_(std::move(shareHost)) {}

DeferredBackend::~DeferredBackend() = default;

void DeferredBackend::setOnAnswered(std::function<void()> onAnswered) {
    const std::lock_guard lock(mutex_);
    onAnswered_ = std::move(onAnswered);
}

void DeferredBackend::openOn(std::function<void(std::function<void()>)> worker,
                             std::function<bool()> mustNotWait) {
    std::unique_lock lock(mutex_);
    worker_ = std::move(worker);
    mustNotWait_ = std::move(mustNotWait);
    if (store_ || refused_ || handedOver_ || !worker_ || !mayOpen())
        return;
    handedOver_ = true;
    openOnWorker(lock);
}

void DeferredBackend::tryNow() {
    const std::lock_guard lock(mutex_);
    notBefore_ = {};
}

void DeferredBackend::settingsChanged(std::function<std::shared_ptr<Backend>()> open) {
    const std::lock_guard lock(mutex_);
    if (store_)
        return;
    open_ = std::move(open);
    ++generation_;
    refused_.reset();
    failures_ = 0;
    notBefore_ = {};
}

bool DeferredBackend::isOpen() const {
    const std::lock_guard lock(mutex_);
    return store_ != nullptr;
}

bool DeferredBackend::isOpening() const {
    const std::lock_guard lock(mutex_);
    return opening_ || handedOver_;
}

bool DeferredBackend::isRefused() const {
    const std::lock_guard lock(mutex_);
    return refused_.has_value();
}

bool DeferredBackend::mayOpen() {
    // Asking again would only be refused again (and count against the account on the server).
    if (refused_)
        throw *refused_;
    // Past the quit's deadline nothing may wait for the store, and an opening may wait for a lock.
    return !opening_ && !handedOver_ && std::chrono::steady_clock::now() >= notBefore_ && !pastDeadline();
}

bool DeferredBackend::pastDeadline() const {
    return deadline_ && std::chrono::steady_clock::now() >= *deadline_;
}

std::shared_ptr<Backend> DeferredBackend::store() {
    std::unique_lock lock(mutex_);
    if (store_)
        return store_;
    if (refused_)
        throw *refused_;
    const bool mayWait = !worker_ || !mustNotWait_ || !mustNotWait_();
    if (opening_) {
        if (!mayWait)
            notReachable();
        return waitForOpening(lock);
    }
    if (handedOver_) {
        // The worker has not begun it (it may be busy with callers like this one): this call runs it,
        // unless it may wait only so long.
        if (!mayWait || pastDeadline() || patienceEnds)
            notReachable();
        handedOver_ = false;
        opening_ = true;
        return openHere(lock);
    }
    if (!mayOpen())
        notReachable();
    if (mayWait) {
        opening_ = true;
        return openHere(lock);
    }
    handedOver_ = true;
    openOnWorker(lock);
    // A worker that runs its work at once has answered already.
    if (store_)
        return store_;
    if (refused_)
        throw *refused_;
    notReachable();
}

std::shared_ptr<Backend> DeferredBackend::waitForOpening(std::unique_lock<std::mutex>& lock) {
    const auto until = [&]() -> std::optional<std::chrono::steady_clock::time_point> {
        if (deadline_ && patienceEnds)
            return std::min(*deadline_, *patienceEnds);
        return deadline_ ? deadline_ : patienceEnds;
    };
    for (std::optional<std::chrono::steady_clock::time_point> end = until();
         opening_ && (!end || std::chrono::steady_clock::now() < *end); end = until()) {
        if (end)
            answered_.wait_until(lock, *end);
        else
            answered_.wait(lock);
    }
    if (store_)
        return store_;
    if (refused_)
        throw *refused_;
    // Failed, or still under way at the quit: the next opening waits for its pause.
    notReachable();
}

void DeferredBackend::openOnWorker(std::unique_lock<std::mutex>& lock) {
    const std::function<void(std::function<void()>)> worker = worker_;
    lock.unlock();
    try {
        worker([self = weak_from_this()] {
            const std::shared_ptr<DeferredBackend> alive = self.lock();
            if (!alive)
                return;
            std::unique_lock held(alive->mutex_);
            // A caller that may wait took it over, or it was answered meanwhile.
            if (!alive->handedOver_)
                return;
            alive->handedOver_ = false;
            alive->opening_ = true;
            try {
                (void)alive->openHere(held);
            } catch (...) {
                // Not open yet, or refused: the next call says so.
            }
        });
    } catch (...) {
        lock.lock();
        handedOver_ = false;
        throw;
    }
    lock.lock();
}

std::shared_ptr<Backend> DeferredBackend::openHere(std::unique_lock<std::mutex>& lock) {
    using namespace std::chrono;
    const std::function<std::shared_ptr<Backend>()> open = open_;
    const int generation = generation_;
    lock.unlock();
    std::shared_ptr<Backend> opened;
    std::optional<StoreRefused> refusal;
    try {
        opened = open();
    } catch (const StoreRefused& e) {
        refusal = e;
    } catch (...) {
        opened.reset();
    }
    lock.lock();
    opening_ = false;
    // However it ends (the throws below too), the callers waiting for it take its answer.
    answered_.notify_all();
    if (refusal && generation == generation_) {
        refused_ = refusal;
        if (onAnswered_)
            onAnswered_();
        throw *refusal;
    }
    if (!opened) {
        // Tried with settings that have changed since: the new ones are tried at the next call.
        if (generation != generation_)
            notReachable();
        ++failures_;
        const double pause = std::min(longestPause, firstPause * std::pow(2.0, std::min(failures_ - 1, 16)));
        notBefore_ = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(pause));
        notReachable();
    }
    if (deadline_)
        opened->stopWaitingAt(*deadline_);
    store_ = opened;
    // Under the lock, so that a removal of the callback waits for a call under way.
    if (onAnswered_)
        onAnswered_();
    return opened;
}

AccountStatus DeferredBackend::accountStatus() {
    try {
        return store()->accountStatus();
    } catch (const StoreRefused& e) {
        // A refused sign-in is no account signed in; the other refusals are no answer about one.
        if (e.reason() == StoreRefused::Reason::signInRefused)
            return AccountStatus::noAccount;
        throw;
    } catch (const CloudError& e) {
        if (e.code() == CloudErrorCode::serviceUnavailable && !isOpen())
            return AccountStatus::temporarilyUnavailable;
        throw;
    }
}

std::string DeferredBackend::shareHost() {
    return shareHost_;
}

std::string DeferredBackend::currentUserRecordName() {
    return store()->currentUserRecordName();
}

void DeferredBackend::setDisplayName(const NameComponents& name) {
    store()->setDisplayName(name);
}

void DeferredBackend::saveZone(const ZoneID& zone) {
    store()->saveZone(zone);
}

void DeferredBackend::fetchZone(Scope scope, const ZoneID& zone) {
    store()->fetchZone(scope, zone);
}

void DeferredBackend::deleteZone(const ZoneID& zone) {
    store()->deleteZone(zone);
}

std::vector<RecordResult>
DeferredBackend::fetchRecords(Scope scope, const std::vector<RecordID>& ids,
                              const std::optional<std::vector<std::string>>& desiredKeys) {
    return store()->fetchRecords(scope, ids, desiredKeys);
}

ModifyResult DeferredBackend::modifyRecords(Scope scope, const std::vector<Record>& saves,
                                            const std::vector<RecordID>& deletes, SavePolicy policy,
                                            bool atomic) {
    return store()->modifyRecords(scope, saves, deletes, policy, atomic);
}

ZoneChanges DeferredBackend::fetchZoneChanges(Scope scope, const ZoneID& zone,
                                              const std::optional<ChangeToken>& token, int limit,
                                              const RecordTypes& types) {
    return store()->fetchZoneChanges(scope, zone, token, limit, types);
}

Share DeferredBackend::saveShare(const Share& share) {
    return store()->saveShare(share);
}

std::optional<Share> DeferredBackend::fetchShare(Scope scope, const ZoneID& zone) {
    return store()->fetchShare(scope, zone);
}

ShareMetadata DeferredBackend::shareMetadata(const std::string& url) {
    return store()->shareMetadata(url);
}

void DeferredBackend::acceptShare(const ShareMetadata& metadata) {
    store()->acceptShare(metadata);
}

std::vector<std::optional<UserIdentity>> DeferredBackend::lookUp(const std::vector<LookupInfo>& infos) {
    return store()->lookUp(infos);
}

std::vector<std::string> DeferredBackend::invitingOwners() {
    return store()->invitingOwners();
}

void DeferredBackend::stopWaitingAt(std::chrono::steady_clock::time_point deadline) {
    std::shared_ptr<Backend> open;
    {
        const std::lock_guard lock(mutex_);
        deadline_ = deadline;
        open = store_;
    }
    // A caller waiting for an opening waits no longer than the new deadline.
    answered_.notify_all();
    if (open)
        open->stopWaitingAt(deadline);
}

} // namespace pelto::cloud
