#include "core/coding/Record.h"
#include "core/document/sync/DocumentSync.h"

#include "DocumentChecks.h"
#include "core/document/sync/NodeSync.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace synccollecttest {

using testing::add;
using testing::firstPage;

std::string text(const Bytes& bytes) {
    return std::string(bytes.data.begin(), bytes.data.end());
}

std::set<std::string> valueKeys(const NodeChange& c) {
    std::set<std::string> keys;
    const Json object = parseJson(text(c.values));
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

std::vector<NodeChange> nodeChanges(const std::vector<SyncChange>& changes) {
    std::vector<NodeChange> out;
    for (const SyncChange& c : changes) {
        if (const NodeChange* n = c.nodeChange())
            out.push_back(*n);
    }
    return out;
}

std::vector<std::string> describe(const std::vector<NodeChange>& changes) {
    std::vector<std::string> out;
    for (const NodeChange& c : changes)
        out.push_back(std::string(toString(c.kind)) + " " + c.ref.description());
    return out;
}

std::vector<std::string> groupNames() {
    std::vector<std::string> names;
    for (const SyncGroup& g : NodeSync::groups())
        names.emplace_back(g.name);
    return names;
}

// The layer changes between `before` and `doc` for the ids `doc` logged since `before` was taken.
std::vector<NodeChange> collect(Document& doc, const Document& before) {
    const std::set<NodeID> ids = doc.takeChanges().ids();
    const std::vector<NodeID> list(ids.begin(), ids.end());
    return nodeChanges(DocumentSync::syncChanges(doc, before, list, DocumentLevel::excluded));
}

// A component with a group holding a rectangle, and an instance of it on the page whose layers
// mirror the component's by source id.
struct InstanceFixture {
    Document doc;
    NodeID page, component, componentGroup, componentRect, instance, group, rect;

    InstanceFixture() {
        page = firstPage(doc);
        component = add(doc, NodeKind::component, page, "Button");
        componentGroup = add(doc, NodeKind::group, component, "Group");
        componentRect = add(doc, NodeKind::rectangle, componentGroup, "Fill");
        instance = doc.create(NodeKind::instance, "Button", page, std::nullopt, [&](Node& n) {
            n.componentID = component;
            n.sourceID = component;
        });
        group = doc.create(NodeKind::group, "Group", instance, std::nullopt,
                           [&](Node& n) { n.sourceID = componentGroup; });
        rect = doc.create(NodeKind::rectangle, "Fill", group, std::nullopt,
                          [&](Node& n) { n.sourceID = componentRect; });
        (void)doc.takeChanges();
    }
};

TEST(SyncCollect, NothingToCollect) {
    Document doc;
    EXPECT_TRUE(DocumentSync::syncChanges(doc, doc, {}, DocumentLevel::excluded).empty());
    EXPECT_TRUE(DocumentSync::syncChanges(doc, doc, {}, DocumentLevel::included).empty());
    const std::vector<NodeID> ids = doc.allNodeIDs();
    EXPECT_FALSE(DocumentSync::makeBatch(doc, doc, ids));
    EXPECT_EQ(doc.sync().clock, 0u);
}

TEST(SyncCollect, CreatedThenDeletedOrNamedTwice) {
    Document doc;
    const Document before = doc;
    const NodeID a = add(doc, NodeKind::rectangle, firstPage(doc), "A");
    const NodeID b = add(doc, NodeKind::rectangle, firstPage(doc), "B");
    doc.remove(b);
    const std::vector<NodeID> ids{a, b, a, a};
    EXPECT_EQ(describe(nodeChanges(DocumentSync::syncChanges(doc, before, ids, DocumentLevel::excluded))),
              std::vector<std::string>{"create " + a.description()});
}

TEST(SyncCollect, CreatesComeParentsFirstThenUpdatesThenDeletes) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID old = add(doc, NodeKind::rectangle, page, "Old");
    const NodeID renamed = add(doc, NodeKind::rectangle, page, "Renamed");
    (void)doc.takeChanges();
    const Document before = doc;
    // The child's id is smaller than its frame's.
    const NodeID child = doc.newID();
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    doc.insert(Node::make(NodeKind::rectangle, child, "Child"), frame);
    const NodeID sibling = add(doc, NodeKind::rectangle, page, "Sibling");
    doc.remove(old);
    doc.mutate(renamed, [](Node& n) { n.name = "New name"; });
    const std::vector<NodeChange> changes = collect(doc, before);
    EXPECT_EQ(describe(changes),
              (std::vector<std::string>{"create " + frame.description(), "create " + sibling.description(),
                                        "create " + child.description(), "update " + renamed.description(),
                                        "delete " + old.description()}));
}

