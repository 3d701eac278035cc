// get_screenshot through the dispatch: what is rendered by default, the scale chosen for the longest
// side, the description line, pixels equal to the exporter's own, and layers too large to show.

#include "AgentDesk.h"

#include "core/document/file/ImageHeader.h"
#include "core/document/styles/Comments.h"
#include "mcp/CommentActivity.h"
#include "mcp/ScreenshotTool.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace screenshottooltest {

using namespace pelto;
using namespace pelto::test;

struct Shot {
    std::vector<std::uint8_t> png;
    Size size;
    std::string line;
};

Shot shot(AgentDesk& desk, Json args = Json::object()) {
    const ToolResult r = desk.call("get_screenshot", std::move(args));
    EXPECT_FALSE(r.isError) << r.content.dump();
    Shot out;
    if (r.content.size() < 2 || r.content[0]["type"] != "image") {
        ADD_FAILURE() << "no image: " << r.content.dump();
        return out;
    }
    EXPECT_EQ(r.content[0]["mimeType"], "image/png");
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(r.content[0]["data"]));
    out.png.assign(bytes.begin(), bytes.end());
    out.size = ImageHeader::pixelSize(out.png).value_or(Size{});
    out.line = r.content[1]["text"];
    return out;
}

/// A document whose first page holds one layer of the given kind and size at (x, y).
Document single(NodeKind kind, Size size, const std::string& name = "Layer", Point at = {0, 0}) {
    Document doc;
    doc.setClientID(3);
    doc.create(kind, name, doc.pages().front(), std::nullopt, [&](Node& n) {
        n.size = size;
        n.setX(at.x);
        n.setY(at.y);
        n.fills = Cow<std::vector<Paint>>(std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.6, 1}, 1)});
    });
    (void)doc.takeChanges();
    return doc;
}

NodeID first(const Document& doc) {
    return doc.children(doc.pages().front()).front();
}

TEST(ScreenshotTool, TheLongestSideIsClamped) {
    const std::pair<Json, int> cases[] = {{nullptr, 1600}, {10, 64},     {-5, 64},       {64, 64},
                                          {700, 700},      {5000, 4096}, {"2048", 2048}, {"wide", 1600}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ToolBodies::screenshotMaxSize(Args(Json{{"maxSize", value}})), expected) << value.dump();
}

TEST(ScreenshotTool, TheScaleFitsTheLongestSideAndIsNamed) {
    struct Case {
        const char* what;
        Size layer;
        Json args;
        Size pixels;
        const char* scale;
    };
    const Case cases[] = {
        {"a large frame shrinks to fit", {3200, 1600}, Json::object(), {1600, 800}, "0.5"},
        {"a small icon is drawn at 2", {100, 50}, Json::object(), {200, 100}, "2.0"},
        {"an asked scale is an upper bound", {100, 50}, {{"scale", 4}}, {400, 200}, "4.0"},
        {"a small maxSize wins over the scale", {100, 50}, {{"maxSize", 10}}, {64, 32}, "0.64"},
        {"scale 0 is the smallest scale", {1000, 500}, {{"scale", 0}}, {10, 5}, "0.01"},
        {"a negative scale too", {1000, 500}, {{"scale", -3}}, {10, 5}, "0.01"},
        {"a quarter", {400, 200}, {{"scale", 1.25}}, {500, 250}, "1.25"},
    };
    for (const Case& c : cases) {
        AgentDesk desk(single(NodeKind::frame, c.layer, "Card"));
        const NodeID id = first(desk.agentSide().document());
        Json args = c.args;
        args["id"] = idText(id);
        const Shot s = shot(desk, args);
        EXPECT_EQ(s.size, c.pixels) << c.what;
        EXPECT_EQ(s.line, "Card (frame " + idText(id) + "), " + std::to_string(int(c.layer.width)) +
                              "\u00D7" + std::to_string(int(c.layer.height)) + " pt at scale " + c.scale)
            << c.what;
    }
}

