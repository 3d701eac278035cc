// Quitting while the sharing store does not answer: the presence removals of every shared document
// start together and are waited for at most the quit's time limit (made short here, and measured by
// nothing but the fact that quitting returns), and the others drop the one who left once it has been
// silent for the silence limit, on the test's clock and without a heartbeat.

#include "ShareFixture.h"

#include "cloud/store/SqliteBackend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quittest {

using namespace pelto;
using namespace pelto::sharetesting;

/// A store that answers until `hang()`, then holds every modify call until `release()`, as a store
/// whose server stopped answering in the middle of a call would.
class HangingStore final : public cloudtesting::FaultyStore {
public:
    using FaultyStore::FaultyStore;

    void hang() {
        std::lock_guard lock(mutex_);
        hanging_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        hanging_ = false;
        changed_.notify_all();
    }
    /// Waits (on the calls themselves, not on time) until `count` calls are held; false if that does
    /// not happen within a minute, which only a broken build would see.
    bool waitUntilHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return held_ == count; });
    }
    /// Waits until no call is held or running any more.
    bool waitUntilIdle() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return inside_ == 0; });
    }
    [[nodiscard]] std::vector<std::string> heldDeletes() {
        std::lock_guard lock(mutex_);
        return deletes_;
    }

    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        {
            std::unique_lock lock(mutex_);
            ++inside_;
            if (hanging_) {
                ++held_;
                for (const auto& id : deletes)
                    deletes_.push_back(id.recordName);
                changed_.notify_all();
                changed_.wait(lock, [this] { return !hanging_; });
                --held_;
            }
        }
        struct Leave {
            HangingStore* store;
            ~Leave() {
                std::lock_guard lock(store->mutex_);
                --store->inside_;
                store->changed_.notify_all();
            }
        } leave{this};
        return FaultyStore::modifyRecords(s, saves, deletes, p, atomic);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hanging_ = false;
    int held_ = 0;
    int inside_ = 0;
    std::vector<std::string> deletes_;
};

class Quitting : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        // The store dates records on the test's clock, so a peer's silence is measured on it too.
        alice = timedStore("alice");
        carol = timedStore("carol");
    }

    std::shared_ptr<cloud::Backend> timedStore(const std::string& account) {
        cloud::StoreOptions options;
        options.assetCache = folder.path() / ("assets-" + account);
        options.clock = [this] { return now; };
        return std::make_shared<cloud::SqliteBackend>(folder.path() / "cloud.db", account, options);
    }

    bool hasPresence(const CloudProjectRef& ref, std::uint32_t client) {
        auto found = alice->fetchRecords(cloud::Scope::privateDatabase,
                                         {{"presence-" + std::to_string(client), CloudSharing::zoneID(ref)}});
        return found.size() == 1 && found[0].ok();
    }
};

TEST_F(Quitting, ThreeDocumentsOnAStoreThatStoppedAnsweringEndTogether) {
    auto hanging = std::make_shared<HangingStore>(alice);
    auto owner = side(hanging, "alice");
    owner->quitTimeout = 0.05;
    owner->controller = makeController(*owner);
    std::vector<CloudProjectRef> refs;
    std::vector<std::unique_ptr<Editor>> editors;
    for (std::uint32_t client : {1u, 2u, 3u}) {
        refs.push_back(sharedProject());
        const std::string name = "Plans " + std::to_string(client) + ".pelt";
        editors.push_back(editor(client, name));
        owner->projects->remember(refs.back(), file(name));
        owner->controller->connect(*editors.back(), refs.back(), false);
    }
    advance(2);
    for (std::size_t i = 0; i < refs.size(); ++i)
        ASSERT_TRUE(hasPresence(refs[i], static_cast<std::uint32_t>(i + 1)));

    hanging->hang();
    // Returns although no removal is answered: each would otherwise hold the quit for its limit.
    owner->controller->disconnectAll(owner->quitBy());
    for (const auto& e : editors)
        EXPECT_TRUE(owner->controller->presence(*e)->isStopped());
    // All three removals were under way at once, none waiting for another's answer.
    ASSERT_TRUE(hanging->waitUntilHeld(3));
    std::vector<std::string> held = hanging->heldDeletes();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"presence-1", "presence-2", "presence-3"}));

    // Once the store answers again, the removals the quit let go of still land.
    hanging->release();
    ASSERT_TRUE(hanging->waitUntilIdle());
    for (std::size_t i = 0; i < refs.size(); ++i)
        EXPECT_FALSE(hasPresence(refs[i], static_cast<std::uint32_t>(i + 1)));
}

