// The reading and document tools on fixture documents, and the layer forms they write.

#include "McpTestSupport.h"

#include "core/model/Effect.h"
#include "core/model/ShaderSettings.h"
#include "core/model/TextData.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"

#include <gtest/gtest.h>

#include <numbers>

namespace readingtoolstest {

using namespace pelto;
using namespace pelto::test;

struct Reader {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    MCPHost host;
    explicit Reader(Document doc) {
        ensureApp();
        editor = std::make_unique<Editor>(std::move(doc), clock);
        host.documents = [this] { return std::vector<Editor*>{editor.get()}; };
        host.activeDocument = [this] { return editor.get(); };
    }
    ToolResult call(const std::string& tool, Json args = Json::object()) {
        std::optional<ToolResult> out;
        host.endpoint().toolbox().call(tool, Args(std::move(args)), 0,
                                       [&](ToolResult r) { out = std::move(r); });
        EXPECT_TRUE(out);
        return *out;
    }
    Json json(const std::string& tool, Json args = Json::object()) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_FALSE(r.isError) << r.content.dump();
        return Json::parse(r.content[0]["text"].get<std::string>());
    }
    std::string error(const std::string& tool, Json args) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_TRUE(r.isError);
        return r.content[0]["text"].get<std::string>();
    }
    NodeID named(const std::string& name) const {
        for (NodeID id : editor->document().allNodeIDs())
            if (editor->document().find(id)->name == name)
                return id;
        return {};
    }
};

Document manyLayers(int count) {
    Document doc;
    const NodeID page = doc.pages().front();
    for (int i = 0; i < count; ++i)
        doc.create(NodeKind::rectangle, "R" + std::to_string(i), page, std::nullopt, [](Node& n) {
            n.size = {1, 1};
        });
    (void)doc.takeChanges();
    return doc;
}

TEST(ReadingTools, TreeDepthAndBudget) {
    Reader r(fixtureDocument());
    struct Case {
        Json depth;
        bool hasChildren;
        bool grandchildren;
    };
    for (const Case& c :
         std::vector<Case>{{0, false, false}, {-4, false, false}, {1, true, false}, {50, true, true}}) {
        SCOPED_TRACE(c.depth.dump());
        const Json tree = r.json("get_tree", {{"depth", c.depth}});
        EXPECT_EQ(tree.contains("children"), c.hasChildren);
        if (c.hasChildren) {
            // Front-most first: the ellipse was added after the card.
            EXPECT_EQ(tree["children"][0]["name"], "Dot");
            EXPECT_EQ(tree["children"][1].contains("children"), c.grandchildren);
        }
    }
    EXPECT_EQ(r.error("get_tree", {{"id", "999"}}),
              "Node 999 not found. Use get_tree or find_nodes for current ids.");

    Reader big(manyLayers(3000));
    const Json capped = big.json("get_tree");
    EXPECT_EQ(capped["children"].size(), 1499u);
    EXPECT_EQ(capped["truncated"], true);
    EXPECT_EQ(capped["note"], "Output capped at 1500 layers; ask for a subtree.");
}

TEST(ReadingTools, FindNodesMatchesAndLimits) {
    Reader r(fixtureDocument());
    struct Case {
        Json args;
        std::vector<std::string> names;
    };
    const std::string title = idText(r.named("Title"));
    for (const Case& c : std::vector<Case>{
             {{{"type", "Frame"}}, {"Card"}},
             {{{"type", "rect"}}, {}},
             {{{"name", "BANNER"}}, {"Banner"}},
             {{{"text", "hello"}, {"name", "tit"}}, {"Title"}},
             {{{"text", "hello"}, {"name", "card"}}, {}},
             {{{"within", "ALL"}, {"type", "star"}}, {"Star"}},
             {{{"within", title}}, {}},
             {{{"limit", 0}}, {"Dot"}},
             {{{"limit", 5000}}, {"Dot", "Card", "Banner", "Title"}},
         }) {
        SCOPED_TRACE(c.args.dump());
        const Json found = r.json("find_nodes", c.args);
        std::vector<std::string> names;
        for (const Json& n : found["nodes"])
            names.push_back(n["name"]);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(found["count"], names.size());
    }
    const Json dot = r.json("find_nodes", {{"name", "dot"}})["nodes"][0];
    EXPECT_EQ(dot["visible"], false);
    EXPECT_EQ(dot["parentId"], idText(r.editor->currentPage()));
}

TEST(ReadingTools, NodesSelectionAndPages) {
    Reader r(fixtureDocument());
    const std::string card = idText(r.named("Card")), star = idText(r.named("Star"));
    const Json nodes = r.json("get_node", {{"ids", Json::array({card, "424242"})}});
    EXPECT_EQ(nodes["nodes"][0]["clipsContent"], true);
    EXPECT_EQ(nodes["nodes"][1], Json({{"id", "424242"}, {"missing", true}}));
    EXPECT_EQ(r.error("get_node", {{"ids", "424242"}, {"raw", true}}),
              "Node 424242 not found. Use get_tree or find_nodes for current ids.");
    EXPECT_EQ(r.json("get_node", {{"ids", card}, {"raw", true}})["nodes"][0]["name"], "Card");
    EXPECT_EQ(r.error("get_node", {{"ids", Json::array()}}), "ids: give at least one id");
    EXPECT_EQ(r.error("get_node", {{"ids", "frame"}}), "ids: not a node id: frame");

    const Json selected = r.json("select_nodes", {{"ids", Json::array({star, card})}, {"zoom", false}});
    EXPECT_EQ(selected["selected"], Json::array({star}));
    EXPECT_EQ(r.editor->currentPage(), r.editor->document().pages()[1]);
    EXPECT_EQ(r.json("get_selection")["selection"][0]["type"], "star");
    EXPECT_EQ(r.json("select_nodes", {{"ids", Json::array()}})["selected"], Json::array());
    EXPECT_TRUE(r.editor->selection().empty());

    EXPECT_EQ(r.error("get_pages", {{"switchTo", card}}), card + " is not a page");
    const Json pages = r.json("get_pages", {{"create", "Third"}});
    ASSERT_EQ(pages["pages"].size(), 3u);
    EXPECT_EQ(pages["pages"][2]["name"], "Third");
    EXPECT_EQ(pages["currentPage"], pages["pages"][2]["id"]);
    EXPECT_EQ(pages["pages"][0]["layers"], 2);
    EXPECT_EQ(r.editor->undoName(), "Agent: Add page");
    r.editor->undo();
    EXPECT_EQ(r.editor->document().pages().size(), 2u);
}