TEST(ScreenshotTool, PixelsAreTheExportersOwn) {
    AgentDesk desk(fixtureDocument());
    Editor& e = desk.agentSide();
    const Document& doc = e.document();
    const NodeID card = first(doc);
    // One layer selected: that layer, on transparent pixels.
    e.select(card);
    const Shot layer = shot(desk);
    EXPECT_EQ(layer.png, *Exporter::bitmap(doc, card, 2, ExportFormat::png));
    EXPECT_NE(layer.line.find("Card (frame "), std::string::npos);
    // Nothing or two layers selected: the current page, on its canvas colour.
    for (const std::vector<NodeID>& selection : {std::vector<NodeID>{}, doc.children(card)}) {
        e.select(selection);
        ASSERT_EQ(e.selection().size(), selection.size());
        const Shot page = shot(desk);
        const Node& p = *doc.find(e.currentPage());
        const Rect bounds = doc.absoluteBounds(std::span<const NodeID>(doc.children(p.id)));
        const double scale = std::min(2.0, 1600 / std::max(bounds.width(), bounds.height()));
        EXPECT_EQ(page.png, *Exporter::bitmap(doc, p.id, scale, ExportFormat::png, p.background));
        EXPECT_EQ(page.line.rfind(p.name + " (page ", 0), 0u) << page.line;
        const BitmapPtr pixels = ImageCodec::thumbnail(page.png, 4096);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->pixel(pixels->width() - 1, pixels->height() - 1) >> 24, 0xFFu) << "opaque canvas";
    }
    const BitmapPtr transparent = ImageCodec::thumbnail(layer.png, 4096);
    ASSERT_TRUE(transparent);
    EXPECT_EQ(transparent->pixel(0, transparent->height() - 1) >> 24, 0u) << "outside the rounded corner";
}

TEST(ScreenshotTool, RendersAgainWhenThePictureReachesPastTheBounds) {
    // A frame that does not clip shows a child reaching 600 points past its right edge: the first render
    // at the scale of the bounds comes out too wide, the second fits.
    Document doc = single(NodeKind::frame, {1000, 100}, "Wide");
    const NodeID frame = first(doc);
    doc.create(NodeKind::rectangle, "Overflow", frame, std::nullopt, [](Node& n) {
        n.setX(900);
        n.size = {700, 50};
        n.fills = Cow<std::vector<Paint>>(std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 1)});
    });
    (void)doc.takeChanges();
    AgentDesk desk(doc);
    const Shot s = shot(desk, {{"id", idText(frame)}});
    EXPECT_LE(std::max(s.size.width, s.size.height), 1600);
    EXPECT_GT(s.size.width, 1500);
    EXPECT_NE(s.line.find("1000\u00D7100 pt"), std::string::npos) << s.line;
}

TEST(ScreenshotTool, EmptyTargetsAnswerInWordsAndMissingOnesFail) {
    Document doc = single(NodeKind::rectangle, {0, 0}, "Dot");
    const NodeID dot = first(doc);
    const NodeID line = doc.create(NodeKind::line, "Rule", doc.pages().front(), std::nullopt, [](Node& n) {
        n.size = {100, 0};
    });
    const NodeID empty = doc.addPage("Empty");
    (void)doc.takeChanges();
    AgentDesk desk(doc);
    struct Case {
        const char* what;
        Json args;
        std::string text;
        bool isError;
    };
    const Case cases[] = {
        {"an empty page", {{"id", idText(empty)}}, "The page is empty.", false},
        {"a layer without size", {{"id", idText(dot)}}, "The layer has no visible size.", false},
        {"a missing layer",
         {{"id", "999999"}},
         "Node 999999 not found. Use get_tree or find_nodes for current ids.",
         true},
        {"no layer id", {{"id", "card"}}, "id: not a node id: card", true},
    };
    for (const Case& c : cases) {
        const ToolResult r = desk.call("get_screenshot", c.args);
        EXPECT_EQ(r.isError, c.isError) << c.what;
        EXPECT_EQ(r.content[0]["text"], c.text) << c.what;
    }
    // A line has no height, yet something to show.
    EXPECT_EQ(shot(desk, {{"id", idText(line)}}).line.find("Rule (line "), 0u);
}

