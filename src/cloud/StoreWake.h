#pragma once

// Wakes the store's polling clients early when another client saved something. The PostgreSQL store
// announces each change on a channel (the notice carries nothing: listening checks no rights, so it
// only says "look now"); a connection of its own waits on it in a thread of the wake's, and `changed`
// fires on the main thread. The SQLite store announces nothing: its clients poll on their timers.
//
//     auto wake = StoreWake::open(settings);              // none for a store without announcements
//     if (wake) connect(wake.get(), &StoreWake::changed, transport, &CloudTransport::wake);

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace pelto {

class SecretKeeper;
class SettingsStore;

class StoreWake final : public QObject {
    Q_OBJECT
public:
    /// How long one wait lasts before the thread looks whether it should stop.
    static constexpr double waitSlice = 0.25;

    /// `wait` blocks at most the given seconds and answers whether a change was announced; it runs on
    /// the wake's own thread only, from construction until destruction.
    explicit StoreWake(std::function<bool(double seconds)> wait, QObject* parent = nullptr);
    /// Stops the thread and waits for it (at most one wait slice).
    ~StoreWake() override;
    /// Asks the thread to end after its wait under way, without waiting for it.
    void stopSoon() { stop_ = true; }

    /// A wake on a connection of its own to the store the settings choose, or none when that store
    /// announces nothing or cannot be reached.
    /// `secrets` gives the sharing account's password (libpq's password file alone without it).
    [[nodiscard]] static std::unique_ptr<StoreWake> open(SettingsStore& settings, SecretKeeper* secrets = nullptr);

Q_SIGNALS:
    /// Something changed in the store; announcements close together come as one.
    void changed();

private:
    std::function<bool(double)> wait_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> queued_{false};
    std::thread thread_;
};

} // namespace pelto
