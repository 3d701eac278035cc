// The layer writing tools through the dispatch, on an editor that shares its document with a second
// editor over the local hub: what each tool makes, one named undo step per call, the peer seeing the
// change at once, and failing calls that leave both documents and the undo stack as they were.

#include "McpTestSupport.h"
#include "core/document/DocumentChecks.h"

#include "core/document/components/InstanceSync.h"
#include "core/model/Node.h"
#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"
#include "mcp/ImageFiles.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "render/image/ImageCodec.h"

#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace writingtoolstest {

using namespace pelto;
using namespace pelto::test;

void expectSame(const Document& x, const Document& y, const std::string& label) {
    ASSERT_EQ(x.allNodeIDs(), y.allNodeIDs()) << label;
    for (NodeID id : x.allNodeIDs())
        EXPECT_TRUE(*x.find(id) == *y.find(id)) << label << ": layer " << id.raw;
    EXPECT_EQ(x.pages(), y.pages()) << label;
}

// The agent's editor and a second editor of the same document, joined by a hub that delivers at once.
struct Pair {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::unique_ptr<Editor> agent;
    std::unique_ptr<Editor> other;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    MCPHost host;

    explicit Pair(Document doc = Document()) {
        ensureApp();
        doc.name = "Shared";
        Document copy = doc;
        doc.setClientID(1);
        copy.setClientID(2);
        agent = std::make_unique<Editor>(std::move(doc), clock);
        other = std::make_unique<Editor>(std::move(copy), clock);
        sessions.push_back(std::make_unique<CollaborationSession>(*agent, hub.connect(1)));
        sessions.push_back(std::make_unique<CollaborationSession>(*other, hub.connect(2)));
        for (auto& s : sessions)
            s->start();
        host.documents = [this] { return std::vector<Editor*>{agent.get()}; };
        host.activeDocument = [this] { return agent.get(); };
    }
    const Document& doc() const { return agent->document(); }
    NodeID page() const { return agent->currentPage(); }
    ToolResult call(const std::string& tool, Json args) {
        std::optional<ToolResult> out;
        host.endpoint().toolbox().call(tool, Args(std::move(args)), 0,
                                       [&](ToolResult r) { out = std::move(r); });
        EXPECT_TRUE(spinUntil([&] { return out.has_value(); }));
        return out.value_or(ToolResult::error("no answer"));
    }
    Json json(const std::string& tool, Json args) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_FALSE(r.isError) << r.content.dump();
        return r.isError ? Json() : Json::parse(r.content[0]["text"].get<std::string>());
    }
    std::string error(const std::string& tool, Json args) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_TRUE(r.isError) << tool << " " << r.content.dump();
        return r.content[0]["text"].get<std::string>();
    }
    NodeID named(const std::string& name) const {
        for (NodeID id : doc().allNodeIDs())
            if (doc().find(id)->name == name)
                return id;
        return {};
    }
    NodeID add(NodeKind kind, const std::string& name, NodeID parent,
               const std::function<void(Node&)>& f = {}) {
        NodeID id;
        agent->perform("Setup", [&](Document& d) { id = d.create(kind, name, parent, std::nullopt, f); });
        return id;
    }
    void expectPeerSees(const std::string& label) { expectSame(doc(), other->document(), label); }
};

NodeID idOf(const Json& text) {
    return NodeID(std::stoull(text.get<std::string>()));
}

TEST(WritingTools, CreateNodesPlacesLayersInOneStepThePeerSees) {
    Pair p;
    p.add(NodeKind::rectangle, "Existing", p.page(), [](Node& n) {
        n.transform.tx = 0.4;
        n.transform.ty = 40;
        n.size = {500, 260};
    });
    const std::size_t steps = p.agent->undoStack().size();
    const Json made = p.json("create_nodes", {{"nodes",
                                               {{{"type", "frame"}, {"width", 120}, {"name", "A"}},
                                                {{"type", "Circle"}, {"name", "B"}},
                                                {{"type", "rect"}, {"x", 5}, {"name", "C"}}}}});
    ASSERT_EQ(made["created"].size(), 3u);
    const NodeID a = idOf(made["created"][0]["id"]), b = idOf(made["created"][1]["id"]);
    const NodeID c = idOf(made["created"][2]["id"]);
    EXPECT_EQ(p.doc().find(a)->x(), 600);
    EXPECT_EQ(p.doc().find(a)->y(), 40);
    EXPECT_EQ(p.doc().find(b)->kind, NodeKind::ellipse);
    EXPECT_EQ(p.doc().find(b)->x(), 600 + 120 + 100);
    EXPECT_EQ(p.doc().find(c)->x(), 5) << "a layer with x keeps its place";
    EXPECT_EQ(p.agent->undoStack().size(), steps + 1);
    EXPECT_EQ(p.agent->undoName(), "Agent: Create 3 layers");
    p.expectPeerSees("after create_nodes");

    // Nested children, an index among siblings, a text child with its own properties and the result tree.
    const Json card = p.json(
        "create_nodes", {{"nodes",
                          {{{"type", "frame"},
                            {"name", "Card"},
                            {"layout", {{"mode", "vertical"}, {"gap", 12}, {"padding", 24}}},
                            {"children",
                             {{{"type", "text"}, {"text", "Hello"}, {"fontSize", 24}, {"fontWeight", 600}},
                              {{"type", "rectangle"},
                               {"height", 120},
                               {"horizontalSizing", "fill"},
                               {"fill", "#E5F5FF"}}}}}}},
                         {"select", true}});
    EXPECT_EQ(p.agent->undoName(), "Agent: Create layer");
    const NodeID cardID = idOf(card["created"][0]["id"]);
    ASSERT_EQ(p.doc().children(cardID).size(), 2u);
    const Node& hello = *p.doc().find(p.doc().children(cardID)[0]);
    EXPECT_EQ(hello.text->get().characters, u"Hello");
    EXPECT_EQ(hello.text->get().style.fontStyle, "SemiBold");
    EXPECT_EQ(p.agent->selection(), std::vector<NodeID>{cardID});
    p.json("create_nodes",
           {{"parentId", idText(cardID)},
            {"index", 0},
            {"nodes", {{{"type", "line"}, {"name", "L1"}}, {{"type", "star"}, {"name", "L2"}}}}});
    EXPECT_EQ(p.doc().children(cardID)[0], p.named("L1"));
    EXPECT_EQ(p.doc().children(cardID)[1], p.named("L2"));
    p.expectPeerSees("after nested create_nodes");

    p.agent->undo();
    EXPECT_FALSE(p.doc().contains(p.named("L1")));
}

