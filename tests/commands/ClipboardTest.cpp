// The clipboard record: what copy and cut put in it, its JSON, the editor token, and the checks that
// refuse a record from another process whose layer trees do not hold together.

#include "CommandsFixture.h"

#include "commands/Clipboard.h"
#include "commands/Paste.h"
#include "core/coding/Json.h"

#include <set>

namespace pelto::test {
namespace {

using namespace commands;

TEST(CopyTest, RootsCarryTheirPagePlacementAndTheirSubtrees) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 50}, {200, 200}}, "Card");
    f.change(frame, [](Node& n) {
        n.transform = AffineTransform::rotation(0.5)
                          .concatenating(AffineTransform::scale(2, 1.5))
                          .concatenating(AffineTransform::translation(100, 50));
    });
    const NodeID child = f.add(NodeKind::group, frame, {{10, 20}, {40, 40}});
    const NodeID grandchild = f.add(NodeKind::rectangle, child, {{5, 5}, {10, 10}});
    const NodeID other = f.add(NodeKind::ellipse, f.page, {{400, 0}, {30, 30}});
    Editor& e = f.start();

    e.select(std::vector<NodeID>{other, grandchild, child});
    const std::optional<ClipboardPayload> p = makePayload(e);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->roots, (std::vector<NodeID>{child, other}));
    ASSERT_EQ(p->nodes.size(), 3u);
    EXPECT_EQ(p->nodes[0].id, child);
    EXPECT_EQ(p->nodes[1].id, grandchild);
    EXPECT_EQ(p->nodes[2].id, other);
    EXPECT_EQ(p->nodes[0].transform, f.d().absoluteTransform(child));
    EXPECT_EQ(p->nodes[1].transform, f.n(grandchild).transform);
    EXPECT_EQ(p->sourceParents, (std::vector<NodeID>{frame, f.page}));
    EXPECT_EQ(p->sourcePage, f.page);
    const std::vector<NodeID> roots{child, other};
    EXPECT_TRUE(near(p->bounds, f.d().absoluteBounds(roots)));

    // The JSON reads back as the same record.
    const std::optional<std::string> bytes = copyPayload(e);
    ASSERT_TRUE(bytes);
    const std::optional<ClipboardPayload> back = ClipboardPayload::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roots, p->roots);
    EXPECT_EQ(back->nodes, p->nodes);
    EXPECT_EQ(back->sourceParents, p->sourceParents);
    EXPECT_EQ(back->documentToken, p->documentToken);
    EXPECT_EQ(f.steps(), 0u);

    e.clearSelection();
    EXPECT_FALSE(copyPayload(e));
}

TEST(CopyTest, CarriesEachShownImageOnceAndOnlyImagesTheDocumentHolds) {
    CommandsFixture f;
    const std::string hash = f.doc.addImage(std::vector<std::uint8_t>{1, 2, 3, 4, 5})->hash();
    const std::string missing(32, 'a');
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{20, 0}, {10, 10}});
    f.change(a, [&](Node& n) { n.fills = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fill)}; });
    f.change(b, [&](Node& n) {
        n.strokes = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fill),
                                       Paint::image(missing, ImageScaleMode::fill)};
    });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a, b});
    const std::optional<ClipboardPayload> p = ClipboardPayload::decode(*copyPayload(e));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->images.size(), 1u);
    EXPECT_EQ(p->images.at(hash), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(CopyTest, CutDeletesOnlyWhenSomethingWasCopied) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    EXPECT_FALSE(cutSelection(e));
    EXPECT_EQ(f.steps(), 0u);
    e.select(std::vector<NodeID>{a});
    EXPECT_TRUE(cutSelection(e));
    EXPECT_FALSE(f.d().contains(a));
    EXPECT_EQ(f.lastStep(), "Delete");
}

TEST(DocumentTokenTest, StaysForOneEditorAndNeverRepeatsForAnother) {
    std::set<std::string> seen;
    std::string first;
    for (int i = 0; i < 50; ++i) {
        // Editors made and destroyed one after another, often at the same address.
        CommandsFixture f;
        Editor& e = f.start();
        const std::string token = documentToken(e);
        EXPECT_EQ(documentToken(e), token);
        EXPECT_TRUE(seen.insert(token).second) << token;
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(token.find_first_not_of("0123456789"), std::string::npos);
    }
}

