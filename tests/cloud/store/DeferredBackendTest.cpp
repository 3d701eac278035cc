// A store opened late: while it cannot be opened every call fails as an unreachable service does and
// the share host is known all the same; once it opens, calls reach it and it is not opened again; past
// the quit's deadline nothing tries to open it. A thread that must not wait never opens it: it hands the
// opening to the worker and fails as unreachable meanwhile, and the worker's answer, open or refused, is
// what later calls get.

#include "StoreWorld.h"

#include "cloud/store/DeferredBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
    std::shared_ptr<DeferredBackend> owned = std::make_shared<DeferredBackend>(
        [this]() -> std::shared_ptr<Backend> {
            ++opens;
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

    // A worker's own call opens the store itself, as every call did before a worker was named.
    LateStore other;
    other.reachable = true;
    mustNotWait = false;
    other.store.openOn([&](std::function<void()> job) { worker.push_back(std::move(job)); },
                       [&] { return mustNotWait; });
    EXPECT_EQ(failure([&] { other.store.saveZone(zone); }), CloudErrorCode::serviceUnavailable)
        << "the call came while the worker's opening was under way";
    worker.back()();
    EXPECT_EQ(failure([&] { other.store.saveZone(zone); }), std::nullopt);
    EXPECT_EQ(other.opens, 1);
}

} // namespace deferredbackendtest