TEST(SyncCollect, UpdatesCarryOnlyTheChangedGroups) {
    Document doc;
    const NodeID rect = add(doc, NodeKind::rectangle, firstPage(doc), "Box");
    doc.mutate(rect, [](Node& n) { n.opacity = 0.5; });
    (void)doc.takeChanges();
    struct Case {
        const char* label;
        void (*edit)(Node&);
        std::vector<std::string> groups;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"rename", [](Node& n) { n.name = "Renamed"; }, {"name"}, {"name"}},
        {"fill style", [](Node& n) { n.fillStyle = "S:1"; }, {"fills"}, {"fillStyle", "fills"}},
        {"opacity back to its default", [](Node& n) { n.opacity = 1; }, {"opacity"}, {}},
        {"two groups sorted",
         [](Node& n) {
             n.visible = false;
             n.aspectLocked = true;
         },
         {"constraints", "visible"},
         {"aspectLocked", "visible"}},
        {"kind", [](Node& n) { n.kind = NodeKind::ellipse; }, {"kind"}, {"kind"}},
    };
    for (const Case& c : cases) {
        Document copy = doc;
        copy.mutate(rect, c.edit);
        const std::vector<NodeChange> changes = collect(copy, doc);
        ASSERT_EQ(changes.size(), 1u) << c.label;
        EXPECT_EQ(changes[0].kind, NodeChange::Kind::update) << c.label;
        EXPECT_EQ(changes[0].ref, (NodeRef{rect, {}})) << c.label;
        EXPECT_EQ(changes[0].groups, c.groups) << c.label;
        EXPECT_EQ(valueKeys(changes[0]), c.keys) << c.label << ": " << text(changes[0].values);
    }
    Document copy = doc;
    copy.mutate(rect, [](Node& n) { n.opacity = 1; });
    EXPECT_EQ(text(collect(copy, doc).at(0).values), "{}");
}

TEST(SyncCollect, ACreateCarriesTheWholeLayerWithoutChildren) {
    Document doc;
    const Document before = doc;
    const NodeID frame = add(doc, NodeKind::frame, firstPage(doc), "Frame");
    add(doc, NodeKind::rectangle, frame, "Child");
    const std::vector<NodeID> ids{frame};
    const std::vector<NodeChange> changes =
        nodeChanges(DocumentSync::syncChanges(doc, before, ids, DocumentLevel::excluded));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].groups, groupNames());
    const std::set<std::string> keys = valueKeys(changes[0]);
    EXPECT_TRUE(keys.contains("id") && keys.contains("kind") && keys.contains("name"));
    EXPECT_FALSE(keys.contains("children"));
    EXPECT_EQ(decodeJson<Node>(parseJson(text(changes[0].values))).parent, firstPage(doc));
}

TEST(SyncCollect, DeletesNameWhatTravelsOnItsOwn) {
    InstanceFixture f;
    const NodeID frame = add(f.doc, NodeKind::frame, f.page, "Frame");
    const NodeID a = add(f.doc, NodeKind::rectangle, frame, "A");
    const NodeID b = add(f.doc, NodeKind::rectangle, frame, "B");
    (void)f.doc.takeChanges();
    struct Case {
        const char* label;
        NodeID removed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"frame with two children",
         frame,
         {"delete " + frame.description(), "delete " + a.description(), "delete " + b.description()}},
        {"instance with its layers", f.instance, {"delete " + f.instance.description()}},
        {"a mirrored layer", f.rect, {}},
    };
    for (const Case& c : cases) {
        Document copy = f.doc;
        copy.remove(c.removed);
        std::vector<NodeChange> changes = collect(copy, f.doc);
        std::erase_if(changes, [](const NodeChange& n) { return n.kind != NodeChange::Kind::delete_; });
        EXPECT_EQ(describe(changes), c.expected) << c.label;
        for (const NodeChange& d : changes) {
            EXPECT_TRUE(d.groups.empty()) << c.label;
            EXPECT_TRUE(d.values.data.empty()) << c.label;
        }
    }
}