TEST(ScreenshotTool, ALayerTooLargeForTheLongestSideIsRefusedUnrendered) {
    // At the smallest scale this layer would still be 10,000 pixels wide.
    AgentDesk desk(single(NodeKind::rectangle, {1000000, 100}, "Runway"));
    const std::string message =
        desk.error("get_screenshot", {{"id", idText(first(desk.agentSide().document()))}});
    EXPECT_EQ(message, "Runway is too large to show within 1600 pixels even at scale 0.01 (1000000\u00D7100 "
                       "pt). Take a screenshot of a smaller layer inside it.");
    // At 4096 pixels, 400,000 points still fit at 0.01.
    AgentDesk fits(single(NodeKind::rectangle, {400000, 100}, "Runway"));
    const Shot s = shot(fits, {{"id", idText(first(fits.agentSide().document()))}, {"maxSize", 4096}});
    EXPECT_LE(s.size.width, 4096);
}

TEST(ScreenshotTool, ReadsOnViewOnlyDocumentsAndWhileTheUserEdits) {
    AgentDesk desk(fixtureDocument());
    Editor& e = desk.agentSide();
    e.setCanEdit(false);
    EXPECT_EQ(shot(desk).size.width > 0, true);
    e.setCanEdit(true);
    const NodeID card = first(e.document());
    e.edit([&](Document& d) { d.mutate(card, [](Node& n) { n.setX(5); }); });
    EXPECT_FALSE(desk.call("get_screenshot", {{"id", idText(card)}}).isError);
    EXPECT_TRUE(e.isEditing());
    e.cancel();
}

} // namespace screenshottooltest

namespace screenshottooltest {

TEST(ScreenshotTool, ACommentShowsItsLayerWithThePinRinged) {
    Document doc = fixtureDocument();
    const NodeID card = first(doc);
    const std::string thread = addComment(
        doc, {40, 30}, doc.pages().front(),
        CommentMessage("M1", "Me", "user:me", false, "@claude is this big enough?", Date::fromUnixTime(100)));
    (void)doc.takeChanges();
    AgentDesk desk(doc);
    desk.host.localAuthorID = "user:me";
    CommentActivity::shared().clear();

    const std::string missing = desk.error("get_screenshot", {{"comment", "T:none"}});
    EXPECT_EQ(missing, "Comment thread T:none not found.");
    EXPECT_TRUE(CommentActivity::shared().working().empty());

    const Shot s = shot(desk, {{"comment", thread}, {"maxSize", 320}});
    EXPECT_EQ(s.size, (Size{320, 200})) << "the card the pin is on, within maxSize";
    EXPECT_EQ(s.line.rfind("Comment " + thread + " by Me: ", 0), 0u) << s.line;
    EXPECT_NE(s.line.find("40.0, 30.0"), std::string::npos) << s.line;
    const BitmapPtr pixels = ImageCodec::thumbnail(s.png, 4096);
    ASSERT_TRUE(pixels);
    // 12 pixels right of the pin (at scale 1) lies the red band of the ring; the pin itself is untouched.
    const std::uint32_t ring = pixels->pixel(52, 30), centre = pixels->pixel(40, 30);
    EXPECT_EQ(ring >> 16 & 0xFF, 255u);
    EXPECT_LT(ring >> 8 & 0xFF, 100u);
    EXPECT_EQ(centre, Exporter::image(desk.agentSide().document(), card, 1)->pixel(40, 30));

    const CommentActivity::Work* work = CommentActivity::shared().work(thread, "claude");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->step, "Reading the comment");
    EXPECT_TRUE(work->focused);
    CommentActivity::shared().clear();
}

} // namespace screenshottooltest
