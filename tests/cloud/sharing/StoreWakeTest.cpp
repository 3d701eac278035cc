// The store's early wake-ups: announcements from a waiting connection arrive on the main thread, a
// burst as one; a store that answers again after failing wakes the clients once; a store without
// announcements gets no wake at all.

#include "cloud/StoreWake.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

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

} // namespace storewaketest
