#include "FigFixtures.h"
#include "FigMessageWriter.h"

#include "core/document/file/DocumentFile.h"
#include "figimport/FigFile.h"
#include "figimport/FigImport.h"

#include <gtest/gtest.h>

namespace pelto {
namespace figimporttest {

using test::Bytes;

FigImport::Result importScene(const std::string& scene, test::Compression c = test::Compression::deflate) {
    return FigImport::importFile(test::figFile(scene, c), "Imported");
}

std::uint32_t local(const Document& doc, const std::string& name) {
    return test::layerNamed(doc, name).id.local();
}

TEST(FigImport, BuildsPagesAndLayersInSiblingOrderWithIdsInBuildOrder) {
    const auto [doc, report] = importScene("basic");
    EXPECT_EQ(doc.name, "Imported");
    EXPECT_EQ(test::pageNames(doc), (std::vector<std::string>{"First", "Second"}));
    const NodeID first = doc.pages()[0], second = doc.pages()[1];
    // No position sorts first; "a" < "ab" < "b"; equal positions by GUID.
    EXPECT_EQ(test::childNames(doc, first), (std::vector<std::string>{"Rectangle", "Ellipse a", "Rect ab",
                                                                      "Frame B", "Tie low", "Tie high"}));
    EXPECT_EQ(test::childNames(doc, second),
              (std::vector<std::string>{"Label", "Section", "Lost instance", "Styled rect"}));
    const Node& frame = test::layerNamed(doc, "Frame B");
    EXPECT_EQ(
        test::childNames(doc, frame.id),
        (std::vector<std::string>{"Grouped", "Set", "Sticky 1", "Sticky 2", "No type", "Nested canvas"}));

    const struct {
        const char* name;
        std::uint32_t local;
        NodeKind kind;
        bool clips;
    } layers[] = {
        {"First", 1, NodeKind::page, false},
        {"Rectangle", 2, NodeKind::rectangle, false},
        {"Ellipse a", 3, NodeKind::ellipse, false},
        {"Rect ab", 4, NodeKind::rectangle, false},
        {"Frame B", 5, NodeKind::frame, true},
        {"Grouped", 6, NodeKind::group, false},
        {"Set", 7, NodeKind::componentSet, true},
        {"Sticky 1", 8, NodeKind::frame, true},
        {"No type", 10, NodeKind::frame, true},
        {"Nested canvas", 11, NodeKind::frame, true},
        {"Tie low", 12, NodeKind::rectangle, false},
        {"Tie high", 13, NodeKind::rectangle, false},
        {"Second", 14, NodeKind::page, false},
        {"Label", 15, NodeKind::text, false},
        {"Section", 16, NodeKind::section, true},
        {"Lost instance", 17, NodeKind::frame, true},
        {"Styled rect", 18, NodeKind::rectangle, false},
    };
    for (const auto& l : layers) {
        SCOPED_TRACE(l.name);
        const Node& n = test::layerNamed(doc, l.name);
        EXPECT_EQ(n.id.local(), l.local);
        EXPECT_EQ(n.kind, l.kind);
        EXPECT_EQ(n.clipsContent, l.clips);
    }
    EXPECT_EQ(frame.size, (Size{100, 50}));
    EXPECT_EQ(frame.transform.tx, 10);
    EXPECT_EQ(frame.transform.ty, 20);
    EXPECT_TRUE(test::layerNamed(doc, "Label").text.has_value());
    EXPECT_EQ(doc.find(second)->background, (RGBA{0.1f, 0.2f, 0.3f, 1}));

    // The instance whose component is in another file: a frame with its own look and no children;
    // its Figma children are never read.
    const Node& lost = test::layerNamed(doc, "Lost instance");
    EXPECT_FALSE(lost.componentID);
    EXPECT_TRUE(lost.children->empty());
    EXPECT_EQ(lost.size, (Size{40, 30}));
    ASSERT_EQ(lost.fills->size(), 1u);
    EXPECT_EQ(lost.fills->front().color, (RGBA{1, 0, 0, 1}));

    EXPECT_EQ(report.pages, 2);
    EXPECT_EQ(report.nodes, 18);
    EXPECT_EQ(report.instances, 1);
    EXPECT_EQ(report.styles, 1);
    EXPECT_EQ(report.unsupportedTypes,
              (std::map<std::string, std::int64_t>{{"", 1}, {"CANVAS", 1}, {"STICKY", 2}}));
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(doc.changes().before.empty());
}

TEST(FigImport, InternalCanvasesBecomeLibraryPagesOnlyForUsedComponents) {
    const auto [doc, report] = importScene("internal", test::Compression::zstd);
    EXPECT_EQ(test::pageNames(doc), (std::vector<std::string>{"Page", "Library components"}));
    EXPECT_EQ(test::childNames(doc, doc.pages()[1]), (std::vector<std::string>{"Holder"}));
    EXPECT_EQ(local(doc, "Page"), 1u);
    EXPECT_EQ(local(doc, "Use"), 2u);
    EXPECT_EQ(local(doc, "Library components"), 3u);
    EXPECT_EQ(local(doc, "Button"), 5u);
    // The instance made before its component is linked to it and mirrors its layers.
    const Node& use = test::layerNamed(doc, "Use");
    EXPECT_EQ(use.kind, NodeKind::instance);
    EXPECT_EQ(use.componentID, test::layerNamed(doc, "Button").id);
    ASSERT_EQ(use.children->size(), 1u);
    EXPECT_EQ(doc.find(use.children->front())->sourceID, test::layerNamed(doc, "Bg").id);
    EXPECT_EQ(report.pages, 2);
}

TEST(FigImport, MessagesWithoutADocumentOrCanvases) {
    test::FigMessageWriter none;
    none.add({1, 1, 10, "Rect", false, 0, 0, "", 0, 0, false});
    EXPECT_THROW((void)FigImport::importFile(test::figFileOf(none.message()), "x"), FigFile::FigError);

    test::FigMessageWriter empty;
    empty.add({0, 0, 1, "Document", false, 0, 0, "", 0, 0, false});
    const auto [doc, report] = FigImport::importFile(test::figFileOf(empty.message()), "x");
    EXPECT_EQ(test::pageNames(doc), (std::vector<std::string>{"Page 1"}));
    EXPECT_EQ(report.pages, 0);
    EXPECT_EQ(report.nodes, 1);
}

TEST(FigImport, XFigDrawingsAreNotFigmaFiles) {
    const Bytes xfig =
        test::bytesOf("#FIG 3.2  Produced by xfig version 3.2.8\nLandscape\nCenter\nMetric\nA4\n");
    try {
        (void)FigImport::importFile(xfig, "drawing");
        FAIL() << "imported an XFig drawing";
    } catch (const FigFile::FigError& e) {
        EXPECT_STREQ(e.what(), "This is not a Figma file.");
    }
}

// Everything but the random style ids: layers, pages, images, styles by order.
void expectSameDocument(const Document& a, const Document& b) {
    EXPECT_EQ(a.pages(), b.pages());
    std::vector<NodeID> ids = a.allNodeIDs(), other = b.allNodeIDs();
    std::ranges::sort(ids, {}, &NodeID::raw);
    std::ranges::sort(other, {}, &NodeID::raw);
    ASSERT_EQ(ids, other);
    std::map<std::string, std::string> styleIDs; // a's id → b's id, matched by order
    for (const auto& [id, style] : a.styles)
        for (const auto& [otherID, otherStyle] : b.styles)
            if (style.order == otherStyle.order)
                styleIDs[id] = otherID;
    const auto renamed = [&](Node n) {
        for (auto* slot : {&n.fillStyle, &n.strokeStyle, &n.textStyle, &n.effectStyle, &n.gridStyle})
            if (*slot && styleIDs.contains(**slot))
                *slot = styleIDs[**slot];
        if (n.text && n.text->get().style.styleID && styleIDs.contains(*n.text->get().style.styleID))
            n.text->write().style.styleID = styleIDs[*n.text->get().style.styleID];
        return n;
    };
    for (NodeID id : ids)
        EXPECT_EQ(renamed(*a.find(id)), *b.find(id)) << id.local();
    ASSERT_EQ(a.styles.size(), b.styles.size());
    for (const auto& [id, style] : a.styles) {
        Style s = style;
        s.id = styleIDs[id];
        EXPECT_EQ(s, b.styles.at(styleIDs[id]));
    }
    std::vector<std::string> imagesA, imagesB;
    for (const auto& [hash, asset] : a.images())
        imagesA.push_back(hash);
    for (const auto& [hash, asset] : b.images())
        imagesB.push_back(hash);
    EXPECT_EQ(imagesA, imagesB);
}

TEST(FigImport, TheSameBytesGiveTheSameDocumentAndItSavesAndOpensEqual) {
    for (const char* scene :
         {"basic", "internal", "paints", "text", "vectors", "components", "styles", "properties"}) {
        SCOPED_TRACE(scene);
        const Bytes file = test::figFile(scene);
        const Document once = FigImport::document(file, scene);
        const Document twice = FigImport::document(file, scene);
        expectSameDocument(once, twice);

        const std::vector<std::uint8_t> saved = DocumentFile::containerData(once);
        const Document reopened = DocumentFile::document(saved);
        EXPECT_EQ(reopened.pages(), once.pages());
        std::vector<NodeID> ids = once.allNodeIDs();
        for (NodeID id : ids)
            EXPECT_EQ(*reopened.find(id), *once.find(id)) << id.local();
        EXPECT_EQ(reopened.styles, once.styles);
    }
}

// ---- Damaged layer trees

test::FigMessageWriter::Node figNode(std::uint32_t local, std::uint32_t type, std::string name,
                                     std::uint32_t parentSession, std::uint32_t parentLocal,
                                     std::string position = "a") {
    return {1, local, type, std::move(name), true, parentSession, parentLocal, std::move(position),
            0, 0,     false};
}

test::FigMessageWriter withDocumentAndCanvas() {
    test::FigMessageWriter w;
    w.add({0, 0, 1, "Document", false, 0, 0, "", 0, 0, false});
    w.add({0, 1, 2, "Page", true, 0, 0, "a", 0, 0, false});
    return w;
}

TEST(FigImport, DeepChainsAreBuiltWithoutRecursion) {
    test::FigMessageWriter w = withDocumentAndCanvas();
    constexpr std::uint32_t depth = 100'000;
    w.add(figNode(1, 4, "Frame 1", 0, 1));
    for (std::uint32_t i = 2; i <= depth; ++i)
        w.add(figNode(i, 4, "Frame " + std::to_string(i), 1, i - 1));
    const auto [doc, report] = FigImport::importFile(test::figFileOf(w.message()), "deep");
    EXPECT_EQ(report.nodes, depth + 1);
    const Node& last = test::layerNamed(doc, "Frame 100000");
    EXPECT_EQ(last.id.local(), depth + 1);
    EXPECT_EQ(doc.find(*last.parent)->name, "Frame 99999");
    EXPECT_TRUE(report.problems.empty());
}

TEST(FigImport, LoopsAndLayersListedTwiceAreReportedAndBuiltOnce) {
    test::FigMessageWriter w = withDocumentAndCanvas();
    w.add(figNode(1, 4, "Outer", 0, 1, "a"));
    w.add(figNode(2, 4, "Inner", 1, 1, "a"));
    // "Outer" again, now listed under "Inner": a loop through the repeated GUID.
    w.add(figNode(1, 4, "Outer", 1, 2, "b"));
    // "Twice" listed under the page and under "Inner".
    w.add(figNode(3, 10, "Twice", 0, 1, "b"));
    w.add(figNode(3, 10, "Twice", 1, 2, "c"));
    const auto [doc, report] = FigImport::importFile(test::figFileOf(w.message()), "loops");
    EXPECT_EQ(report.nodes, 4); // the page, Outer, Inner, Twice
    // Depth first: "Twice" is met under "Inner" before its place on the page.
    EXPECT_EQ(test::childNames(doc, doc.pages()[0]), (std::vector<std::string>{"Outer"}));
    EXPECT_EQ(test::childNames(doc, test::layerNamed(doc, "Inner").id), (std::vector<std::string>{"Twice"}));
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{
                  "The layer \"Outer\" is listed inside itself; the copy inside was left out.",
                  "The layer \"Twice\" is listed twice; only the first was imported."}));
}