// Plain entries are stored together and the rest one by one; the layers come out as if each had
// been made in turn: in their order at the index, and numbered after the siblings made before them.
TEST(WritingTools, CreateNodesMakesLayersInTurnAtTheIndex) {
    Pair p;
    const NodeID frame = p.add(NodeKind::frame, "Holder", p.page());
    p.add(NodeKind::rectangle, "First", frame);
    p.add(NodeKind::rectangle, "Last", frame);
    const Json made = p.json(
        "create_nodes",
        {{"parentId", idText(frame)},
         {"index", 1},
         {"nodes",
          {{{"type", "rectangle"}, {"name", "Rectangle 7"}},
           {{"type", "rectangle"}},
           {{"type", "text"}, {"text", "Hi"}},
           {{"type", "ellipse"}, {"name", "E"}},
           {{"type", "frame"}, {"name", "F"}, {"children", {{{"type", "rectangle"}, {"name", "Inner"}}}}}}}});
    ASSERT_EQ(made["created"].size(), 5u);
    std::vector<std::string> names;
    for (NodeID id : p.doc().children(frame))
        names.push_back(p.doc().find(id)->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"First", "Rectangle 7", "Rectangle 8", "Text", "E", "F", "Last"}));
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(idOf(made["created"][k]["id"]), p.doc().children(frame)[k + 1]) << k;
    EXPECT_EQ(p.doc().children(p.named("F")), std::vector<NodeID>{p.named("Inner")});
    EXPECT_EQ(p.agent->undoName(), "Agent: Create 5 layers");
    p.expectPeerSees("after create_nodes in turn");

    // The first entry's own refusal comes before a later entry's unknown type.
    EXPECT_EQ(
        p.error("create_nodes",
                {{"nodes", {{{"type", "frame"}, {"name", "A"}, {"fill", "reddish"}}, {{"type", "slice"}}}}}),
        "paint: use a hex color or an object with \"type\"");
}

// More entries than one run takes, with instances and a component among them: the layers come out in
// the order given under ascending keys, one undo step takes them all away and its redo brings back the
// same layers under the same keys, and the peer follows each step.
TEST(WritingTools, CreateNodesOfManyLayersUndoesAndRedoesAsOneStep) {
    Pair p;
    const NodeID button = p.add(NodeKind::component, "Button", p.page());
    const NodeID holder = p.add(NodeKind::frame, "Holder", p.page());
    p.add(NodeKind::rectangle, "First", holder);
    p.add(NodeKind::rectangle, "Last", holder);
    const std::vector<NodeID> before = p.doc().children(holder);

    Json entries = Json::array();
    std::vector<std::string> expected = {"First"};
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "R" + std::to_string(i);
        if (i % 1000 == 500 || i == 999)
            entries.push_back({{"type", "instance"}, {"componentId", idText(button)}, {"name", name}});
        else if (i == 1200)
            entries.push_back({{"type", "component"},
                               {"name", name},
                               {"children", {{{"type", "rectangle"}, {"name", "Inner"}}}}});
        else
            entries.push_back({{"type", "rectangle"}, {"name", name}, {"x", i}});
        expected.push_back(name);
    }
    expected.push_back("Last");
    const std::size_t steps = p.agent->undoStack().size();
    (void)p.json("create_nodes", {{"parentId", idText(holder)}, {"index", 1}, {"nodes", entries}});
    EXPECT_EQ(p.agent->undoStack().size(), steps + 1);

    const std::vector<NodeID> made = p.doc().children(holder);
    std::vector<std::string> names;
    for (NodeID id : made)
        names.push_back(p.doc().find(id)->name);
    ASSERT_EQ(names, expected);
    std::vector<std::string> keys;
    for (NodeID id : made)
        keys.push_back(p.doc().find(id)->position);
    for (std::size_t k = 1; k < keys.size(); ++k)
        ASSERT_TRUE(OrderKey::less(keys[k - 1], keys[k])) << k << ": " << keys[k - 1] << " " << keys[k];
    for (std::size_t k : {501u, 1000u, 1501u}) {
        EXPECT_EQ(p.doc().find(made[k])->kind, NodeKind::instance) << k;
        EXPECT_EQ(p.doc().find(made[k])->componentID, button) << k;
    }
    EXPECT_EQ(p.doc().find(made[1201])->kind, NodeKind::component);
    EXPECT_EQ(p.doc().children(made[1201]), std::vector<NodeID>{p.named("Inner")});
    EXPECT_EQ(p.doc().find(made[2000])->x(), 1999);
    EXPECT_EQ(pelto::testing::treeProblem(p.doc()), "");
    p.expectPeerSees("after many layers");

    p.agent->undo();
    EXPECT_EQ(p.doc().children(holder), before);
    EXPECT_FALSE(p.doc().contains(made[1]));
    EXPECT_FALSE(p.doc().contains(made[2500]));
    p.expectPeerSees("after undoing many layers");

    p.agent->redo();
    ASSERT_EQ(p.doc().children(holder), made);
    for (std::size_t k = 0; k < made.size(); ++k)
        ASSERT_EQ(p.doc().find(made[k])->position, keys[k]) << k;
    EXPECT_EQ(pelto::testing::treeProblem(p.doc()), "");
    p.expectPeerSees("after redoing many layers");
}

