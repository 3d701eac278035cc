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

/// What the wake's thread uses: it may outlive the wake while an attempt to connect is under way.
struct StoreWake::Shared {
    std::function<bool(double)> wait;
    std::atomic<bool> stop{false};
    std::atomic<bool> queued{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    /// The wake, until it goes; the thread hops to it only under `mutex`.
    StoreWake* owner = nullptr;
    /// A wait for the store the settings choose now, taken up by the thread; under `mutex`.
    std::function<bool(double)> next;
};

StoreWake::StoreWake(std::function<bool(double)> wait, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->wait = std::move(wait);
    shared_->owner = this;
    std::thread([shared = shared_] {
        double pause = 0;
        bool refused = false;
        while (!shared->stop.load()) {
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->next) {
                    shared->wait = std::exchange(shared->next, nullptr);
                    refused = false;
                    pause = 0;
                }
            }
            // A store that refused the sign-in is not asked again until the settings change.
            if (refused) {
                std::this_thread::sleep_for(std::chrono::duration<double>(waitSlice));
                continue;
            }
            bool announced = false;
            try {
                announced = shared->wait(waitSlice);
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
                const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(pause);
                while (!shared->stop.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::duration<double>(waitSlice));
                continue;
            }
            // One hop to the main thread at a time: a burst of announcements is one wake-up.
            if (announced && !shared->queued.exchange(true)) {
                const std::lock_guard lock(shared->mutex);
                if (StoreWake* owner = shared->owner)
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, shared] {
                            shared->queued = false;
                            Q_EMIT owner->changed();
                        },
                        Qt::QueuedConnection);
            }
        }
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->ended.notify_all();
    }).detach();
}

StoreWake::~StoreWake() {
    shared_->stop = true;
    std::unique_lock lock(shared_->mutex);
    shared_->owner = nullptr;
    // A wait ends within its slice; an attempt to connect to a server that does not answer may take
    // longer, and is left to end on its own rather than hold up the program.
    shared_->ended.wait_for(lock, std::chrono::duration<double>(waitSlice), [&] { return shared_->done; });
}

void StoreWake::stopSoon() { shared_->stop = true; }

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
                throw cloud::CloudError(cloud::CloudErrorCode::serviceUnavailable, "The store is being opened.");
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
