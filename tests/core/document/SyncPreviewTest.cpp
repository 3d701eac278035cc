#include "core/document/sync/DocumentSync.h"

#include "SyncPeers.h"

#include "TextBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace syncpreviewtest {

using testing::add;
using testing::documentDifference;
using testing::firstPage;
using testing::treeProblem;
using testing::utf8;

// A page holding frames F (with child C) and G, and rectangle R; the peer's copy makes gestures.
struct Scene {
    Document doc;
    NodeID page, f, c, g, r;

    Scene() {
        page = firstPage(doc);
        f = add(doc, NodeKind::frame, page, "F");
        c = add(doc, NodeKind::frame, f, "C");
        g = add(doc, NodeKind::frame, page, "G");
        r = add(doc, NodeKind::rectangle, page, "R");
        (void)doc.takeChanges();
    }

    // The node changes of a gesture the peer holds open, as its editor sends them.
    std::vector<SyncChange> gesture(const std::function<void(Document&)>& edit) const {
        Document peer = doc;
        peer.setClientID(9);
        (void)peer.takeChanges();
        edit(peer);
        const std::set<NodeID> ids = peer.takeChanges().ids();
        return DocumentSync::syncChanges(peer, doc, std::vector<NodeID>(ids.begin(), ids.end()),
                                         DocumentLevel::excluded);
    }

    std::vector<NodeID> entryIDs(const std::vector<PreviewEntry>& entries) const {
        std::vector<NodeID> out;
        for (const PreviewEntry& e : entries)
            out.push_back(e.id);
        return out;
    }
};

TEST(SyncPreview, ShowingAndTakingOffRestoresTheDocument) {
    Scene s;
    NodeID made, inner;
    const std::vector<SyncChange> changes = s.gesture([&](Document& d) {
        d.mutate(s.r, [](Node& n) {
            n.transform.tx = 40;
            n.opacity = 0.5;
        });
        d.move(s.g, s.f, 0);
        made = add(d, NodeKind::frame, s.c, "Made");
        inner = add(d, NodeKind::rectangle, made, "Inner");
    });
    const Document before = s.doc;
    const std::vector<PreviewEntry> entries = DocumentSync::applyPreview(s.doc, changes);
    EXPECT_EQ(s.doc.find(s.r)->transform.tx, 40);
    EXPECT_EQ(s.doc.parent(s.g), s.f);
    EXPECT_EQ(s.doc.parent(inner), made);
    EXPECT_EQ(treeProblem(s.doc), "");
    EXPECT_EQ(before.sync(), s.doc.sync());

    DocumentSync::revertPreview(s.doc, entries);
    EXPECT_EQ(documentDifference(before, s.doc), "");
    EXPECT_EQ(treeProblem(s.doc), "");
}

TEST(SyncPreview, WhatCannotBeShownIsSkipped) {
    Scene s;
    const NodeID missing(9, 500);
    const std::string underMissing =
        R"({"id":1,"kind":"rectangle","name":"X","parent":)" + missing.description() + "}";
    struct Case {
        const char* label;
        NodeChange change;
    };
    const Case cases[] = {
        {"a create under a parent this document lacks",
         {NodeChange::Kind::create, {NodeID(9, 1), {}}, {"tree"}, utf8(underMissing), std::nullopt}},
        {"a page",
         {NodeChange::Kind::create,
          {NodeID(9, 2), {}},
          {"tree"},
          utf8(R"({"id":2,"kind":"page"})"),
          std::nullopt}},
        {"an update of a missing layer",
         {NodeChange::Kind::update, {missing, {}}, {"name"}, utf8(R"({"name":"N"})"), std::nullopt}},
        {"a create of an existing layer",
         {NodeChange::Kind::create,
          {s.r, {}},
          {"name"},
          utf8(R"({"id":1,"kind":"rectangle","name":"N"})"),
          std::nullopt}},
        {"an instance layer",
         {NodeChange::Kind::update, {s.f, {s.c}}, {"name"}, utf8(R"({"name":"N"})"), std::nullopt}},
        {"a delete", {NodeChange::Kind::delete_, {s.r, {}}, {}, {}, std::nullopt}},
        {"a move under a missing parent",
         {NodeChange::Kind::update,
          {s.r, {}},
          {"tree"},
          utf8(R"({"parent":)" + missing.description() + "}"),
          std::nullopt}},
        {"values that are no object",
         {NodeChange::Kind::update, {s.r, {}}, {"name"}, utf8("[]"), std::nullopt}},
    };
    for (const Case& c : cases) {
        Document doc = s.doc;
        const std::vector<SyncChange> changes{SyncChange::documentName("N"), SyncChange::node(c.change)};
        EXPECT_TRUE(DocumentSync::applyPreview(doc, changes).empty()) << c.label;
        EXPECT_EQ(documentDifference(doc, s.doc), "") << c.label;
    }
}

