// "document.json" written straight from the records must be the very bytes the tree encoder wrote,
// for every document the tests build and for a large generated one.

#include "core/document/file/PayloadWriter.h"
#include "core/coding/CodingError.h"
#include "core/document/file/DocumentFile.h"

#include "DocumentFileSamples.h"
#include "PayloadSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pelto {
namespace payloadwritertest {

using DocumentFile::Payload;

std::string treeText(const Payload& payload) {
    return writeJson(encodeJson(payload));
}

/// A layer of the mix a real design holds, chosen by `i`: auto-layout frames, styled texts, shapes
/// with fills, strokes and effects, curved vectors, image fills, instances with overrides.
Node generatedLayer(std::size_t i, NodeID id, NodeID parent) {
    static const NodeKind kinds[] = {NodeKind::frame,   NodeKind::text,     NodeKind::rectangle,
                                     NodeKind::ellipse, NodeKind::vector,   NodeKind::star,
                                     NodeKind::line,    NodeKind::instance, NodeKind::polygon};
    const NodeKind kind = kinds[i % std::size(kinds)];
    Node n = Node::make(kind, id, "Layer " + std::to_string(i) + (i % 11 == 0 ? " \"\xC3\xA9\"\t" : ""));
    n.parent = parent;
    n.position = "a" + std::to_string(i % 97);
    n.setX(static_cast<double>(i % 331) * 1.25);
    n.setY(static_cast<double>(i % 127) / 3);
    if (i % 5 == 0)
        n.setRotation(0.1 * static_cast<double>(i % 7));
    switch (kind) {
    case NodeKind::frame:
        n.layout.mode = i % 2 ? LayoutMode::vertical : LayoutMode::horizontal;
        n.layout.gap = 8;
        n.layout.padding = EdgeInsets4{4, 8, 4, 8};
        n.sizingH = SizingMode::hug;
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.25}, Point{0, 2}, 6, 0)};
        n.corners = CornerRadii::all(6);
        break;
    case NodeKind::text: {
        TextData text(u"Headline \u00e9t\u00e9 \U0001F600 " + std::u16string(1, u'0' + char16_t(i % 10)),
                      TextStyle{});
        text.updateStyle(0, 8, [&](TextStyle& style) {
            style.fontSize = 12 + static_cast<double>(i % 9);
            style.fills = std::vector<Paint>{Paint::solid(RGBA{0.1, 0.2, 0.3, 1}, 1)};
        });
        n.text = text;
        break;
    }
    case NodeKind::rectangle:
        if (i % 4 == 0)
            n.fills =
                std::vector<Paint>{Paint::image("0123456789abcdef0123456789abcdef", ImageScaleMode::fill)};
        n.strokes = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.6, 1}, 0.75)};
        n.stroke.weight = 1.5;
        break;
    case NodeKind::ellipse:
        n.fills = std::vector<Paint>{
            Paint::gradient(PaintKind::linearGradient,
                            {GradientStop(0, RGBA{1, 0, 0, 1}), GradientStop(1, RGBA{0, 0, 1, 0.5})})};
        n.arc.innerRatio = 0.25;
        break;
    case NodeKind::vector: {
        VectorNetwork network;
        VectorVertex corner(Point{10, 20});
        corner.cornerRadius = 2;
        network.vertices = {VectorVertex(Point{0, 0}), corner, VectorVertex(Point{30, 1e-7})};
        network.segments = {VectorSegment(0, 1, Point{3, 0}, Point{0, -3}), VectorSegment(1, 2)};
        n.vector = network;
        break;
    }
    case NodeKind::instance:
        n.componentID = NodeID(1, 2);
        n.overrides = std::set<std::string>{"fills", "name"};
        n.propValues = std::map<std::string, PropValue>{{"P:1", PropValue::makeBool(i % 2 == 0)}};
        n.bindings = std::map<std::string, std::string>{{"opacity", "V:1"}};
        break;
    default:
        n.opacity = 0.5 + static_cast<double>(i % 4) / 10;
        break;
    }
    return n;
}

/// A page of `layers` layers from `generatedLayer`, frames of ten under one page.
Payload generatedPayload(std::size_t layers) {
    Payload p;
    p.version = DocumentFile::baseVersion;
    p.name = "Generated";
    Node page(NodeID(1, 1), NodeKind::page, "Page 1");
    page.position = "a0";
    p.pages.push_back(page.id);
    p.nodes.push_back(page);
    NodeID parent = page.id;
    for (std::size_t i = 1; i < layers; ++i) {
        const NodeID id(1, static_cast<std::uint32_t>(i + 1));
        p.nodes.push_back(generatedLayer(i, id, i % 10 == 1 ? page.id : parent));
        if (i % 10 == 1)
            parent = id;
    }
    p.idCounters = {{"1", static_cast<std::uint32_t>(layers + 1)}};
    p.syncClock = 9;
    p.syncStamps = {{"2", {{"name", SyncStamp{3, 1}}}}};
    p.comments = std::vector<CommentThread>{};
    return p;
}

struct Fixture {
    const char* label;
    std::function<Payload()> make;
};

