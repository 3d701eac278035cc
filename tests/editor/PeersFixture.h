#pragma once

// Editors of one shared document joined by a local hub, for the collaboration tests.

#include "EditorFixture.h"

#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"

#include <memory>
#include <string>
#include <vector>

namespace pelto::test {

// Editors of one shared document, each with its own client number, joined by one hub. Each editor's
// live preview is streamed to the others as the presence sync would.
struct Peers {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::vector<std::unique_ptr<Editor>> editors;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;

    Peers(const Document& shared, int count, std::uint64_t seed = 1) : hub(seed) {
        for (int i = 0; i < count; ++i) {
            Document copy = shared;
            const auto client = static_cast<std::uint32_t>(i + 1);
            copy.setClientID(client);
            editors.push_back(std::make_unique<Editor>(std::move(copy), clock));
            sessions.push_back(std::make_unique<CollaborationSession>(*editors.back(), hub.connect(client)));
        }
        for (std::size_t i = 0; i < editors.size(); ++i) {
            Editor* e = editors[i].get();
            const std::uint32_t client = e->document().clientID();
            QObject::connect(e, &Editor::previewChanged, [this, e, client] {
                if (const auto preview = e->gesturePreview())
                    for (auto& s : sessions)
                        s->receivePreview(client, *preview);
            });
            QObject::connect(e, &Editor::previewEnded, [this, client](std::optional<SyncStamp> stamp) {
                for (auto& s : sessions)
                    s->receivePreviewEnd(client, stamp);
            });
            sessions[i]->start();
        }
    }
    Editor& operator[](std::size_t i) { return *editors[i]; }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            hub.deliver(true);
            clock->advance(1);
        }
    }
};

inline void expectSameDocuments(const Document& x, const Document& y, const std::string& label) {
    ASSERT_EQ(x.allNodeIDs(), y.allNodeIDs()) << label;
    for (NodeID id : x.allNodeIDs())
        EXPECT_TRUE(*x.find(id) == *y.find(id)) << label << ": layer " << id.raw;
    EXPECT_EQ(x.pages(), y.pages()) << label;
    EXPECT_EQ(x.name, y.name) << label;
}

inline void expectSameDocuments(Editor& a, Editor& b, const std::string& label) {
    expectSameDocuments(a.document(), b.document(), label);
}

} // namespace pelto::test