// What making layers one by one names them under one parent: the given name, "Text", or the kind's
// name and one more than the largest number the siblings of that name carry.
struct SiblingNames {
    std::vector<std::string> names;
    std::string next(const std::string& base) {
        std::int64_t largest = 0;
        for (const std::string& s : names) {
            const std::string digits = s.starts_with(base + " ") ? s.substr(base.size() + 1) : "";
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
                largest = std::max<std::int64_t>(largest, std::stoll(digits));
        }
        names.push_back(base + " " + std::to_string(largest + 1));
        return names.back();
    }
};

// Many children of one entry, more than one run of them: a child made without a name is numbered
// after the siblings before it, those named in the call, one that its own "raw" renames and those
// made before a child with children of its own. A later call numbers after what a delete and a
// rename left.
TEST(WritingTools, CreateNodesNamesManyChildrenAfterTheSiblingsBeforeThem) {
    Pair p;
    Json children = Json::array();
    SiblingNames expected;
    for (int i = 0; i < 2600; ++i) {
        if (i == 100 || i == 1700) {
            const std::string name = i == 100 ? "Rectangle 0140" : "Ellipse 3000";
            children.push_back({{"type", "rect"}, {"name", name}});
            expected.names.push_back(name);
        } else if (i % 250 == 7) {
            // Renamed in its own filling: the next child takes the number again.
            children.push_back({{"type", "rectangle"}, {"raw", {{"name", "Renamed " + std::to_string(i)}}}});
            (void)expected.next("Rectangle");
            expected.names.back() = "Renamed " + std::to_string(i);
        } else if (i % 600 == 300) {
            children.push_back(
                {{"type", "frame"}, {"children", {{{"type", "rectangle"}}, {{"type", "circle"}}}}});
            (void)expected.next("Frame");
        } else if (i % 5 == 4) {
            children.push_back({{"type", "text"}, {"text", "Label"}});
            expected.names.push_back("Text");
        } else {
            const bool round = i % 3 == 0;
            children.push_back({{"type", round ? "ellipse" : "rectangle"}, {"width", 4}});
            (void)expected.next(round ? "Ellipse" : "Rectangle");
        }
    }
    const Json made = p.json("create_nodes",
                             {{"nodes", {{{"type", "frame"}, {"name", "Holder"}, {"children", children}}}}});
    const NodeID holder = idOf(made["created"][0]["id"]);
    const auto names = [&] {
        std::vector<std::string> out;
        for (NodeID id : p.doc().children(holder))
            out.push_back(p.doc().find(id)->name);
        return out;
    };
    ASSERT_EQ(names(), expected.names);
    for (NodeID id : p.doc().children(holder))
        if (p.doc().find(id)->kind == NodeKind::frame) {
            std::vector<std::string> inner;
            for (NodeID c : p.doc().children(id))
                inner.push_back(p.doc().find(c)->name);
            ASSERT_EQ(inner, (std::vector<std::string>{"Rectangle 1", "Ellipse 1"}));
        }
    EXPECT_EQ(p.agent->undoName(), "Agent: Create layer");
    EXPECT_EQ(pelto::testing::treeProblem(p.doc()), "");

    // The largest rectangle goes, the largest ellipse takes another name and a rectangle a larger
    // number: the next rectangles and ellipses count from what is stored now.
    std::int64_t largest = 0;
    for (const std::string& n : expected.names)
        if (n.starts_with("Rectangle "))
            largest = std::max<std::int64_t>(largest, std::stoll(n.substr(10)));
    const std::string top = "Rectangle " + std::to_string(largest);
    (void)p.json("delete_nodes", {{"ids", {idText(p.named(top))}}});
    (void)p.json("update_nodes", {{"updates",
                                   {{{"id", idText(p.named("Ellipse 3000"))}, {"name", "Oval"}},
                                    {{"id", idText(p.named("Rectangle 2"))}, {"name", "Rectangle 5000"}}}}});
    std::erase(expected.names, top);
    std::replace(expected.names.begin(), expected.names.end(), std::string("Ellipse 3000"),
                 std::string("Oval"));
    std::replace(expected.names.begin(), expected.names.end(), std::string("Rectangle 2"),
                 std::string("Rectangle 5000"));
    (void)p.json("create_nodes",
                 {{"parentId", idText(holder)},
                  {"nodes", {{{"type", "ellipse"}}, {{"type", "rectangle"}}, {{"type", "rectangle"}}}}});
    (void)expected.next("Ellipse");
    (void)expected.next("Rectangle");
    (void)expected.next("Rectangle");
    EXPECT_EQ(names(), expected.names);
    EXPECT_EQ(expected.names.back(), "Rectangle 5002");
    p.expectPeerSees("after naming many children");
}