TEST(SyncCollect, InstanceLayersSendOnlyTheirOverrides) {
    InstanceFixture f;
    const NodeRef expected{f.instance, {f.componentGroup, f.componentRect}};
    EXPECT_EQ(DocumentSync::ref(f.doc, f.rect), expected);
    EXPECT_EQ(DocumentSync::ref(f.doc, f.instance), (NodeRef{f.instance, {}}));

    Document first = f.doc;
    first.mutate(f.rect, [](Node& n) { n.fills = std::vector<Paint>{Paint::solid({1, 0, 0, 1}, 1)}; });
    std::vector<NodeChange> changes = collect(first, f.doc);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].ref, expected);
    EXPECT_EQ(changes[0].groups, (std::vector<std::string>{"fills", "overrides"}));

    Document second = first;
    second.mutate(f.rect, [](Node& n) { n.fills = std::vector<Paint>{Paint::solid({0, 1, 0, 1}, 1)}; });
    changes = collect(second, first);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].groups, std::vector<std::string>{"fills"});

    Document moved = f.doc;
    moved.mutate(f.rect, [](Node& n) { n.transform.tx = 30; });
    EXPECT_TRUE(collect(moved, f.doc).empty());

    // A new layer of the component produces one create; the instance's new mirror of it nothing.
    Document grown = f.doc;
    const NodeID added = add(grown, NodeKind::ellipse, f.component, "Dot");
    grown.create(NodeKind::ellipse, "Dot", f.instance, std::nullopt, [&](Node& n) { n.sourceID = added; });
    changes = collect(grown, f.doc);
    std::erase_if(changes, [](const NodeChange& n) { return n.kind == NodeChange::Kind::update; });
    EXPECT_EQ(describe(changes), std::vector<std::string>{"create " + added.description()});
}

TEST(SyncCollect, ReferencesResolveBack) {
    InstanceFixture f;
    for (NodeID id : f.doc.allNodeIDs()) {
        const std::optional<NodeRef> r = DocumentSync::ref(f.doc, id);
        ASSERT_TRUE(r) << id.description();
        EXPECT_EQ(DocumentSync::resolve(f.doc, *r), id) << r->description();
    }
    EXPECT_FALSE(DocumentSync::ref(f.doc, NodeID(9, 9)));
    struct Case {
        NodeRef ref;
        std::optional<NodeID> expected;
    };
    const Case cases[] = {
        {{NodeID(9, 9), {}}, std::nullopt},
        {{f.instance, {f.componentRect}}, std::nullopt},
        {{f.instance, {f.componentGroup}}, f.group},
        {{f.page, {}}, f.page},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentSync::resolve(f.doc, c.ref), c.expected) << c.ref.description();

    // A path leads only through an instance. Once its root is a frame (a peer detached it), a path
    // written before names nothing, even where the source ids of the layers still line up: after a
    // detach a nested instance's source is its component, which an older path may name too.
    Document detached = f.doc;
    detached.mutate(f.instance, [](Node& n) { n.kind = NodeKind::frame; });
    EXPECT_EQ(DocumentSync::resolve(detached, NodeRef{f.instance, {f.componentGroup}}), std::nullopt);
    EXPECT_EQ(DocumentSync::resolve(detached, NodeRef{f.instance, {}}), f.instance);

    // A chain of source ids broken on the way up cannot be named.
    f.doc.mutate(f.group, [](Node& n) { n.sourceID.reset(); });
    EXPECT_FALSE(DocumentSync::ref(f.doc, f.rect));
}

TEST(SyncCollect, DocumentLevelChanges) {
    Document doc;
    doc.styles["S:keep"] = Style("S:keep", StyleKind::paint, "Keep");
    doc.styles["S:gone"] = Style("S:gone", StyleKind::paint, "Gone");
    doc.addImage(std::vector<std::uint8_t>{1, 2, 3});
    const Document before = doc;

    doc.name = "Renamed";
    doc.styles.erase("S:gone");
    doc.styles["S:keep"].name = "Kept";
    doc.styles["S:new"] = Style("S:new", StyleKind::text, "New");
    doc.removeImage(ImageAsset::contentHash(std::vector<std::uint8_t>{1, 2, 3}));
    const ImageAssetPtr image = doc.addImage(std::vector<std::uint8_t>{4, 5});
    VariableCollection first("C:1", "First");
    VariableCollection second("C:1", "Second");
    doc.collections = {first, second};

    const std::vector<SyncChange> changes =
        DocumentSync::syncChanges(doc, before, {}, DocumentLevel::included);
    const std::vector<SyncChange> expected{
        SyncChange::documentName("Renamed"),
        SyncChange::style("S:keep", doc.styles["S:keep"]),
        SyncChange::style("S:new", doc.styles["S:new"]),
        SyncChange::style("S:gone", std::nullopt),
        SyncChange::collection("C:1", first),
        SyncChange::image(image->hash(), Bytes{image->data()}),
    };
    EXPECT_EQ(changes, expected);
    EXPECT_TRUE(DocumentSync::syncChanges(doc, before, {}, DocumentLevel::excluded).empty());
}

