// A store opened late: while it cannot be opened every call fails as an unreachable service does and
// the share host is known all the same; once it opens, calls reach it and it is not opened again; past
// the quit's deadline nothing tries to open it. A thread that must not wait never opens it: it hands the
// opening to the worker and fails as unreachable meanwhile, and the worker's answer, open or refused, is
// what later calls get. A call that may wait waits for the opening under way and takes its answer.

#include "StoreWorld.h"

#include "cloud/store/DeferredBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace deferredbackendtest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

struct LateStore {
    TempFolder folder;
    bool reachable = false;
    bool refuses = false;
    int opens = 0;
    int opened = 0;
    /// Run by each opening before it answers.
    std::function<void()> beforeOpening;
    std::shared_ptr<DeferredBackend> owned = std::make_shared<DeferredBackend>(
        [this]() -> std::shared_ptr<Backend> {
            ++opens;
            if (beforeOpening)
                beforeOpening();
            if (refuses)
                throw StoreRefused(StoreRefused::Reason::damaged, "The store is damaged.");
            if (!reachable)
                throw CloudError(CloudErrorCode::internalError, "The sharing store could not be set up.");
            StoreOptions options;
            options.assetCache = folder.path() / "assets";
            return std::make_shared<SqliteBackend>(folder.path() / "cloud.db",
                                                   "_0a1b2c3d4e5f60718293a4b5c6d7e8f9", options);
        },
        "share.example.org");
    DeferredBackend& store = *owned;
    LateStore() {
        store.setOnAnswered([this] { ++opened; });
    }
};

std::optional<CloudErrorCode> failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudError& e) {
        return e.code();
    }
    return std::nullopt;
}

TEST(DeferredBackend, CallsFailAsAnUnreachableServiceUntilTheStoreOpensThenReachIt) {
    LateStore late;
    DeferredBackend& store = late.store;
    const ZoneID zone{"Plans", kCurrentUserDefaultName};

    EXPECT_EQ(store.shareHost(), "share.example.org");
    EXPECT_EQ(store.accountStatus(), AccountStatus::temporarilyUnavailable);
    EXPECT_EQ(failure([&] { store.saveZone(zone); }), CloudErrorCode::serviceUnavailable);
    EXPECT_EQ(failure([&] { (void)store.fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 10); }),
              CloudErrorCode::serviceUnavailable);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(late.opened, 0);

    // The store answers; the next call opens it without waiting for the pause.
    late.reachable = true;
    store.tryNow();
    EXPECT_EQ(failure([&] { store.saveZone(zone); }), std::nullopt);
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(late.opened, 1);
    const int opens = late.opens;
    EXPECT_EQ(failure([&] { store.fetchZone(Scope::privateDatabase, zone); }), std::nullopt);
    EXPECT_EQ(store.accountStatus(), AccountStatus::available);
    EXPECT_EQ(late.opens, opens) << "an open store is not opened again";
    EXPECT_EQ(late.opened, 1);
}