TEST(WritingTools, UpdateDeleteMoveAndDuplicate) {
    Pair p;
    const NodeID frame = p.add(NodeKind::frame, "Frame", p.page());
    const NodeID child = p.add(NodeKind::rectangle, "Child", frame);
    const NodeID r1 = p.add(NodeKind::rectangle, "R1", p.page());
    const NodeID r2 = p.add(NodeKind::rectangle, "R2", p.page());
    const NodeID r3 = p.add(NodeKind::rectangle, "R3", p.page());

    const Json updated =
        p.json("update_nodes",
               {{"updates",
                 {{{"id", idText(r1)}, {"fill", "#FF0000"}, {"foo", 1}}, {{"id", r2.raw}, {"name", "Two"}}}},
                {"ids", {idText(r1), idText(r2), idText(r3)}},
                {"properties", {{"opacity", 0.5}}}});
    EXPECT_EQ(p.agent->undoName(), "Agent: Change 5 layers");
    EXPECT_EQ(updated["updated"].size(), 5u);
    EXPECT_EQ(updated["notes"][0],
              idText(r1) + ": ignored unknown keys: foo (use \"raw\" for file-format fields)");
    EXPECT_EQ(p.doc().find(r3)->opacity, 0.5);
    p.expectPeerSees("after update_nodes");

    p.json("move_nodes", {{"ids", {idText(r1), idText(r2)}}, {"parentId", idText(frame)}, {"index", 0}});
    EXPECT_EQ(p.agent->undoName(), "Agent: Move");
    EXPECT_EQ(p.doc().children(frame), (std::vector<NodeID>{r1, r2, child}));
    p.json("move_nodes", {{"ids", idText(r1)}});
    EXPECT_EQ(p.doc().children(frame).back(), r1) << "the same parent without index brings it to the front";
    p.expectPeerSees("after move_nodes");

    const Json copies = p.json("duplicate_nodes", {{"ids", idText(r3)}, {"count", 3}, {"offsetX", 20}});
    EXPECT_EQ(p.agent->undoName(), "Agent: Duplicate");
    ASSERT_EQ(copies["copies"][0].size(), 3u);
    const std::vector<NodeID> top = p.doc().children(p.page());
    const auto at = std::find(top.begin(), top.end(), r3) - top.begin();
    for (int k = 1; k <= 3; ++k) {
        const NodeID copy = idOf(copies["copies"][0][std::size_t(k - 1)]);
        EXPECT_EQ(top[std::size_t(at + k)], copy);
        EXPECT_EQ(p.doc().find(copy)->x(), p.doc().find(r3)->x() + 20 * k);
    }
    EXPECT_EQ(p.json("duplicate_nodes", {{"ids", idText(r3)}, {"count", 0}})["copies"][0].size(), 1u);
    EXPECT_EQ(p.json("duplicate_nodes", {{"ids", idText(child)}, {"count", 999}})["copies"][0].size(), 200u);
    p.expectPeerSees("after duplicate_nodes");

    const Json deleted = p.json("delete_nodes", {{"ids", {idText(frame), idText(child)}}});
    EXPECT_EQ(deleted["deleted"], Json::array({idText(frame), idText(child)}));
    EXPECT_FALSE(p.doc().contains(child));
    EXPECT_EQ(p.agent->undoName(), "Agent: Delete");
    p.expectPeerSees("after delete_nodes");
}

TEST(WritingTools, LayersOfInstancesAreHiddenNotDeleted) {
    Pair p;
    const NodeID component = p.add(NodeKind::component, "Button", p.page());
    p.add(NodeKind::text, "Caption", component);
    NodeID instance;
    p.agent->perform("Setup", [&](Document& d) { instance = *createInstance(d, component, p.page()); });
    const NodeID inner = p.doc().children(instance).front();
    const Json deleted = p.json("delete_nodes", {{"ids", idText(inner)}});
    EXPECT_TRUE(deleted["deleted"].empty());
    EXPECT_EQ(deleted["hidden"], Json::array({idText(inner)}));
    EXPECT_FALSE(p.doc().find(inner)->visible);
    const Json made =
        p.json("create_nodes", {{"nodes", {{{"type", "instance"}, {"componentId", idText(component)}}}}});
    EXPECT_EQ(p.doc().find(idOf(made["created"][0]["id"]))->componentID, component);
    // The peer derives the layers inside instances under ids of its own, so it is compared by place.
    const Document& seen = p.other->document();
    ASSERT_TRUE(seen.contains(instance));
    ASSERT_FALSE(seen.children(instance).empty());
    EXPECT_FALSE(seen.find(seen.children(instance).front())->visible);
    ASSERT_TRUE(seen.contains(idOf(made["created"][0]["id"])));
    EXPECT_EQ(seen.find(idOf(made["created"][0]["id"]))->componentID, component);
}

