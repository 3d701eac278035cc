#pragma once

// Wakes the store's polling clients early when another client saved something. The PostgreSQL store
// announces each change on a channel (the notice carries nothing: listening checks no rights, so it
// only says "look now", and any login may send it as often as it likes: each transport answers at
// most one poll an interval, `CloudTransport::wake`); a connection of its own waits on it in a thread
// of the wake's, and `changed` fires on the main thread. A flood of notices costs one wake-up an
// interval: after each the thread pauses for `pauseAfterWake`, the shortest interval a transport polls
// at, and its next wait takes every notice that came meanwhile at once. The SQLite store announces
// nothing: its clients poll on their timers. A wait that fails (the server is down, or the connection was
// lost) is tried again after a pause that doubles from `firstPause` up to `longestPause`; the first wait that
// works again counts as an announcement, since what changed meanwhile was never announced.
//
//     auto wake = StoreWake::open(settings);              // none for a store without announcements
//     if (wake) connect(wake.get(), &StoreWake::changed, transport, &CloudTransport::wake);

#include <QObject>

#include <functional>
#include <memory>

namespace pelto {

namespace cloud {
class DeferredBackend;
}
class SecretKeeper;
class SettingsStore;

class StoreWake final : public QObject {
    Q_OBJECT
public:
    /// How long one wait lasts before the thread looks whether it should stop.
    static constexpr double waitSlice = 0.25;
    static constexpr double firstPause = 0.25;
    static constexpr double longestPause = 8;
    /// How long the thread rests after it announced a change, before it waits again: no transport polls
    /// sooner than that after a wake-up (`CloudTransport::livePollInterval`), so a notice meanwhile
    /// would change nothing, and waking for each would keep a core busy while anyone floods the channel.
    static constexpr double pauseAfterWake = 1.0;

    /// `wait` blocks at most the given seconds and answers whether a change was announced, or throws
    /// when the store cannot be reached; it runs on the wake's own thread only, from construction until
    /// destruction, or a little past it when one call takes longer than a slice (an attempt to connect):
    /// what it uses is then its own.
    explicit StoreWake(std::function<bool(double seconds)> wait, QObject* parent = nullptr);
    /// The same, resting with `rest` instead of the clock: it is given the seconds to rest (after a
    /// wake-up, after a failed wait), on the wake's thread, and returns when they have passed or the
    /// wake is stopping (`stopping` answers which). Tests pass their own clock's.
    StoreWake(std::function<bool(double seconds)> wait,
              std::function<void(double seconds, const std::function<bool()>& stopping)> rest,
              QObject* parent = nullptr);
    /// Stops the thread and waits for it, at most one wait slice: an attempt to connect that takes
    /// longer ends on its own later, and `changed` no longer fires.
    ~StoreWake() override;
    /// Asks the thread to end after its wait under way, without waiting for it.
    void stopSoon();

    /// A wake on a connection of its own to the store the settings choose, made on the wake's thread
    /// (again after a loss, and until the server answers); none when that store announces nothing.
    /// `secrets` gives the sharing account's password (libpq's password file alone without it). While
    /// `store` (the program's own, not open yet) is being opened or stands refused, the wake does not
    /// sign in either; a refusal of its own sign-in stops it likewise, until `settingsChanged`.
    [[nodiscard]] static std::unique_ptr<StoreWake>
    open(SettingsStore& settings, SecretKeeper* secrets = nullptr,
         std::shared_ptr<const cloud::DeferredBackend> store = nullptr);
    /// The store settings changed: the wake signs in as they say now, after the wait under way. Nothing
    /// when they choose a store without announcements.
    void settingsChanged(SettingsStore& settings, SecretKeeper* secrets,
                         std::shared_ptr<const cloud::DeferredBackend> store = nullptr);

Q_SIGNALS:
    /// Something changed in the store; announcements close together come as one.
    void changed();

private:
    [[nodiscard]] static std::function<bool(double)>
    waitFor(SettingsStore& settings, SecretKeeper* secrets,
            std::shared_ptr<const cloud::DeferredBackend> store);
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace pelto