TEST(FigImport, LayersOfTheSameColoursShareOneListAndWriteTheirOwn) {
    test::FigMessageWriter w = withDocumentAndCanvas();
    struct Rect {
        const char* name;
        std::array<float, 4> color;
    };
    const Rect rects[] = {
        {"Blue", {0.2f, 0.4f, 0.6f, 1}},           {"Blue again", {0.2f, 0.4f, 0.6f, 1}},
        {"Half blue", {0.2f, 0.4f, 0.6f, 0.5f}},   {"Red", {1, 0, 0, 1}},
        {"Blue once more", {0.2f, 0.4f, 0.6f, 1}},
    };
    std::uint32_t local = 1;
    for (const Rect& r : rects) {
        test::FigMessageWriter::Node n = figNode(local, 10, r.name, 0, 1, "a" + std::to_string(local));
        n.width = n.height = 10;
        n.solidFill = true;
        n.fillColor = r.color;
        w.add(n);
        ++local;
    }
    Document doc = FigImport::document(test::figFileOf(w.message()), "colours");
    const auto fills = [&](const char* name) { return test::layerNamed(doc, name).fills; };
    const auto rgba = [](std::array<float, 4> c) { return RGBA{c[0], c[1], c[2], c[3]}; };
    for (const Rect& r : rects) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(fills(r.name)->size(), 1u);
        EXPECT_EQ(fills(r.name)->front(), Paint::solid(rgba(r.color), 1));
    }
    EXPECT_TRUE(fills("Blue").sharesStorageWith(fills("Blue again")));
    EXPECT_TRUE(fills("Blue").sharesStorageWith(fills("Blue once more")));
    EXPECT_FALSE(fills("Blue").sharesStorageWith(fills("Half blue")));
    EXPECT_FALSE(fills("Blue").sharesStorageWith(fills("Red")));

    const NodeID again = test::layerNamed(doc, "Blue again").id;
    doc.mutate(again, [](Node& n) { n.fills.write().front().color = RGBA::white(); });
    EXPECT_EQ(fills("Blue again")->front().color, RGBA::white());
    EXPECT_EQ(fills("Blue")->front(), Paint::solid(rgba(rects[0].color), 1));
    EXPECT_EQ(fills("Blue once more")->front(), Paint::solid(rgba(rects[0].color), 1));
}

} // namespace figimporttest
} // namespace pelto
