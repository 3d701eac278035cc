// The store's early wake-ups: announcements from a waiting connection arrive on the main thread, a
// burst as one; a flood of notices costs about one wake-up a poll interval, and each notice is
// announced within one; a store that answers again after failing wakes the clients once; a store
// without announcements gets no wake at all; on PostgreSQL only the wake's own connection is sent the
// notices.

#include "cloud/StoreWake.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/StoreWorld.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace storewaketest {

using namespace pelto;

TEST(StoreWake, AnnouncementsReachTheMainThreadABurstAsOne) {
    std::atomic<int> announcements{3}; // three changes announced back to back, then quiet
    std::atomic<int> waits{0};
    int wakes = 0;
    {
        StoreWake wake([&](double) {
            ++waits;
            return announcements.fetch_sub(1) > 0;
        });
        QObject::connect(&wake, &StoreWake::changed, [&] { ++wakes; });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (waits.load() > 5)
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents();
    } // the destructor stops the thread between waits
    EXPECT_GE(wakes, 1);
    EXPECT_LE(wakes, 3) << "never more wake-ups than announcements";
}

/// Runs the main thread's events until `done` holds, for at most a generous bound; whether it held.
bool spinUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Notices that come at given times of a clock of the test's own, which only the wake's waits and
/// rests move on: a wait takes every notice that has come by then, or else lets the clock run to the
/// next one within its time. Shared with the wake's thread, which may outlive the wake a little.
struct NoticeSource {
    std::mutex mutex;
    std::vector<double> arrivals; ///< in order
    std::size_t taken = 0;
    double now = 0;
    /// When a wait took notices: each one a wake-up of the thread and an announcement.
    std::vector<double> wakeUps;
    std::atomic<bool> over{false};

    bool wait(double seconds) {
        {
            const std::lock_guard lock(mutex);
            if (taken < arrivals.size()) {
                if (arrivals[taken] > now + seconds) {
                    now += seconds;
                    return false;
                }
                now = std::max(now, arrivals[taken]);
                while (taken < arrivals.size() && arrivals[taken] <= now)
                    ++taken;
                wakeUps.push_back(now);
                return true;
            }
        }
        over = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    void rest(double seconds) {
        const std::lock_guard lock(mutex);
        now += seconds;
    }
};

TEST(StoreWake, AFloodOfNoticesCostsAboutOneWakeUpAPollIntervalAndEachNoticeIsAnnouncedWithinOne) {
    struct Case {
        const char* what;
        std::vector<double> arrivals;
        std::size_t mostWakeUps;
    };
    std::vector<double> flood;
    for (int i = 0; i < 100'000; ++i)
        flood.push_back(i * 1e-4);               // 10^5 notices in 10 s
    std::vector<double> burstThenOne(1000, 2.0); // a thousand at once, another a little later
    burstThenOne.push_back(2.3);
    const std::size_t interval = static_cast<std::size_t>(10 / StoreWake::pauseAfterWake);
    for (const Case& c : {Case{"10^5 notices in 10 s", flood, interval + 1},
                          Case{"three notices 5 s apart", {0.0, 5.0, 10.0}, 3},
                          Case{"a thousand at once, then one 0.3 s later", burstThenOne, 2}}) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<NoticeSource>();
        source->arrivals = c.arrivals;
        int changed = 0;
        {
            StoreWake wake([source](double seconds) { return source->wait(seconds); },
                           [source](double seconds, const std::function<bool()>&) { source->rest(seconds); });
            QObject::connect(&wake, &StoreWake::changed, [&] { ++changed; });
            EXPECT_TRUE(spinUntil([&] { return source->over.load(); })) << "the wake never took every notice";
            EXPECT_TRUE(spinUntil([&] { return changed > 0; })) << "no announcement reached the main thread";
        }
        const std::lock_guard lock(source->mutex);
        const std::vector<double>& wakeUps = source->wakeUps;
        EXPECT_LE(wakeUps.size(), c.mostWakeUps);
        // Every notice is announced by the first wake-up at or after it, within one pause.
        for (const double at : c.arrivals) {
            const auto next = std::lower_bound(wakeUps.begin(), wakeUps.end(), at);
            ASSERT_NE(next, wakeUps.end()) << "a notice at " << at << " s was never announced";
            EXPECT_LE(*next - at, StoreWake::pauseAfterWake + 1e-9) << "the notice at " << at << " s waited";
        }
    }
}

// The server is down at first (the wait throws twice), then answers and stays quiet: what changed
// while it could not be asked was never announced, so its answering again is one wake-up.
TEST(StoreWake, AStoreThatAnswersAgainAfterFailingWakesTheClientsOnce) {
    std::atomic<int> failures{2};
    std::atomic<int> quietWaits{0};
    int wakes = 0;
    {
        StoreWake wake([&](double seconds) {
            if (failures.fetch_sub(1) > 0)
                throw std::runtime_error("the server is down");
            ++quietWaits;
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds) / 10);
            return false;
        });
        QObject::connect(&wake, &StoreWake::changed, [&] { ++wakes; });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (wakes > 0 && quietWaits.load() > 5)
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(wakes, 1) << "the store answering again wakes the clients once, and quiet waits never";
}