// Every failing call leaves both documents and the undo stack exactly as they were.
// An agent's text keeps within the limit a paste or typing keeps to, counted in characters: a layer it
// makes or sets to more is refused with the sentence the window shows, and changes nothing.
TEST(WritingTools, TextKeepsWithinTheLimitOfATextLayer) {
    const auto letters = [](std::size_t n) { return std::string(n, 'a'); };
    std::string astral;
    for (int i = 0; i < 10'000; ++i)
        astral += "\U0001F600";
    struct Case {
        const char* name;
        std::size_t before; ///< characters of the updated layer before (none: a new layer)
        std::string text;
        std::string refusal; ///< empty when the text is taken
    };
    const std::string tooLong =
        "The text would have 10,001 characters, more than the 10,000 a text layer can hold.";
    const Case cases[] = {
        {"a new layer of 10,001", 0, letters(10'001), tooLong},
        {"a layer of 9,000 set to 10,001", 9'000, letters(10'001), tooLong},
        {"a new layer of 10,000 outside the BMP", 0, astral, ""},
        {"a layer of 9,000 set to 10,000 outside the BMP", 9'000, astral, ""},
        {"a layer of 12,000 from a file set to 11,000", 12'000, letters(11'000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        NodeID layer;
        // Written as the file reader stores layers: one longer than the limit comes whole from a file.
        if (c.before > 0)
            p.agent->perform("Open", [&](Document& d) {
                d.withoutOverrides([&](Document& w) {
                    layer = w.create(NodeKind::text, "Text", p.page(), std::nullopt, [&](Node& n) {
                        n.text = Cow<TextData>(TextData(std::u16string(c.before, u'b'), TextStyle{}));
                    });
                });
            });
        const Document before = p.doc();
        const std::size_t steps = p.agent->undoStack().size();
        const auto call = [&](const std::string& tool) {
            return c.before > 0 ? p.call(tool, {{"updates", {{{"id", idText(layer)}, {"text", c.text}}}}})
                                : p.call(tool, {{"nodes", {{{"type", "text"}, {"text", c.text}}}}});
        };
        const ToolResult r = call(c.before > 0 ? "update_nodes" : "create_nodes");
        if (!c.refusal.empty()) {
            ASSERT_TRUE(r.isError);
            EXPECT_NE(r.content[0]["text"].get<std::string>().find(c.refusal), std::string::npos)
                << r.content.dump();
            expectSame(p.doc(), before, "a refused call left a change");
            EXPECT_EQ(p.agent->undoStack().size(), steps);
        } else {
            EXPECT_FALSE(r.isError) << r.content.dump();
            EXPECT_EQ(p.agent->undoStack().size(), steps + 1);
        }
    }
}

TEST(WritingTools, FailingCallsChangeNothing) {
    Pair p;
    const NodeID card = p.add(NodeKind::rectangle, "Card", p.page());
    const NodeID frame = p.add(NodeKind::frame, "Frame", p.page());
    const NodeID inside = p.add(NodeKind::frame, "Inside", frame);
    const std::string missing = idText(NodeID(9, 9));
    Json deep = {{"type", "frame"}};
    for (int i = 0; i < 210; ++i)
        deep = {{"type", "frame"}, {"children", {deep}}};

    const std::tuple<const char*, Json, std::string> table[] = {
        {"create_nodes", {{"nodes", Json::array()}}, "nodes: give at least one layer"},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}}}}, {"parentId", missing}},
         "Node " + missing + " not found. Use get_tree or find_nodes for current ids."},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}}}}, {"parentId", "x:y"}},
         "parentId: not a node id: x:y"},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}}}}, {"parentId", idText(card)}},
         "Card (rectangle) can't hold children"},
        {"create_nodes", {{"nodes", {{{"type", "slice"}}}}}, "nodes[0].type \"slice\" is not supported"},
        {"create_nodes", {{"nodes", {{{"name", "x"}}}}}, "nodes[0].type is required"},
        {"create_nodes", {{"nodes", {1}}}, "nodes[0]: expected an object"},
        {"create_nodes", {{"nodes", {{{"type", "group"}}}}}, "nodes[0]: a group needs at least one child"},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}, {"children", {{{"type", "text"}, {"children", Json::array()}}}}}}}},
         "nodes[0].children[0]: a text can't have children"},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}, {"children", {7}}}}}},
         "nodes[0].children[0]: expected an object"},
        {"create_nodes",
         {{"nodes", {{{"type", "frame"}}, {{"type", "rectangle"}, {"fill", "reddish"}}}}},
         "paint: use a hex color or an object with \"type\""},
        // Both entries are stored before the second one's properties are read.
        {"create_nodes",
         {{"nodes",
           {{{"type", "frame"}, {"name", "A"}},
            {{"type", "rectangle"}, {"name", "B"}, {"fill", "reddish"}}}}},
         "paint: use a hex color or an object with \"type\""},
        {"create_nodes", {{"nodes", {{{"type", "instance"}}}}}, "nodes[0]: instance needs componentId"},
        {"create_nodes",
         {{"nodes", {{{"type", "instance"}, {"componentId", idText(card)}}}}},
         "nodes[0]: " + idText(card) + " is not a component"},
        {"create_nodes",
         {{"nodes", {deep}}},
         "nodes[0]" +
             [] {
                 std::string s;
                 for (int i = 0; i < 200; ++i)
                     s += ".children[0]";
                 return s;
             }() +
             ": layers can be nested at most 200 levels deep"},
        {"update_nodes", {{"updates", {{{"name", "x"}}}}}, "updates[0]: needs an \"id\""},
        {"update_nodes", Json::object(), "Give \"updates\": [{id, \u2026}] or \"ids\" + \"properties\""},
        {"update_nodes",
         {{"updates", {{{"id", idText(card)}, {"name", "Good"}}, {{"id", missing}, {"name", "y"}}}}},
         "Node " + missing + " not found"},
        {"update_nodes",
         {{"ids", idText(card)}, {"properties", {{"fill", {{"type", "linear"}, {"stops", {"#000"}}}}}}},
         "gradient needs at least two \"stops\""},
        {"update_nodes",
         {{"ids", idText(card)}, {"properties", {{"raw", {{"parent", inside.raw}}}}}},
         "raw: \"parent\" and \"position\" can't change here; use move_nodes to move or reorder layers"},
        {"delete_nodes", Json::object(), "ids: give at least one id"},
        {"delete_nodes",
         {{"ids", {idText(card), missing}}},
         "Node " + missing + " not found. Use get_tree or find_nodes for current ids."},
        {"delete_nodes",
         {{"ids", idText(p.page())}},
         idText(p.page()) + " is a page; pages can't be deleted here"},
        {"move_nodes",
         {{"ids", idText(frame)}, {"parentId", idText(inside)}},
         "Can't move a layer into itself"},
        {"move_nodes", {{"ids", idText(frame)}, {"parentId", idText(card)}}, "Card can't hold children"},
        {"move_nodes",
         {{"ids", {idText(card), missing}}, {"parentId", idText(frame)}},
         "Node " + missing + " not found. Use get_tree or find_nodes for current ids."},
        {"move_nodes",
         {{"ids", idText(p.page())}},
         idText(p.page()) + " is a page; pages can't be moved here"},
        {"duplicate_nodes", {{"ids", idText(p.page())}}, "Pages can't be duplicated here"},
        {"duplicate_nodes",
         {{"ids", {idText(card), missing}}},
         "Node " + missing + " not found. Use get_tree or find_nodes for current ids."},
    };
    const Document before = p.doc();
    const std::size_t steps = p.agent->undoStack().size();
    for (const auto& [tool, args, text] : table) {
        EXPECT_EQ(p.error(tool, args), text) << tool << " " << args.dump().substr(0, 200);
        expectSame(p.doc(), before, std::string(tool) + " left a change");
        p.expectPeerSees(std::string(tool) + " reached the peer");
        EXPECT_EQ(p.agent->undoStack().size(), steps) << tool;
    }

    p.agent->setCanEdit(false);
    for (const char* tool :
         {"create_nodes", "update_nodes", "delete_nodes", "move_nodes", "duplicate_nodes"}) {
        const std::string text = p.error(
            tool, {{"nodes", {{{"type", "frame"}}}}, {"ids", idText(card)}, {"properties", {{"x", 1}}}});
        EXPECT_EQ(text.rfind("This file is view only", 0), 0u) << tool << ": " << text;
    }
    expectSame(p.doc(), before, "view only");
}