TEST(SyncCollect, MakeBatchStampsWhatItSends) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID a = add(doc, NodeKind::rectangle, page, "A");
    const NodeID b = add(doc, NodeKind::rectangle, page, "B");
    Document before = doc;
    std::set<NodeID> ids = doc.takeChanges().ids();
    std::optional<SyncBatch> batch =
        DocumentSync::makeBatch(doc, Document::empty(), std::vector<NodeID>(ids.begin(), ids.end()));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->stamp, (SyncStamp{1, doc.clientID()}));
    EXPECT_EQ(doc.sync().nodeStamps.at(a).size(), 37u);

    doc.mutate(a, [](Node& n) {
        n.name = "A2";
        n.fills = std::vector<Paint>{};
    });
    doc.remove(b);
    doc.comments["T"] = CommentThread("T", page, std::nullopt, {}, {}, {}, false, {});
    ids = doc.takeChanges().ids();
    batch = DocumentSync::makeBatch(doc, before, std::vector<NodeID>(ids.begin(), ids.end()));
    ASSERT_TRUE(batch);
    const SyncStamp stamp{2, doc.clientID()};
    EXPECT_EQ(batch->stamp, stamp);
    EXPECT_EQ(doc.sync().clock, 2u);
    EXPECT_EQ(doc.sync().nodeStamps.at(a).at("fills"), stamp);
    EXPECT_EQ(doc.sync().nodeStamps.at(a).at("name"), stamp);
    EXPECT_EQ(doc.sync().nodeStamps.at(a).at("opacity"), (SyncStamp{1, doc.clientID()}));
    EXPECT_FALSE(doc.sync().nodeStamps.contains(b));
    EXPECT_EQ(doc.sync().entryStamps.at("comment:T"), stamp);
}

TEST(SyncCollect, AnExhaustedClockSendsNothingRatherThanWrapping) {
    Document doc;
    doc.writeSync().clock = std::numeric_limits<std::uint64_t>::max();
    const Document before = doc;
    doc.name = "Changed";
    EXPECT_FALSE(DocumentSync::makeBatch(doc, before, {}));
    EXPECT_EQ(doc.sync().clock, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(doc.sync().entryStamps.empty());
}

TEST(SyncCollect, LayersThatCannotBeWrittenAreLeftOut) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID rect = add(doc, NodeKind::rectangle, page, "Box");
    (void)doc.takeChanges();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    Document created = doc;
    const NodeID broken =
        created.create(NodeKind::rectangle, "Broken", page, std::nullopt, [&](Node& n) { n.opacity = nan; });
    const std::vector<NodeChange> creates = collect(created, doc);
    for (const NodeChange& c : creates)
        EXPECT_NE(c.ref.root, broken) << "a create of an unwritable layer travelled";

    // A non-finite number outside the groups sent does not hold back the others.
    Document updated = doc;
    updated.mutate(rect, [&](Node& n) {
        n.cornerSmoothing = nan;
        n.name = "Renamed";
    });
    std::vector<NodeChange> changes = collect(updated, doc);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].groups, std::vector<std::string>{"name"});
    EXPECT_EQ(valueKeys(changes[0]), std::set<std::string>{"name"});

    Document cornersOnly = doc;
    cornersOnly.mutate(rect, [&](Node& n) { n.cornerSmoothing = nan; });
    EXPECT_TRUE(collect(cornersOnly, doc).empty());

    // Later steps that do not touch the broken group travel as usual.
    Document renamedAgain = updated;
    (void)renamedAgain.takeChanges();
    renamedAgain.mutate(rect, [](Node& n) { n.name = "Again"; });
    changes = collect(renamedAgain, updated);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(valueKeys(changes[0]), std::set<std::string>{"name"});
}

} // namespace synccollecttest
} // namespace pelto