// A valid record to damage: a frame holding a group holding a rectangle, and a second root.
struct Record {
    CommandsFixture f;
    NodeID frame, group, rect, other;
    Json json;
    Record() {
        frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
        group = f.add(NodeKind::group, frame, {{10, 10}, {50, 50}});
        rect = f.add(NodeKind::rectangle, group, {{0, 0}, {50, 50}});
        other = f.add(NodeKind::rectangle, f.page, {{200, 0}, {10, 10}});
        Editor& e = f.start();
        e.select(std::vector<NodeID>{frame, other});
        json = parseJson(*copyPayload(e));
    }
    Json& node(NodeID id) {
        for (Json& n : json["nodes"])
            if (n["id"] == id.raw)
                return n;
        throw std::logic_error("no such node");
    }
};

TEST(PayloadCheckTest, RefusesRecordsWhoseTreesDoNotHoldTogether) {
    struct Case {
        const char* what;
        std::function<void(Record&)> damage;
    };
    const Case cases[] = {
        {"no token", [](Record& r) { r.json.erase("documentToken"); }},
        {"no images", [](Record& r) { r.json.erase("images"); }},
        {"token of the wrong type", [](Record& r) { r.json["documentToken"] = 12; }},
        {"bounds of the wrong shape",
         [](Record& r) {
             r.json["bounds"] = Json::array({1, 2, 3, 4});
         }},
        {"no roots", [](Record& r) { r.json["roots"] = Json::array(); }},
        {"a parent list of another length", [](Record& r) { r.json["sourceParents"].erase(0); }},
        {"a root that is no layer of the record", [](Record& r) { r.json["roots"][0] = 999999; }},
        {"a root listed twice", [](Record& r) { r.json["roots"][1] = r.frame.raw; }},
        {"a root that is a child of another root", [](Record& r) { r.json["roots"][1] = r.group.raw; }},
        {"a missing child", [](Record& r) { r.node(r.group)["children"].push_back(424242); }},
        {"a child whose parent is another layer", [](Record& r) { r.node(r.rect)["parent"] = r.frame.raw; }},
        {"a child listed twice", [](Record& r) { r.node(r.group)["children"].push_back(r.rect.raw); }},
        {"a layer that lists itself",
         [](Record& r) { r.node(r.rect)["children"] = Json::array({r.rect.raw}); }},
        {"a cycle",
         [](Record& r) {
             r.node(r.rect)["children"] = Json::array({r.group.raw});
             r.node(r.group)["parent"] = r.rect.raw;
         }},
        {"a layer reached from no root",
         [](Record& r) {
             Json stray = r.node(r.rect);
             stray["id"] = 777777;
             r.json["nodes"].push_back(stray);
         }},
        {"two layers with one id", [](Record& r) { r.json["nodes"].push_back(r.node(r.other)); }},
        {"a page", [](Record& r) { r.node(r.other)["kind"] = "page"; }},
        {"a layer the node coding refuses", [](Record& r) { r.node(r.rect)["opacity"] = "half"; }},
        {"image text that is no Base64", [](Record& r) { r.json["images"]["abc"] = "%%%"; }},
    };
    for (const Case& c : cases) {
        Record r;
        c.damage(r);
        const std::string bytes = writeJson(r.json);
        EXPECT_FALSE(ClipboardPayload::decode(bytes)) << c.what;
        // Pasting it changes nothing and makes no step.
        Editor& e = r.f.editor();
        const Document before = e.document();
        e.select(std::vector<NodeID>{r.other});
        paste(e, bytes);
        pasteOverSelection(e, bytes);
        pasteReplacingSelection(e, bytes);
        EXPECT_EQ(r.f.steps(), 0u) << c.what;
        EXPECT_EQ(e.document().allNodeIDs(), before.allNodeIDs()) << c.what;
        EXPECT_EQ(e.selection(), std::vector<NodeID>{r.other}) << c.what;
    }
    Record intact;
    EXPECT_TRUE(ClipboardPayload::decode(writeJson(intact.json)));
    EXPECT_FALSE(ClipboardPayload::decode("{\"roots\": [1, 2"));
    EXPECT_FALSE(ClipboardPayload::decode(""));
}

TEST(PayloadCheckTest, BoundsImageBytesAndLayerCount) {
    Record r;
    r.json["images"]["a"] = "AAAAAAAA"; // 6 bytes
    r.json["images"]["b"] = "AAAA";     // 3 bytes
    const std::string bytes = writeJson(r.json);
    EXPECT_TRUE(ClipboardPayload::decode(bytes, {.nodes = 4, .imageBytes = 9}));
    EXPECT_FALSE(ClipboardPayload::decode(bytes, {.nodes = 4, .imageBytes = 8}));
    EXPECT_FALSE(ClipboardPayload::decode(bytes, {.nodes = 3, .imageBytes = 9}));
}

} // namespace
} // namespace pelto::test