// Image files named by agents are read off the main thread, and only regular image files under the cap.
TEST(WritingTools, ImageFilesAreCheckedAndReadBeforeTheCall) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    auto bitmap = Bitmap::create(3, 2);
    ASSERT_TRUE(bitmap);
    const auto png = ImageCodec::encodePNG(*bitmap);
    ASSERT_TRUE(png);
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return folder + "/" + name;
    };
    const std::string image = write("dot.png", *png);
    const std::string text = write("notes.png", {'h', 'i'});
    const std::string fifo = folder + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = folder + "/huge.png";
    { std::ofstream(huge).put('x'); }
    ASSERT_EQ(::truncate(huge.c_str(), ImageFiles::maxBytes + 1), 0);

    const std::pair<std::string, std::string> refusals[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {folder, "not a regular file"},
        {huge, "larger than 32 MiB"},
        {text, "not a PNG, JPEG, WebP, GIF, TIFF, HEIC, AVIF or BMP image"},
        {folder + "/none.png", "no such file"},
    };
    for (const auto& [path, reason] : refusals)
        EXPECT_EQ(ImageFiles::read(path).value("error", ""), reason) << path;
    EXPECT_TRUE(ImageFiles::read(image)["bytes"].is_binary());
    EXPECT_EQ(ImageFiles::pathsIn({{"nodes",
                                    {{{"fill", {{"type", "Image"}, {"file", "/a"}}},
                                      {"children", {{{"stroke", {{"type", "image"}, {"path", "/b"}}}}}}}}}}),
              (std::vector<std::string>{"/a", "/b"}));

    Pair p;
    const Document before = p.doc();
    // The reply comes after the worker read the file: the call does not run inside `call`.
    std::optional<ToolResult> answer;
    p.host.endpoint().toolbox().call(
        "create_nodes",
        Args(Json{{"nodes",
                   {{{"type", "rectangle"},
                     {"fill", {{"type", "image"}, {"path", image}, {"scaleMode", "FIT"}}}}}}}),
        0, [&](ToolResult r) { answer = std::move(r); });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->isError) << answer->content.dump();
    const NodeID made = idOf(Json::parse(answer->content[0]["text"].get<std::string>())["created"][0]["id"]);
    const Paint& fill = p.doc().find(made)->fills->front();
    EXPECT_EQ(fill.kind, PaintKind::image);
    EXPECT_EQ(fill.scaleMode, ImageScaleMode::fit);
    EXPECT_TRUE(p.doc().images()->contains(*fill.imageHash));
    p.expectPeerSees("after an image paint");
    p.agent->undo();
    expectSame(p.doc(), before, "undone");

    EXPECT_EQ(p.error("create_nodes",
                      {{"nodes", {{{"type", "rectangle"}, {"fill", {{"type", "image"}, {"path", fifo}}}}}}}),
              "image: cannot read " + fifo + " (not a regular file)");
    // A caller cannot hand in file contents of its own under the dispatcher's key.
    EXPECT_EQ(
        p.error("create_nodes",
                {{"nodes", {{{"type", "rectangle"}, {"fill", {{"type", "image"}, {"path", "/x.png"}}}}}},
                 {ImageFiles::argumentKey, {{"/x.png", {{"bytes", "AAAA"}}}}}}),
        "image: cannot read /x.png (no such file)");
    expectSame(p.doc(), before, "refused images");
}

} // namespace writingtoolstest

