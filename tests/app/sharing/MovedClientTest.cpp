// Another writer uses this copy's client number (the same home copied to another computer), and this
// copy moves to a fresh number: because the store refused its batch's name, or because the store
// brought a batch under the number that this copy never sent. A peer linked to this copy over a real
// live link on loopback then meets it under the new number: this copy's next edits and the end of its
// gesture's preview arrive over the link while the store cannot take batches, and the presence record
// under the old number is gone.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"
#include "cloud/CloudSharing.h"
#include "core/model/Node.h"
#include "editor/CollaborationSession.h"

#include <set>

namespace movedclienttest {

using namespace pelto;
using namespace pelto::sharetesting;

class MovedClient : public ShareFixture {
protected:
    std::unique_ptr<Side> linkedSide(std::shared_ptr<cloud::Backend> store, const std::string& name) {
        auto s = side(std::move(store), name);
        s->makeLink = loopbackLink;
        s->controller = makeController(*s);
        return s;
    }

    /// `base` as `client` has it, open in `s` as a file of `project`.
    std::unique_ptr<Editor> openOn(Side& s, const Document& base, std::uint32_t client,
                                   const CloudProjectRef& project, const std::string& name) {
        Document doc = base;
        doc.setClientID(client);
        auto e = std::make_unique<Editor>(std::move(doc), clock);
        e->setFilePath(file(name).string());
        s.projects->remember(project, file(name));
        s.controller->connect(*e, project, false);
        return e;
    }

    /// Whether the store holds a presence record under `client`.
    bool recordUnder(const CloudProjectRef& ref, std::uint32_t client) {
        const std::string name = "presence-" + std::to_string(client);
        auto found = alice->fetchRecords(cloud::Scope::privateDatabase, {{name, CloudSharing::zoneID(ref)}});
        return !found.empty() && found[0].record.has_value();
    }
};

TEST_F(MovedClient, PresenceAndTheLiveLinkGoOnUnderTheFreshNumber) {
    enum class Road { nameRefused, batchUnderOwnNumber };
    struct Case {
        const char* what;
        Road road;
    };
    const std::vector<Case> cases{
        {"the store refuses the name of this copy's batch", Road::nameRefused},
        {"the store brings a batch under this copy's number that it never sent", Road::batchUnderOwnNumber},
    };
    constexpr std::uint32_t client = 4242, peerClient = 99;
    const std::string liveName = "Renamed live \U0001F419 a\u0308";
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(++row);
        const CloudProjectRef ref = sharedProject();
        auto blockable = std::make_shared<BlockableStore>(open("alice"));
        auto here = linkedSide(blockable, "alice-" + n);
        auto peer = linkedSide(carol, "carol-" + n);
        Document base;
        base.setClientID(client);
        auto hereEditor = openOn(*here, base, client, ref, "Plans-" + n + ".pelt");
        auto peerEditor = openOn(*peer, base, peerClient, joined(ref), "Joined-" + n + ".pelt");
        // The other writer: the same number at the same state, with no presence of its own.
        Editor other(Document(base), clock);
        auto otherTransport = std::shared_ptr<CloudTransport>(transport(open("alice"), ref));
        CollaborationSession otherSession(other, otherTransport);
        otherSession.start();
        settle();
        CloudTransport& hereTransport = *here->controller->transport(*hereEditor);
        CloudTransport& peerTransport = *peer->controller->transport(*peerEditor);
        PresenceSync& herePresence = *here->controller->presence(*hereEditor);

        // Both copies learn each other from their records, and their links connect.
        auto meetUnder = [&](std::uint32_t number) {
            return waitUntil([&] {
                advance(1.1); // the transport writes the presence record at most once a second
                hereTransport.refresh();
                peerTransport.refresh();
                settle();
                return peerEditor->presence().live().contains(number) &&
                       herePresence.link()->path(peerClient).has_value();
            });
        };
        ASSERT_TRUE(meetUnder(client));

        other.perform("Rename",
                      [](Document& d) { d.name = "Renamed by the other writer \U0001F98A e\u0301"; });
        settle();
        ASSERT_TRUE(otherTransport->pending().empty()) << "the other writer's batch never reached the store";
        if (c.road == Road::nameRefused)
            hereEditor->perform("Rename", [](Document& d) { d.name = "Renamed here"; });
        else
            hereTransport.refresh();
        settle();
        const std::uint32_t fresh = hereEditor->document().clientID();
        ASSERT_NE(fresh, client) << "this copy did not move";

        EXPECT_TRUE(meetUnder(fresh)) << "the peer never meets this copy under its new number";
        blockable->blocked = true;
        hereEditor->perform("Rename", [&](Document& d) { d.name = liveName; });
        EXPECT_TRUE(waitUntil([&] { return peerEditor->document().name == liveName; }))
            << "the edit made after the move never arrived over the link";

        NodeID frame;
        hereEditor->perform("Add frame", [&](Document& d) {
            frame = d.create(NodeKind::frame, "Frame \u2713", d.pages().front());
        });
        const bool added = waitUntil([&] { return peerEditor->document().find(frame) != nullptr; });
        EXPECT_TRUE(added) << "the layer added after the move never arrived over the link";
        if (added) {
            for (int step = 1; step <= 3; ++step)
                hereEditor->updateLive(std::vector<NodeID>{frame},
                                       [&](Node& node) { node.transform.tx = 10 * step; });
            EXPECT_TRUE(waitUntil([&] {
                return peerEditor->previewingClients() == std::set<std::uint32_t>{fresh};
            })) << "the gesture's preview never showed under the new number";
            hereEditor->commit("Move", false);
            EXPECT_TRUE(waitUntil([&] {
                const Node* moved = peerEditor->document().find(frame);
                return moved && moved->transform.tx == 30 && peerEditor->previewingClients().empty();
            })) << "the peer does not end the preview with the gesture's batch";
        }
        blockable->blocked = false;

        EXPECT_FALSE(recordUnder(ref, client)) << "the record under the old number stays";
        peerTransport.refresh();
        settle();
        std::set<std::uint32_t> present;
        for (const Peer& p : peerEditor->presence().peers())
            present.insert(p.id);
        EXPECT_EQ(present, std::set<std::uint32_t>{fresh});
        EXPECT_EQ(peer->controller->session(*peerEditor)->rejected(), 0);

        otherSession.stop();
        here->controller->disconnect(*hereEditor);
        peer->controller->disconnect(*peerEditor);
        settle();
    }
}

} // namespace movedclienttest
