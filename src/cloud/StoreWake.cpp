#include "cloud/StoreWake.h"

#include "cloud/CloudSharing.h"
#include "cloud/store/PostgresBackend.h"
#include "services/SettingsStore.h"

#include <QMetaObject>

#include <cstdlib>
#include <utility>

namespace pelto {

StoreWake::StoreWake(std::function<bool(double)> wait, QObject* parent) : QObject(parent), wait_(std::move(wait)) {
    thread_ = std::thread([this] {
        while (!stop_.load()) {
            bool announced = false;
            try {
                announced = wait_(waitSlice);
            } catch (...) {
                // A lost connection ends the early wake-ups; the clients' timers still poll.
                return;
            }
            // One hop to the main thread at a time: a burst of announcements is one wake-up.
            if (announced && !queued_.exchange(true))
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        queued_ = false;
                        Q_EMIT changed();
                    },
                    Qt::QueuedConnection);
        }
    });
}

StoreWake::~StoreWake() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<StoreWake> StoreWake::open(SettingsStore& settings, SecretKeeper* secrets) {
    const std::optional<std::string> conninfo = CloudSharing::postgresConninfo(settings);
    if (!conninfo)
        return nullptr;
    try {
        auto connection = std::make_shared<cloud::PostgresBackend>(
            secrets ? CloudSharing::signedIn(*conninfo, *secrets) : *conninfo, cloud::StoreOptions{});
        return std::make_unique<StoreWake>(
            [connection](double seconds) { return connection->waitForChange(seconds); });
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace pelto