namespace writingtoolstest {

// An agent sends random writing calls, valid and invalid, while the other editor edits through the
// hub; after every call both documents are equal and the tree is whole.
TEST(WritingTools, RandomCallsWhileAPeerEditsKeepBothDocumentsEqual) {
    Pair p;
    std::mt19937 random(39);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto anyLayer = [&](const Document& d) -> std::string {
        const std::vector<NodeID> ids = d.allNodeIDs();
        if (pick(8) == 0)
            return idText(NodeID(7, 7777)); // no such layer
        return idText(ids[std::size_t(pick(int(ids.size())))]);
    };
    const char* fills[] = {"#FF0000", "none", "reddish", "#00FF0080"};
    const char* kinds[] = {"frame", "rectangle", "text", "group", "slice", "ellipse"};
    int failed = 0;
    for (int round = 0; round < 150; ++round) {
        // The other editor's own step.
        Editor& other = *p.other;
        const std::vector<NodeID> theirs = other.document().children(other.currentPage());
        if (pick(2) == 0 || theirs.empty())
            other.perform("Add", [&](Document& d) {
                d.create(NodeKind::rectangle, std::nullopt, other.currentPage());
            });
        else
            other.perform("Nudge", [&](Document& d) {
                d.mutate(theirs[std::size_t(pick(int(theirs.size())))], [](Node& n) { n.transform.tx += 3; });
            });

        const Document& d = p.doc();
        Json args;
        std::string tool;
        switch (pick(5)) {
        case 0:
            tool = "create_nodes";
            args = {{"nodes",
                     {{{"type", kinds[pick(6)]},
                       {"fill", fills[pick(4)]},
                       {"children", {{{"type", "rectangle"}}}}}}}};
            if (pick(2))
                args["parentId"] = anyLayer(d);
            break;
        case 1:
            tool = "update_nodes";
            args = {{"updates",
                     {{{"id", anyLayer(d)}, {"x", pick(500)}, {"fill", fills[pick(4)]}, {"name", "u"}}}}};
            break;
        case 2:
            tool = "delete_nodes";
            args = {{"ids", {anyLayer(d)}}};
            break;
        case 3:
            tool = "move_nodes";
            args = {{"ids", {anyLayer(d)}}, {"parentId", anyLayer(d)}, {"index", pick(3)}};
            break;
        default:
            tool = "duplicate_nodes";
            args = {{"ids", {anyLayer(d), anyLayer(d)}}, {"count", pick(3)}, {"offsetX", 10}};
            break;
        }
        const Document before = p.doc();
        const ToolResult result = p.call(tool, args);
        if (result.isError) {
            ++failed;
            expectSame(p.doc(), before,
                       "round " + std::to_string(round) + ": a failed " + tool + " changed the document");
        }
        p.expectPeerSees("round " + std::to_string(round) + " " + tool + " " + args.dump());
        Document check = p.doc();
        EXPECT_EQ(check.repairTree(), 0) << "round " << round;
        if (HasFailure())
            break;
    }
    EXPECT_GT(failed, 10) << "the run should meet refusals too";
    EXPECT_LT(failed, 140) << "and changes";
}

} // namespace writingtoolstest