TEST(StoreWake, OnlyAPostgresStoreAnnounces) {
    QTemporaryDir folder;
    SettingsStore settings((folder.path() + "/settings.ini").toStdString());
    const char* saved = std::getenv("PELTO_CLOUD");
    ::unsetenv("PELTO_CLOUD");
    EXPECT_FALSE(StoreWake::open(settings)) << "the default store announces nothing";
    settings.set("PeltoCloud", std::string("sqlite"));
    EXPECT_FALSE(StoreWake::open(settings));
    // A server that cannot be reached yet gets a wake all the same, which connects once it answers.
    settings.set("PeltoCloud",
                 std::string("postgresql:host=" + folder.path().toStdString() + " dbname=none"));
    EXPECT_TRUE(StoreWake::open(settings));
    if (saved)
        ::setenv("PELTO_CLOUD", saved, 1);
}

/// The bytes the process's heap holds in use.
std::size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Another login sends a flood of notices (each its own, so the server folds none together) while the
// program's store connection goes on polling: the notices reach the wake, which takes them all, and
// cost the polling connection nothing. libpq would keep every notice a listening connection is sent
// until someone takes it, and nobody takes them from the one that polls.
TEST(StoreWakeOnPostgres, AFloodOfNoticesReachesTheWakeAndCostsThePollingConnectionNoMemory) {
    using namespace cloud::testing;
    StoreWorld world(StoreKind::postgres);
    if (!world.available()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    constexpr int notices = 50'000;
    const auto store = world.open("alice");
    const auto wakeConnection = world.open("alice");
    const auto flooder = world.open("bob");
    auto& polling = dynamic_cast<cloud::PostgresBackend&>(*store);
    auto& waiting = dynamic_cast<cloud::PostgresBackend&>(*wakeConnection);
    while (waiting.waitForChange(0)) {
    } // what earlier tests left
    (void)polling.rawQuery("SELECT 1");
    const std::size_t before = heapInUse();

    (void)dynamic_cast<cloud::PostgresBackend&>(*flooder).rawQuery(
        "SELECT count(pg_notify('pelto_changes', g::text)) FROM generate_series(1, ?1::int) g",
        {std::int64_t{notices}});
    // The flood has reached the wake once one of its waits finds nothing more; the polling connection
    // reads what its socket holds at each of its calls meanwhile.
    int wakeUps = 0;
    for (int waits = 0; waits < 1000; ++waits) {
        (void)polling.rawQuery("SELECT 1");
        if (!waiting.waitForChange(2))
            break;
        ++wakeUps;
    }
    (void)polling.rawQuery("SELECT 1");
    EXPECT_GE(wakeUps, 1) << "the flood never reached the wake";
    const std::size_t after = heapInUse();
    // Kept, each notice would hold a block of some 60 bytes: 3 MB in all.
    EXPECT_LT(after > before ? after - before : 0, std::size_t{1} << 20)
        << "the polling connection kept the notices it was sent";
}

} // namespace storewaketest
