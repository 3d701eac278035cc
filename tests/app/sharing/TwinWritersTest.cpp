// Two copies of one home, copied after its first start (the same account, the same client number),
// have the shared file open at the same state, and each makes a layer: both layers are drawn the same
// id. The other copy renamed the file first, so its layer's stamp is past this copy's and no store
// refuses it. Its batch reaches this copy, by the store or by the live link, while this copy's own
// batch has not reached the store, or has and the store's answer is still on its way. Both copies and
// a newcomer must end with both layers, each under an id of its own.

#include "ShareFixture.h"

#include "cloud/CloudSharing.h"
#include "editor/CollaborationSession.h"

#include <set>

namespace twinwriterstest {

using namespace pelto;
using namespace pelto::sharetesting;

using Layers = std::set<std::pair<std::uint64_t, std::string>>;

Layers layersOf(const Editor& e) {
    Layers layers;
    for (const NodeID id : e.document().allNodeIDs())
        if (const Node* node = e.document().find(id))
            layers.emplace(id.raw, node->name);
    return layers;
}

/// The id of the layer named `name`, or none.
std::optional<std::uint64_t> idOf(const Layers& layers, const std::string& name) {
    for (const auto& [id, layer] : layers)
        if (layer == name)
            return id;
    return std::nullopt;
}

class TwinWriters : public ShareFixture {};

TEST_F(TwinWriters, ABatchUnderTheOwnNumberThisCopyNeverSentMovesWhatItHasNotStoredFirst) {
    enum class Road { store, liveLink };
    enum class Own { notStored, answerOnItsWay };
    struct Case {
        const char* what;
        Road road;
        Own own;
    };
    const std::vector<Case> cases{
        {"by the store, this copy's batch not stored", Road::store, Own::notStored},
        {"by the store, the answer to this copy's batch on its way", Road::store, Own::answerOnItsWay},
        {"by the live link, this copy's batch not stored", Road::liveLink, Own::notStored},
        {"by the live link, the answer to this copy's batch on its way", Road::liveLink, Own::answerOnItsWay},
    };
    constexpr std::uint32_t client = 4242;
    const std::string hereName = "Made here \U0001F419 a\u0308",
                      twinName = "Made by the twin \U0001F98A e\u0301";
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(++row);
        const CloudProjectRef ref = sharedProject();
        auto blockable = std::make_shared<BlockableStore>(open("alice"));
        auto here = side(blockable, "alice-" + n);
        auto twin = side(open("alice"), "alice-twin-" + n);
        auto late = side(carol, "carol-" + n);
        Document base;
        base.setClientID(client);
        const auto openOn = [&](Side& s, const Document& doc, const CloudProjectRef& project,
                                const std::string& file) {
            auto e = std::make_unique<Editor>(Document(doc), clock);
            e->setFilePath(this->file(file).string());
            s.projects->remember(project, this->file(file));
            s.controller->connect(*e, project, false);
            return e;
        };
        auto hereEditor = openOn(*here, base, ref, "Plans-" + n + ".pelt");
        auto twinEditor = openOn(*twin, base, ref, "Twin-" + n + ".pelt");
        settle();
        CloudTransport& hereTransport = *here->controller->transport(*hereEditor);
        CloudTransport& twinTransport = *twin->controller->transport(*twinEditor);

        std::vector<SyncBatch> twinSent;
        QObject::connect(twinEditor.get(), &Editor::outgoing,
                         [&](const SyncBatch& b) { twinSent.push_back(b); });
        twinEditor->perform("Rename", [](Document& d) { d.name = "Plans, renamed by the twin"; });
        twinEditor->perform("Add",
                            [&](Document& d) { d.create(NodeKind::rectangle, twinName, d.pages().front()); });
        settle();
        ASSERT_EQ(twinSent.size(), 2u);
        ASSERT_TRUE(twinTransport.pending().empty()) << "the twin's batches never reached the store";

        if (c.own == Own::notStored)
            blockable->blocked = true;
        else if (c.road == Road::store)
            hereTransport.refresh(); // reads the twin's batches; they are delivered once events go through
        hereEditor->perform("Add",
                            [&](Document& d) { d.create(NodeKind::rectangle, hereName, d.pages().front()); });
        if (c.own == Own::notStored) {
            settle();
            blockable->blocked = false;
            ASSERT_EQ(hereTransport.pending().size(), 1u);
        }
        if (c.road == Road::liveLink)
            here->controller->session(*hereEditor)->receiveLive(ReceivedBatch{client, twinSent.back()});
        else if (c.own == Own::notStored)
            hereTransport.refresh();
        settle();
        for (int round = 0; round < 3; ++round)
            for (CloudTransport* t : {&hereTransport, &twinTransport}) {
                t->zoneIsReady();
                settle();
            }
        EXPECT_TRUE(hereTransport.pending().empty());

        auto lateEditor = openOn(
            *late,
            [&] {
                Document doc = base;
                doc.setClientID(99);
                return doc;
            }(),
            joined(ref), "Joined-" + n + ".pelt");
        settle();

        const Layers hereLayers = layersOf(*hereEditor), twinLayers = layersOf(*twinEditor),
                     lateLayers = layersOf(*lateEditor);
        const std::optional<std::uint64_t> hereID = idOf(lateLayers, hereName),
                                           twinID = idOf(lateLayers, twinName);
        EXPECT_TRUE(hereID) << "this copy's layer was lost";
        EXPECT_TRUE(twinID) << "the twin's layer was lost";
        EXPECT_NE(hereID, twinID) << "both layers under one id";
        EXPECT_EQ(hereLayers, lateLayers) << "this copy parts from the newcomer";
        EXPECT_EQ(twinLayers, lateLayers) << "the twin parts from the newcomer";
        EXPECT_EQ(lateEditor->document().name, "Plans, renamed by the twin");
        EXPECT_EQ(hereEditor->document().name, "Plans, renamed by the twin");
    }
}

} // namespace twinwriterstest