namespace writingtoolstest {

// The layer schema an agent reads in tools/list says, for each key of an image paint, what the key
// takes; each key takes what its words say, through tools/call as an agent sends it, and every key the
// paint reads is named.
TEST(WritingTools, TheImagePaintsWordsInTheSchemaSayWhatEachKeyTakes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto bitmap = Bitmap::create(3, 2);
    ASSERT_TRUE(bitmap);
    const auto png = ImageCodec::encodePNG(*bitmap);
    ASSERT_TRUE(png);
    const std::string file = dir.path().toStdString() + "/dot.png";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    const std::string base64 = QByteArray(reinterpret_cast<const char*>(png->data()), qsizetype(png->size()))
                                   .toBase64()
                                   .toStdString();

    Pair p;
    const auto rpc = [&](const Json& message) {
        std::optional<QByteArray> got;
        bool replied = false;
        p.host.endpoint().handle(QByteArray::fromStdString(message.dump()), [&](std::optional<QByteArray> a) {
            replied = true;
            got = std::move(a);
        });
        EXPECT_TRUE(spinUntil([&] { return replied; }));
        return got ? Json::parse(got->toStdString()) : Json();
    };
    const Json tools = rpc({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}})["result"]["tools"];
    const auto create =
        std::find_if(tools.begin(), tools.end(), [](const Json& t) { return t["name"] == "create_nodes"; });
    ASSERT_NE(create, tools.end());
    const std::string fill =
        (*create)["inputSchema"]["properties"]["nodes"]["items"]["properties"]["fill"]["description"];
    const std::size_t start = fill.find("{type:\"image\"");
    ASSERT_NE(start, std::string::npos) << fill;
    const std::string image = fill.substr(start, fill.find('}', start) - start);

    // The keys it names outside its quoted examples, each with the words up to the next key; a key
    // named "also as" another takes the same.
    std::string masked = image;
    for (std::size_t i = 0, quote = 0; i < masked.size(); ++i) {
        quote ^= masked[i] == '"' ? 1u : 0u;
        if (quote != 0 && masked[i] != '"')
            masked[i] = '#';
    }
    std::map<std::string, std::string> words;
    const std::regex key(R"(([A-Za-z0-9]+):)");
    std::vector<std::smatch> keys(std::sregex_iterator(masked.begin(), masked.end(), key),
                                  std::sregex_iterator());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto from = std::size_t(keys[k].position(0) + keys[k].length(0));
        const std::size_t to = k + 1 < keys.size() ? std::size_t(keys[k + 1].position(0)) : image.size();
        words[keys[k][1]] = image.substr(from, to - from);
    }
    for (const auto& [name, said] : std::map(words)) {
        const std::regex alias(R"(also as (\w+))");
        for (auto m = std::sregex_iterator(said.begin(), said.end(), alias); m != std::sregex_iterator(); ++m)
            words[(*m)[1]] = said;
    }
    for (const char* read : {"path", "file", "base64", "data", "imageHash"})
        EXPECT_TRUE(words.contains(read)) << "the schema names \"" << read << "\": " << image;

    // An image the document holds already, for the key that names one.
    const Json made =
        p.json("create_nodes",
               {{"nodes", {{{"type", "rectangle"}, {"fill", {{"type", "image"}, {"base64", base64}}}}}}});
    ASSERT_TRUE(made.contains("created"));
    const std::string hash = *p.doc().find(idOf(made["created"][0]["id"]))->fills->front().imageHash;

    for (const auto& [name, said] : words) {
        if (name == "type" || name == "scaleMode")
            continue;
        SCOPED_TRACE(name + ":" + said);
        std::vector<std::pair<std::string, std::string>> takes; // what the words say, and such a value
        if (said.find("base64") != std::string::npos)
            takes.emplace_back("base64", base64);
        if (said.find("data URL") != std::string::npos)
            takes.emplace_back("a data URL", "data:image/png;base64," + base64);
        if (said.find("local file") != std::string::npos || said.find("/abs/") != std::string::npos)
            takes.emplace_back("a local file", file);
        if (said.find("hash") != std::string::npos)
            takes.emplace_back("an image's hash", hash);
        EXPECT_FALSE(takes.empty()) << "the words say what the key takes";
        for (const auto& [what, value] : takes) {
            SCOPED_TRACE(what);
            Json layer = {{"type", "rectangle"}, {"fill", {{"type", "image"}, {name, value}}}};
            Json call = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"}};
            call["params"] = {{"name", "create_nodes"}, {"arguments", {{"nodes", Json::array({layer})}}}};
            const Json result = rpc(call)["result"];
            ASSERT_TRUE(result.is_object());
            EXPECT_FALSE(result["isError"].get<bool>()) << result.dump();
            if (result["isError"].get<bool>())
                continue;
            const Json answer = Json::parse(result["content"][0]["text"].get<std::string>());
            const Node* drawn = p.doc().find(idOf(answer["created"][0]["id"]));
            ASSERT_NE(drawn, nullptr);
            EXPECT_EQ(drawn->fills->front().kind, PaintKind::image);
            p.agent->undo();
        }
    }
}

} // namespace writingtoolstest
