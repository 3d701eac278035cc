// A presence record deleted while a save of it is still under way stays deleted: the store calls run
// on a pool that may take them in any order, and the save must not land after the delete and show the
// person to the others again. On every road that deletes a record: the document disconnected or
// closed, the program quitting, the copy moving to a fresh client number.

#include "ShareFixture.h"

#include "cloud/CloudSharing.h"
#include "editor/CollaborationSession.h"

namespace removedpresencetest {

using namespace pelto;
using namespace pelto::sharetesting;

/// Background work as a pool may run it: while `holding`, calls wait, and `release` runs them the
/// latest first; otherwise they run at once.
struct HeldWork {
    bool holding = false;
    std::vector<std::function<void()>> calls;
    std::function<void(std::function<void()>)> executor() {
        return [this](std::function<void()> call) {
            if (holding)
                calls.push_back(std::move(call));
            else
                call();
        };
    }
    void release() {
        holding = false;
        auto held = std::exchange(calls, {});
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)();
    }
};

class RemovedPresence : public ShareFixture {
protected:
    bool recordUnder(const CloudProjectRef& ref, std::uint32_t client) {
        auto found = alice->fetchRecords(cloud::Scope::privateDatabase,
                                         {{"presence-" + std::to_string(client), CloudSharing::zoneID(ref)}});
        return found.size() == 1 && found[0].ok();
    }
};

TEST_F(RemovedPresence, ASaveUnderWayDoesNotBringBackTheDeletedRecord) {
    enum class Road { disconnect, close, quit, move };
    const struct {
        const char* label;
        Road road;
        /// Whether the delete lands before the pool runs what it holds: the quit waits for it, and
        /// the program ends after its wait whatever the pool's busy threads still hold.
        bool landsBeforeThePool = false;
    } cases[] = {
        {"the document is disconnected", Road::disconnect},
        {"the document is closed", Road::close},
        {"the program quits", Road::quit, true},
        {"the copy moves to a fresh number", Road::move},
    };
    constexpr std::uint32_t client = 4242, memberClient = 77;
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string n = std::to_string(++row);
        const CloudProjectRef ref = sharedProject();
        auto owner = side(alice, "alice-" + n);
        auto member = side(carol, "carol-" + n);
        Document base;
        base.setClientID(client);
        auto copy = std::make_unique<Editor>(Document(base), clock);
        copy->setFilePath(file("Plans-" + n + ".pelt").string());
        owner->projects->remember(ref, file("Plans-" + n + ".pelt"));
        owner->controller->connect(*copy, ref, false);
        auto memberCopy = editor(memberClient, "Joined-" + n + ".pelt");
        member->projects->remember(joined(ref), file("Joined-" + n + ".pelt"));
        member->controller->connect(*memberCopy, joined(ref), false);
        CloudTransport& transport = *owner->controller->transport(*copy);
        // The owner's copy knows the member, and so writes its own presence as it changes.
        ASSERT_TRUE(waitUntil([&] {
            advance(1.1);
            transport.refresh();
            member->controller->transport(*memberCopy)->refresh();
            settle();
            return owner->controller->presence(*copy)->others().contains(memberClient);
        }));
        ASSERT_TRUE(recordUnder(ref, client));

        HeldWork work;
        transport.setExecutor(work.executor());
        work.holding = true;
        advance(1.1);
        copy->presence().setPointer(Point{12, 34});
        settle();
        ASSERT_FALSE(work.calls.empty()) << "the pointer's move was not saved";
        work.holding = false;

        switch (c.road) {
        case Road::disconnect:
            owner->controller->disconnect(*copy);
            break;
        case Road::close:
            copy.reset();
            break;
        case Road::quit:
            owner->controller->disconnectAll(owner->quitBy());
            break;
        case Road::move: {
            // Another writer sends under the copy's number: the copy moves on, and its old record goes.
            Editor other{Document(base), clock};
            auto otherTransport = std::shared_ptr<CloudTransport>(this->transport(open("alice"), ref));
            CollaborationSession otherSession(other, otherTransport);
            otherSession.start();
            other.perform("Rename", [](Document& d) { d.name = "Renamed elsewhere \U0001F98A e\u0301"; });
            settle();
            ASSERT_TRUE(otherTransport->pending().empty());
            transport.refresh();
            settle();
            ASSERT_NE(copy->document().clientID(), client) << "the copy did not move";
            otherSession.stop();
            break;
        }
        }
        settle();
        if (c.landsBeforeThePool) {
            EXPECT_FALSE(recordUnder(ref, client)) << "the delete waited for the pool's busy threads";
        }
        work.release();
        advance(1.1);
        settle();
        EXPECT_FALSE(recordUnder(ref, client)) << "the save under way brought the deleted record back";
        if (copy)
            owner->controller->disconnect(*copy);
    }
}

} // namespace removedpresencetest