TEST(DeferredBackend, NothingOpensItPastTheQuitsDeadline) {
    LateStore late;
    late.reachable = true;
    late.store.stopWaitingAt(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(failure([&] { (void)late.store.currentUserRecordName(); }), CloudErrorCode::serviceUnavailable);
    EXPECT_EQ(late.opens, 0);
    EXPECT_FALSE(late.store.isOpen());
}

TEST(DeferredBackend, AThreadThatMustNotWaitHandsTheOpeningToTheWorker) {
    struct Case {
        const char* name;
        bool reachable;
        bool refuses;
        std::optional<CloudErrorCode> afterwards;
    };
    const Case cases[] = {
        {"the store opens", true, false, std::nullopt},
        {"the store refuses the program", true, true, CloudErrorCode::internalError},
        {"the store cannot be reached", false, false, CloudErrorCode::serviceUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateStore late;
        late.reachable = c.reachable;
        late.refuses = c.refuses;
        const ZoneID zone{"Plans", kCurrentUserDefaultName};
        std::vector<std::function<void()>> worker;
        late.store.openOn([&](std::function<void()> job) { worker.push_back(std::move(job)); },
                          [] { return true; });
        ASSERT_EQ(worker.size(), 1U) << "the first opening does not begin on the worker";
        EXPECT_EQ(late.opens, 0);
        EXPECT_EQ(failure([&] { late.store.saveZone(zone); }), CloudErrorCode::serviceUnavailable);
        EXPECT_EQ(late.store.accountStatus(), AccountStatus::temporarilyUnavailable);
        EXPECT_EQ(late.opens, 0) << "a thread that must not wait opened the store";
        EXPECT_EQ(worker.size(), 1U) << "a second opening began while one was under way";

        worker.front()();
        EXPECT_EQ(late.opens, 1);
        EXPECT_EQ(late.store.isOpen(), !c.afterwards);
        EXPECT_EQ(late.store.isRefused(), c.refuses);
        EXPECT_EQ(late.opened, c.afterwards == CloudErrorCode::serviceUnavailable ? 0 : 1)
            << "the store's answer was not told";
        EXPECT_EQ(failure([&] { late.store.saveZone(zone); }), c.afterwards);
        EXPECT_EQ(late.opens, 1);
    }
}

TEST(DeferredBackend, AfterAFailedOpeningTheNextOneGoesToTheWorkerToo) {
    LateStore late;
    const ZoneID zone{"Plans", kCurrentUserDefaultName};
    std::vector<std::function<void()>> worker;
    bool mustNotWait = true;
    late.store.openOn([&](std::function<void()> job) { worker.push_back(std::move(job)); },
                      [&] { return mustNotWait; });
    ASSERT_EQ(worker.size(), 1U);
    worker.back()();
    EXPECT_EQ(late.opens, 1);

    late.reachable = true;
    late.store.tryNow();
    EXPECT_EQ(failure([&] { late.store.saveZone(zone); }), CloudErrorCode::serviceUnavailable);
    EXPECT_EQ(late.opens, 1) << "a thread that must not wait opened the store";
    ASSERT_EQ(worker.size(), 2U) << "the call did not hand the opening to the worker";
    worker.back()();
    EXPECT_TRUE(late.store.isOpen());
    EXPECT_EQ(failure([&] { late.store.saveZone(zone); }), std::nullopt);

    // A worker's own call opens the store itself, as every call did before a worker was named: the
    // opening handed to the worker and not begun yet is this call's to run, and the worker's turn
    // then finds nothing left to do.
    LateStore other;
    other.reachable = true;
    mustNotWait = false;
    other.store.openOn([&](std::function<void()> job) { worker.push_back(std::move(job)); },
                       [&] { return mustNotWait; });
    EXPECT_EQ(failure([&] { other.store.saveZone(zone); }), std::nullopt)
        << "a call that may wait failed while the worker's opening was queued";
    EXPECT_EQ(other.opens, 1);
    worker.back()();
    EXPECT_EQ(failure([&] { other.store.saveZone(zone); }), std::nullopt);
    EXPECT_EQ(other.opens, 1) << "the worker opened the store again";
}

TEST(DeferredBackend, ACallThatMayWaitWaitsForTheOpeningUnderWayAndTakesItsAnswer) {
    enum class Ending { opens, refuses, unreachable, quits, impatient };
    struct Case {
        const char* name;
        Ending ending;
        std::optional<CloudErrorCode> answer;
    };
    const Case cases[] = {
        {"the opening opens the store", Ending::opens, std::nullopt},
        {"the store refuses the program", Ending::refuses, CloudErrorCode::internalError},
        {"the store cannot be reached", Ending::unreachable, CloudErrorCode::serviceUnavailable},
        {"the program quits while the opening waits", Ending::quits, CloudErrorCode::serviceUnavailable},
        {"a call that may not wait for it is answered at once", Ending::impatient,
         CloudErrorCode::serviceUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateStore late;
        late.reachable = c.ending != Ending::unreachable;
        late.refuses = c.ending == Ending::refuses;
        const ZoneID zone{"Plans", kCurrentUserDefaultName};

        // The opening runs on a thread of its own and, once begun, answers only when the test lets it:
        // once the caller has asked whether it may wait (it is then in the store, about to wait), or
        // once the caller's call has ended without waiting.
        std::mutex mutex;
        std::condition_variable changed;
        bool begun = false, asked = false, callEnded = false, letGo = false;
        late.beforeOpening = [&] {
            std::unique_lock lock(mutex);
            begun = true;
            changed.notify_all();
            changed.wait(lock, [&] { return letGo; });
        };
        std::thread opening;
        late.store.openOn([&](std::function<void()> job) { opening = std::thread(std::move(job)); },
                          [&] {
                              const std::lock_guard lock(mutex);
                              asked = true;
                              changed.notify_all();
                              return false;
                          });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return begun; });
        }
        std::optional<CloudErrorCode> answer;
        std::thread caller([&] {
            std::optional<DeferredBackend::Patience> patience;
            if (c.ending == Ending::impatient)
                patience.emplace(std::chrono::steady_clock::duration::zero());
            answer = failure([&] { late.store.saveZone(zone); });
            const std::lock_guard lock(mutex);
            callEnded = true;
            changed.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return asked || callEnded; });
        }
        if (c.ending == Ending::quits)
            late.store.stopWaitingAt(std::chrono::steady_clock::now() - std::chrono::seconds(1));
        {
            std::unique_lock lock(mutex);
            if (c.ending == Ending::quits)
                changed.wait(lock, [&] { return callEnded; });
            letGo = true;
            changed.notify_all();
        }
        caller.join();
        opening.join();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(late.opens, 1) << "the call opened the store beside the opening under way";
    }
}

} // namespace deferredbackendtest