TEST_F(Quitting, OthersDropAPeerWhoseRemovalNeverLandedAfterTheSilenceLimit) {
    const CloudProjectRef ref = sharedProject();
    auto owner = side(alice, "alice");
    owner->presenceTimers = true;
    owner->controller = makeController(*owner);
    auto ownerCopy = editor(1, "Plans.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    owner->controller->connect(*ownerCopy, ref, false);

    auto hanging = std::make_shared<HangingStore>(carol);
    auto member = side(hanging, "carol");
    member->quitTimeout = 0.05;
    member->controller = makeController(*member);
    auto memberCopy = editor(2, "Joined.pelt");
    member->projects->remember(joined(ref), file("Joined.pelt"));
    member->controller->connect(*memberCopy, joined(ref), false);
    advance(1);
    owner->controller->transport(*ownerCopy)->refresh();
    settle();
    PresenceSync& seen = *owner->controller->presence(*ownerCopy);
    ASSERT_TRUE(seen.others().contains(2));
    const double lastHeard = seen.others().at(2).seen;

    // carol quits while her store does not answer: her record stays behind.
    hanging->hang();
    member->controller->disconnectAll(member->quitBy());
    ASSERT_TRUE(hanging->waitUntilHeld(1));
    ASSERT_TRUE(hasPresence(ref, 2));

    // The owner keeps polling (the record is unchanged) and plays no heartbeat: the expiry alone acts.
    advance(lastHeard + PresenceSync::silenceLimit - now - 0.5);
    owner->controller->transport(*ownerCopy)->refresh();
    settle();
    EXPECT_TRUE(seen.others().contains(2));
    EXPECT_EQ(ownerCopy->presence().peers().size(), 1u);
    advance(0.5);
    EXPECT_FALSE(seen.others().contains(2));
    EXPECT_TRUE(ownerCopy->presence().peers().empty());
    EXPECT_FALSE(owner->controller->transport(*ownerCopy)->othersPresent());

    hanging->release();
    ASSERT_TRUE(hanging->waitUntilIdle());
}

TEST_F(Quitting, APeerHeardAgainLivesOnUntilItsNewSilenceRunsOut) {
    const CloudProjectRef ref = sharedProject();
    auto owner = side(alice, "alice");
    owner->presenceTimers = true;
    owner->controller = makeController(*owner);
    auto ownerCopy = editor(1, "Plans.pelt");
    owner->controller->connect(*ownerCopy, ref, false);
    PresenceSync& sync = *owner->controller->presence(*ownerCopy);
    PresenceState state;
    state.name = "Carol";
    sync.received({CloudPresenceEntry{2, state, now, carol->currentUserRecordName()},
                   CloudPresenceEntry{3, state, now, carol->currentUserRecordName()}},
                  {});
    advance(60);
    // Client 2 speaks again on the link; client 3 stays silent.
    sync.receivedLive(2, state);
    advance(30);
    EXPECT_TRUE(sync.others().contains(2));
    EXPECT_FALSE(sync.others().contains(3));
    advance(59.5);
    EXPECT_TRUE(sync.others().contains(2));
    advance(0.5);
    EXPECT_FALSE(sync.others().contains(2));
}

} // namespace quittest
