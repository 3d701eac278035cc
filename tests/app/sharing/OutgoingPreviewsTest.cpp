// What leaves this copy over a real live link on loopback: a gesture's burst of steps goes out as a
// few previews, the newest last, never one per step; a gesture paused for 1.5 s sends its preview
// again so that the others keep showing it; the state carries at most 40 selected layers. The peer is
// a bare link in the test.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"
#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/LiveLink.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/model/Node.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace outgoingpreviewstest {

using namespace pelto;
using namespace pelto::sharetesting;

constexpr auto previewKind = static_cast<std::uint8_t>(livelink::Kind::preview);

class OutgoingPreviews : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ref = sharedProject();
        owner = side(alice, "alice");
        owner->makeLink = loopbackLink;
        owner->controller = makeController(*owner);
        e = editor(1, "Plans.pelt");
        owner->projects->remember(ref, file("Plans.pelt"));
        owner->controller->connect(*e, ref, false);
        sync = owner->controller->presence(*e);

        peer = loopbackLink(carolClient);
        peer->onEndpoint = [this](const LiveEndpoint& endpoint) { peerEndpoint = endpoint; };
        peer->onState = [this](std::uint32_t from, const PresenceState& state) {
            if (from == e->document().clientID())
                states.push_back(state);
        };
        peer->onMessage = [this](std::uint32_t from, std::uint8_t kind, const livelink::Bytes& payload) {
            if (from == e->document().clientID() && kind == previewKind)
                previews.emplace_back(payload.begin(), payload.end());
        };
        peer->start();
    }
    void TearDown() override {
        peer->stop();
        ShareFixture::TearDown();
    }

    /// The own presence record's live endpoint, once the link has one with addresses.
    std::optional<LiveEndpoint> ownEndpoint() {
        const std::string name = "presence-" + std::to_string(e->document().clientID());
        auto found = alice->fetchRecords(cloud::Scope::privateDatabase, {{name, CloudSharing::zoneID(ref)}});
        if (found.empty() || !found[0].record)
            return std::nullopt;
        auto entry = CloudTransport::decodePresence(*found[0].record);
        if (!entry || !entry->state.live || entry->state.live->candidates.empty())
            return std::nullopt;
        return entry->state.live;
    }

    const std::uint32_t carolClient = 77;
    CloudProjectRef ref;
    std::unique_ptr<Side> owner;
    std::unique_ptr<Editor> e;
    PresenceSync* sync = nullptr;
    std::unique_ptr<LiveLink> peer;
    std::optional<LiveEndpoint> peerEndpoint;
    std::vector<std::string> previews;
    std::vector<PresenceState> states;

    /// Lets the own link and the peer's learn each other, as their presence records make them.
    void meet() {
        std::optional<LiveEndpoint> mine;
        ASSERT_TRUE(waitUntil([&] {
            advance(1.1); // the transport writes the presence record at most once a second
            mine = ownEndpoint();
            return peerEndpoint && !peerEndpoint->candidates.empty() && mine;
        }));
        PresenceState carolState;
        carolState.name = "Carol";
        carolState.live = *peerEndpoint;
        sync->received({CloudPresenceEntry{carolClient, carolState, now, carol->currentUserRecordName()}},
                       {});
        peer->setRemote(e->document().clientID(), *mine, false);
        ASSERT_TRUE(waitUntil([&] { return sync->link()->path(carolClient).has_value(); }));
    }
};

TEST_F(OutgoingPreviews, ABurstGoesOutAsFewPreviewsAndAPausedGestureKeepsItsPreviewAlive) {
    meet();
    if (HasFatalFailure())
        return;

    // A drag of 30 steps in one go.
    NodeID frame;
    e->perform("Add frame",
               [&](Document& d) { frame = d.create(NodeKind::frame, "Frame", d.pages().front()); });
    constexpr int steps = 30;
    for (int i = 1; i <= steps; ++i)
        e->updateLive(std::vector<NodeID>{frame}, [&](Node& n) { n.transform.tx = i; });
    ASSERT_TRUE(e->isSendingPreview());
    const auto shown = e->gesturePreview();
    ASSERT_TRUE(shown);
    const std::string last = writeJson(encodeJson(*shown));
    auto newest = [&] { return !previews.empty() && previews.back() == last; };
    ASSERT_TRUE(waitUntil(newest)) << "the newest step goes out";
    EXPECT_LE(previews.size(), 3u) << "a burst is not sent step by step";

    // The gesture rests: after 1.5 s of quiet its preview goes out again, unchanged.
    const std::size_t sent = previews.size();
    now += 1.6;
    sync->tickPreviews();
    ASSERT_TRUE(waitUntil([&] { return previews.size() > sent; }));
    EXPECT_EQ(previews.back(), previews[sent - 1]);
}

TEST_F(OutgoingPreviews, TheLinkCarriesAtMost40SelectedLayersAndNoIdentity) {
    meet();
    if (HasFatalFailure())
        return;
    std::vector<NodeID> layers;
    e->perform("Add frames", [&](Document& d) {
        for (int i = 0; i < 50; ++i)
            layers.push_back(d.create(NodeKind::frame, "Frame", d.pages().front()));
    });
    e->select(layers);
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && !states.back().selection.empty(); }));
    const PresenceState& heard = states.back();
    EXPECT_EQ(heard.selection,
              std::vector<NodeID>(layers.begin(), layers.begin() + PresenceSync::liveSelection));
    EXPECT_EQ(heard.user, std::nullopt) << "the record names the person, not the link";
    EXPECT_EQ(heard.profile, std::nullopt);
}

} // namespace outgoingpreviewstest