const Fixture fixtures[] = {
    {"empty payload", [] { return Payload{}; }},
    {"schema default", [] { return Payload::schemaDefault(); }},
    {"new document", [] { return DocumentFile::payload(Document()); }},
    {"sample document", [] { return DocumentFile::payload(testing::sampleDocument()); }},
    {"large document", [] { return DocumentFile::payload(testing::largeDocument(5000)); }},
    {"shared document keeping layers out of the tree",
     [] { return DocumentFile::payload(testing::sharedSampleWithLayersOutOfTheTree()); }},
    {"tricky names", [] { return testing::samplePayload(3000); }},
    {"generated mix of 12,000 layers", [] { return generatedPayload(12000); }},
};

TEST(PayloadWriter, WritesTheTreeEncodersBytesForEveryFixture) {
    for (const Fixture& fixture : fixtures) {
        const Payload payload = fixture.make();
        const std::string expected = treeText(payload);
        // Twice: the second write runs on the buffers the first left behind.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(DocumentFile::writePayloadText(payload), expected)
                << fixture.label << ", write " << round;
        EXPECT_EQ(DocumentFile::encodePayload(payload), expected) << fixture.label;
    }
}

/// Layers whose ids have 1 to 3 decimal digits, each with stamps: the stamp keys sort as text
/// ("10" < "100" < "9"), not as numbers.
Document documentWithShortIDs() {
    Document doc;
    const NodeID page = doc.pages().front();
    SyncState stamps;
    for (std::uint64_t raw : {9u, 10u, 100u}) {
        Node n(NodeID(raw), NodeKind::rectangle, "Short " + std::to_string(raw));
        n.parent = page;
        n.position = "a" + std::to_string(raw);
        doc.integrate(n);
        stamps.nodeStamps[NodeID(raw)] = {{"name", SyncStamp{raw, 1}}};
    }
    SyncState& sync = doc.writeSync();
    for (const auto& [id, groups] : stamps.nodeStamps)
        sync.nodeStamps[id] = groups;
    (void)doc.takeChanges();
    return doc;
}

TEST(PayloadWriter, EncodingADocumentWritesTheTreeEncodersBytes) {
    struct DocumentFixture {
        const char* label;
        std::function<Document()> make;
    };
    const DocumentFixture documents[] = {
        {"new document", [] { return Document(); }},
        {"sample document", [] { return testing::sampleDocument(); }},
        {"large document", [] { return testing::largeDocument(5000); }},
        {"stamps under ids of several lengths", documentWithShortIDs},
        {"shared document keeping layers out of the tree", testing::sharedSampleWithLayersOutOfTheTree},
    };
    for (const DocumentFixture& fixture : documents) {
        const Document doc = fixture.make();
        EXPECT_EQ(DocumentFile::encode(doc), treeText(DocumentFile::payload(doc))) << fixture.label;
    }
    EXPECT_NE(treeText(DocumentFile::payload(documentWithShortIDs())).find(R"("syncStamps":{"10":)"),
              std::string::npos);
    // The layers out of the tree and the keys that say why are in the direct writer's text.
    const Document shared = testing::sharedSampleWithLayersOutOfTheTree();
    const std::string text = DocumentFile::encode(shared);
    for (const char* key :
         {R"("syncTombstones":{)", R"("syncWaiting":[)", R"("name":"Waiting child")", R"("name":"Inside")"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(PayloadWriter, ReusedBuffersHoldNothingOfAnEarlierLargerWrite) {
    const Payload large = generatedPayload(6000);
    const Payload small = generatedPayload(1500);
    (void)DocumentFile::writePayloadText(large);
    EXPECT_EQ(DocumentFile::writePayloadText(small), treeText(small));
}

TEST(PayloadWriter, PrettyFormStaysTheTreeWriters) {
    const Payload payload = DocumentFile::payload(testing::sampleDocument());
    EXPECT_EQ(DocumentFile::encodePayload(payload, true), writeJson(encodeJson(payload), 2));
}

TEST(PayloadWriter, NonFiniteNumberFailsWithTheTreeEncodersPath) {
    struct Case {
        const char* label;
        std::function<void(Payload&)> damage;
        const char* path;
    };
    const Case cases[] = {
        {"in the first run of layers", [](Payload& p) { p.nodes[3].opacity = std::nan(""); },
         "nodes/3/opacity"},
        {"in a later run of layers",
         [](Payload& p) { p.nodes[4321].transform.tx = std::numeric_limits<double>::infinity(); },
         "nodes/4321/transform/4"},
        {"outside the layers",
         [](Payload& p) {
             p.comments = std::vector<CommentThread>{CommentThread("T1", p.pages.front(), std::nullopt,
                                                                   {std::nan(""), 0}, {0, 0}, {}, false, {})};
         },
         "comments/0/offset/0"},
    };
    for (const Case& c : cases) {
        Payload payload = generatedPayload(5000);
        c.damage(payload);
        try {
            (void)DocumentFile::encodePayload(payload);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.codingPath(), c.path) << c.label;
        }
    }
}

} // namespace payloadwritertest
} // namespace pelto
