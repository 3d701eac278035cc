// A store opened late: while it cannot be opened every call fails as an unreachable service does and
// the share host is known all the same; once it opens, calls reach it and it is not opened again; past
// the quit's deadline nothing tries to open it.

#include "StoreWorld.h"

#include "cloud/store/DeferredBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace deferredbackendtest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

struct LateStore {
    TempFolder folder;
    bool reachable = false;
    int opens = 0;
    int opened = 0;
    DeferredBackend store{[this]() -> std::shared_ptr<Backend> {
                              ++opens;
                              if (!reachable)
                                  throw CloudError(CloudErrorCode::internalError,
                                                   "The sharing store could not be set up.");
                              StoreOptions options;
                              options.assetCache = folder.path() / "assets";
                              return std::make_shared<SqliteBackend>(
                                  folder.path() / "cloud.db", "_0a1b2c3d4e5f60718293a4b5c6d7e8f9", options);
                          },
                          "share.example.org"};
    LateStore() {
        store.setOnOpened([this] { ++opened; });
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

} // namespace deferredbackendtest
