#include "cloud/StoreWake.h"

#include "cloud/CloudSharing.h"
#include "cloud/store/DeferredBackend.h"
#include "cloud/store/PostgresBackend.h"
#include "services/SettingsStore.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace pelto {

namespace {

/// Sleeps `seconds`, looking every wait slice whether the wake is stopping.
void sleepFor(double seconds, const std::function<bool()>& stopping) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto slice =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(StoreWake::waitSlice));
    for (Clock::time_point now = Clock::now(); !stopping() && now < until; now = Clock::now())
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, slice));
}

} // namespace

/// What the wake's thread uses: it may outlive the wake while an attempt to connect is under way.
struct StoreWake::Shared {
    std::function<bool(double)> wait;
    std::function<void(double, const std::function<bool()>&)> rest;
    std::atomic<bool> stop{false};
    std::atomic<bool> queued{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    /// The wake, until it goes; the thread hops to it only under `mutex`.
    StoreWake* owner = nullptr;
    /// A wait for the store the settings choose now, taken up by the thread; under `mutex`.
    std::function<bool(double)> next;

    void run();
    void pauseFor(double seconds) {
        rest(seconds, [this] { return stop.load(); });
    }
    /// One hop to the main thread at a time: a burst of announcements is one wake-up.
    void announce();
};

void StoreWake::Shared::run() {
    double pause = 0;
    bool refused = false;
    while (!stop.load()) {
        {
            const std::lock_guard lock(mutex);
            if (next) {
                wait = std::exchange(next, nullptr);
                refused = false;
                pause = 0;
            }
        }
        // A store that refused the sign-in is not asked again until the settings change.
        if (refused) {
            pauseFor(waitSlice);
            continue;
        }
        bool announced = false;
        try {
            announced = wait(waitSlice);
            // The store answers again after a loss: whatever changed meanwhile was never announced.
            if (pause > 0)
                announced = true;
            pause = 0;
        } catch (const cloud::StoreRefused&) {
            refused = true;
            continue;
        } catch (...) {
            // Lost, or not reached yet: the clients' timers poll meanwhile, and the wait is tried
            // again after a pause that grows while it keeps failing.
            pause = pause == 0 ? firstPause : std::min(longestPause, pause * 2);
            pauseFor(pause);
            continue;
        }
        if (!announced)
            continue;
        announce();
        // Notices that come while the transports could not poll again anyway wait, and the next wait
        // takes them all at once.
        pauseFor(pauseAfterWake);
    }
    const std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
}

void StoreWake::Shared::announce() {
    if (queued.exchange(true))
        return;
    const std::lock_guard lock(mutex);
    if (StoreWake* wake = owner)
        QMetaObject::invokeMethod(
            wake,
            // Runs only while the wake lives, and with it what it shares with its thread.
            [wake, this] {
                queued = false;
                Q_EMIT wake->changed();
            },
            Qt::QueuedConnection);
}

StoreWake::StoreWake(std::function<bool(double)> wait, QObject* parent)
    : StoreWake(std::move(wait), sleepFor, parent) {}

StoreWake::StoreWake(std::function<bool(double)> wait,
                     std::function<void(double, const std::function<bool()>&)> rest, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->wait = std::move(wait);
    shared_->rest = std::move(rest);
    shared_->owner = this;
    std::thread([shared = shared_] { shared->run(); }).detach();
}

StoreWake::~StoreWake() {
    shared_->stop = true;
    std::unique_lock lock(shared_->mutex);
    shared_->owner = nullptr;
    // A wait ends within its slice; an attempt to connect to a server that does not answer may take
    // longer, and is left to end on its own rather than hold up the program.
    shared_->ended.wait_for(lock, std::chrono::duration<double>(waitSlice), [&] { return shared_->done; });
}

void StoreWake::stopSoon() {
    shared_->stop = true;
}

void StoreWake::settingsChanged(SettingsStore& settings, SecretKeeper* secrets,
                                std::shared_ptr<const cloud::DeferredBackend> store) {
    std::function<bool(double)> wait = waitFor(settings, secrets, std::move(store));
    if (!wait)
        return;
    const std::lock_guard lock(shared_->mutex);
    shared_->next = std::move(wait);
}

std::function<bool(double)> StoreWake::waitFor(SettingsStore& settings, SecretKeeper* secrets,
                                               std::shared_ptr<const cloud::DeferredBackend> store) {
    const std::optional<std::string> conninfo = CloudSharing::postgresConninfo(settings);
    if (!conninfo)
        return nullptr;
    std::string signedIn;
    try {
        signedIn = secrets ? CloudSharing::signedIn(*conninfo, *secrets) : *conninfo;
    } catch (const std::exception&) {
        return nullptr;
    }
    // Connected on the wake's own thread, and again after a loss: a server that is down when the
    // program starts wakes the clients once it answers.
    return [signedIn, store = std::move(store),
            connection = std::shared_ptr<cloud::PostgresBackend>()](double seconds) mutable {
        if (!connection) {
            // The same sign-in the store was refused would be refused again, and counted by the server.
            if (store && store->isRefused())
                throw cloud::StoreRefused(cloud::StoreRefused::Reason::signInRefused,
                                          "The store refused the program.");
            // Its answer may be that refusal: the wake signs in once it is known.
            if (store && store->isOpening())
                throw cloud::CloudError(cloud::CloudErrorCode::serviceUnavailable,
                                        "The store is being opened.");
            connection = std::make_shared<cloud::PostgresBackend>(signedIn, cloud::StoreOptions{});
        }
        try {
            return connection->waitForChange(seconds);
        } catch (...) {
            connection.reset();
            throw;
        }
    };
}

std::unique_ptr<StoreWake> StoreWake::open(SettingsStore& settings, SecretKeeper* secrets,
                                           std::shared_ptr<const cloud::DeferredBackend> store) {
    std::function<bool(double)> wait = waitFor(settings, secrets, std::move(store));
    if (!wait)
        return nullptr;
    return std::make_unique<StoreWake>(std::move(wait));
}

} // namespace pelto