TEST(SyncPreview, AMoveIntoItsOwnSubtreeIsNotShownTheRestIs) {
    Scene s;
    // The peer moved C out of F first, then F into C; here C is still inside F.
    std::vector<SyncChange> changes = s.gesture([&](Document& d) {
        d.move(s.c, s.page, std::nullopt);
        d.move(s.f, s.c, std::nullopt);
        d.mutate(s.r, [](Node& n) { n.name = "Renamed"; });
    });
    std::erase_if(changes, [&](const SyncChange& c) { return c.nodeChange()->ref.root == s.c; });
    const std::vector<PreviewEntry> entries = DocumentSync::applyPreview(s.doc, changes);
    EXPECT_EQ(s.entryIDs(entries), std::vector<NodeID>{s.r});
    EXPECT_EQ(s.doc.parent(s.f), s.page);
    EXPECT_EQ(treeProblem(s.doc), "");
}

TEST(SyncPreview, AGroupChangedSinceItWasShownKeepsThatChange) {
    Scene s;
    const std::vector<SyncChange> changes = s.gesture([&](Document& d) {
        d.mutate(s.r, [](Node& n) {
            n.opacity = 0.5;
            n.name = "Previewed";
        });
    });
    std::vector<PreviewEntry> entries = DocumentSync::applyPreview(s.doc, changes);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].shown = *s.doc.find(s.r);
    s.doc.mutate(s.r, [](Node& n) { n.opacity = 0.75; }); // the settle pass or a binding, say
    DocumentSync::revertPreview(s.doc, entries);
    EXPECT_EQ(s.doc.find(s.r)->opacity, 0.75);
    EXPECT_EQ(s.doc.find(s.r)->name, "R");
}

TEST(SyncPreview, ALayerWhosePlaceHasGoneIsRemoved) {
    Scene s;
    const std::vector<SyncChange> changes = s.gesture([&](Document& d) { d.move(s.c, s.g, std::nullopt); });
    const std::vector<PreviewEntry> entries = DocumentSync::applyPreview(s.doc, changes);
    ASSERT_EQ(s.entryIDs(entries), std::vector<NodeID>{s.c});
    // F, where C came from, goes (the preview had C outside it, so C survives that removal).
    s.doc.remove(s.f);
    ASSERT_TRUE(s.doc.contains(s.c));
    DocumentSync::revertPreview(s.doc, entries);
    EXPECT_FALSE(s.doc.contains(s.c));
    EXPECT_EQ(treeProblem(s.doc), "");
}

TEST(SyncPreview, PeersAreTakenOffInReverseOrder) {
    Scene s;
    const Document before = s.doc;
    const std::vector<SyncChange> first =
        s.gesture([&](Document& d) { d.mutate(s.r, [](Node& n) { n.transform.tx = 10; }); });
    const std::vector<SyncChange> second =
        s.gesture([&](Document& d) { d.mutate(s.r, [](Node& n) { n.visible = false; }); });
    const std::vector<PreviewEntry> a = DocumentSync::applyPreview(s.doc, first);
    const std::vector<PreviewEntry> b = DocumentSync::applyPreview(s.doc, second);
    EXPECT_EQ(s.doc.find(s.r)->transform.tx, 10);
    EXPECT_FALSE(s.doc.find(s.r)->visible);
    DocumentSync::revertPreview(s.doc, b);
    DocumentSync::revertPreview(s.doc, a);
    EXPECT_EQ(documentDifference(before, s.doc), "");
}

} // namespace syncpreviewtest
} // namespace pelto