TEST(ReadingTools, BasicInfoOverview) {
    Reader r(fixtureDocument());
    const Json info = r.json("get_basic_info");
    EXPECT_EQ(info["document"], Json({{"id", "doc-1"}, {"name", "Fixture"}, {"active", true}}));
    EXPECT_EQ(info["openDocuments"].size(), 1u);
    EXPECT_EQ(info["topLevelLayers"][0]["name"], "Dot");
    EXPECT_EQ(info["pages"].size(), 2u);
    EXPECT_EQ(info["selection"], Json::array());
    EXPECT_EQ(info["currentPage"]["background"], "#F5F5F5");
    EXPECT_TRUE(info.contains("contentBounds"));
    EXPECT_FALSE(info.contains("note"));

    Reader crowded(manyLayers(250));
    const Json many = crowded.json("get_basic_info");
    EXPECT_EQ(many["topLevelLayers"].size(), 200u);
    EXPECT_EQ(many["topLevelLayers"][0]["name"], "R249");
    EXPECT_EQ(many["note"], "Only the first 200 top-level layers are listed.");
    Reader empty{Document{}};
    EXPECT_FALSE(empty.json("get_basic_info").contains("contentBounds"));
}

TEST(ReadingTools, LayerForms) {
    Document doc = fixtureDocument();
    const NodeID page = doc.pages().front();
    const NodeID text = doc.create(NodeKind::text, "Long", page, std::nullopt, [](Node& n) {
        n.text = Cow<TextData>(TextData(std::u16string(81, u'a'), {}));
    });
    const NodeID rect = doc.create(NodeKind::rectangle, "Corners", page, std::nullopt, [](Node& n) {
        n.corners = CornerRadii{4, 0, 4, 0};
        n.opacity = 0.999;
        n.setRotation(std::numbers::pi / 4);
    });
    EXPECT_EQ(NodeDescription::summary(doc, text)["text"].get<std::string>(),
              std::string(80, 'a') + "\u2026");
    const Json d = NodeDescription::detail(doc, rect);
    EXPECT_EQ(d["cornerRadius"], Json::array({4, 0, 4, 0}));
    EXPECT_EQ(d["opacity"], 1);
    EXPECT_EQ(d["rotation"], 45);
    const Json pageDetail = NodeDescription::detail(doc, doc.pages()[1]);
    EXPECT_FALSE(pageDetail.contains("absoluteBounds"));
    EXPECT_FALSE(pageDetail.contains("pageId"));
    EXPECT_EQ(pageDetail["children"].size(), 1u);

    struct PaintCase {
        Paint paint;
        Json expected;
    };
    Paint multiply = Paint::solid(RGBA{1, 0, 0, 1}, 1);
    multiply.blendMode = BlendMode::multiply;
    for (const PaintCase& c : std::vector<PaintCase>{
             {Paint::solid(RGBA{1, 0, 0, 1}, 1), "#FF0000"},
             {Paint::solid(RGBA{1, 0, 0, 1}, 0.5),
              {{"type", "solid"}, {"color", "#FF0000"}, {"opacity", 0.5}}},
             {Paint::solid(RGBA{1, 0, 0, 0.5}, 1), "#FF000080"},
             {multiply, {{"type", "solid"}, {"color", "#FF0000"}}},
         }) {
        EXPECT_EQ(NodeDescription::paint(c.paint), c.expected);
    }
    EXPECT_EQ(NodeDescription::rounded(2.345), 2.35);
    EXPECT_EQ(NodeDescription::rounded(-2.345), -2.35);
}

TEST(ReadingTools, AShaderEffectShowsEveryParameterAsTheInspectorDoes) {
    // Sliders give the rounded number, choices the option's label and colours the colour text; what
    // is not stored shows its default.
    Document doc = fixtureDocument();
    NodeID card;
    for (NodeID id : doc.allNodeIDs())
        if (doc.find(id)->name == "Card")
            card = id;
    doc.mutate(card, [](Node& n) {
        Effect e;
        e.kind = EffectKind::shader;
        ShaderSettings s(ShaderKind::dithering);
        s.set("type", 3);
        s.set("scale", 1.23456);
        s.setColor("color", RGBA{1, 0, 0, 1});
        e.shader = s;
        n.effects = std::vector<Effect>{e};
    });
    (void)doc.takeChanges();
    Reader r(std::move(doc));
    const Json node = r.json("get_node", {{"ids", idText(r.named("Card"))}})["nodes"][0];
    ASSERT_TRUE(node.contains("effects")) << node.dump();
    const Json effect = node["effects"][0];
    EXPECT_EQ(effect["shader"], "dithering");
    const Json expected = {{"speed", 1}, {"type", "8×8"}, {"shape", "Sphere"}, {"scale", 1.23},
                           {"size", 2},  {"color", "#FF0000"}};
    EXPECT_EQ(effect["parameters"], expected) << effect.dump();
}

} // namespace readingtoolstest
