#include "core/coding/Record.h"
#include "core/model/Node.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelto {
namespace nodecodingtest {

using testing::decodeFailure;
using testing::keysOf;

const EncodeOptions fullForm{NodeForm::full};

const std::set<std::string> threeKeys{"id", "kind", "name"};

const std::set<std::string> fullKeys{"id",
                                     "kind",
                                     "name",
                                     "position",
                                     "children",
                                     "visible",
                                     "locked",
                                     "transform",
                                     "size",
                                     "constraints",
                                     "aspectLocked",
                                     "opacity",
                                     "blendMode",
                                     "isMask",
                                     "maskType",
                                     "clipsContent",
                                     "fills",
                                     "strokes",
                                     "stroke",
                                     "effects",
                                     "corners",
                                     "cornerSmoothing",
                                     "arc",
                                     "pointCount",
                                     "starRatio",
                                     "booleanOp",
                                     "layout",
                                     "layoutChild",
                                     "sizingH",
                                     "sizingV",
                                     "layoutGrids",
                                     "guides",
                                     "bindings",
                                     "explicitModes",
                                     "overrides",
                                     "propDefs",
                                     "propRefs",
                                     "propValues",
                                     "variantProps",
                                     "componentDescription",
                                     "exportSettings",
                                     "reactions",
                                     "overflow",
                                     "scrollBehavior",
                                     "background"};

const std::set<std::string> optionalKeys{"parent",           "vector",    "text",        "minWidth",
                                         "maxWidth",         "minHeight", "maxHeight",   "fillStyle",
                                         "strokeStyle",      "textStyle", "effectStyle", "gridStyle",
                                         "componentID",      "sourceID",  "flowName",    "prototypeDevice",
                                         "customBackground", "briefing",  "moodboard",   "moodboardItem"};

std::set<std::string> plus(std::set<std::string> keys, std::initializer_list<const char*> more) {
    keys.insert(more.begin(), more.end());
    return keys;
}

/// A layer whose every field differs from its initial value and whose every optional is present.
Node everyFieldSet() {
    Node n(NodeID(0x100000002), NodeKind::instance, "Card");
    n.parent = NodeID(1);
    n.position = "a0";
    n.children = std::vector<NodeID>{NodeID(4), NodeID(5)};
    n.visible = false;
    n.locked = true;
    n.transform = {0, 1, -1, 0, 10, 20};
    n.size = {30, 40};
    n.constraints.horizontal = Constraint::stretch;
    n.aspectLocked = true;
    n.opacity = 0.5;
    n.blendMode = BlendMode::multiply;
    n.isMask = true;
    n.maskType = MaskType::luminance;
    n.clipsContent = true;
    n.fills = std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 1)};
    n.strokes = std::vector<Paint>{Paint::gradient(PaintKind::radialGradient, {GradientStop{}})};
    n.stroke.weight = 2;
    n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::waves), Effect::layerBlur(3)};
    n.corners = CornerRadii::all(4);
    n.cornerSmoothing = 0.6;
    n.arc.innerRatio = 0.5;
    n.pointCount = 6;
    n.starRatio = 0.5;
    VectorNetwork network;
    network.vertices = {VectorVertex(Point{0, 0}), VectorVertex(Point{10, 5})};
    network.segments = {VectorSegment(0, 1)};
    n.vector = network;
    n.booleanOp = BooleanOp::exclude;
    n.text = TextData(u"Hi \U0001F600", TextStyle{});
    n.layout.mode = LayoutMode::vertical;
    n.layoutChild.positioning = LayoutPositioning::absolute;
    n.sizingH = SizingMode::hug;
    n.sizingV = SizingMode::fill;
    n.minWidth = 1;
    n.maxWidth = 0;
    n.minHeight = 2;
    n.maxHeight = 200;
    n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}};
    n.guides = std::vector<Guide>{Guide{GuideAxis::y, 12}};
    n.fillStyle = "S:1";
    n.strokeStyle = "S:2";
    n.textStyle = "S:3";
    n.effectStyle = "S:4";
    n.gridStyle = "S:5";
    n.bindings = std::map<std::string, std::string>{{"opacity", "V:1"}};
    n.explicitModes = std::map<std::string, std::string>{{"C:1", "M:2"}};
    n.componentID = NodeID(77);
    n.sourceID = NodeID(78);
    n.overrides = std::set<std::string>{"fills", "name"};
    n.propDefs = std::vector<ComponentPropertyDef>{ComponentPropertyDef{}};
    n.propRefs = std::map<std::string, std::string>{{"visible", "P:1"}};
    n.propValues = std::map<std::string, PropValue>{{"P:1", PropValue::makeBool(true)},
                                                    {"P:2", PropValue::makeNode(NodeID(9))}};
    n.variantProps = std::map<std::string, std::string>{{"Size", "Large"}};
    n.componentDescription = "A card";
    n.exportSettings = std::vector<ExportSetting>{ExportSetting{}};
    n.reactions = std::vector<Reaction>{Reaction{}};
    n.overflow = OverflowDirection::both;
    n.scrollBehavior = ScrollBehavior::sticky;
    n.flowName = "Flow 1";
    n.prototypeDevice = PrototypeDevice{};
    n.background = RGBA{0.1, 0.2, 0.3, 1};
    n.customBackground = false;
    n.briefing = Briefing{};
    n.moodboard = MoodboardSource{};
    n.moodboardItem = MoodboardItemRef{"item", "https://example.org/item", std::nullopt, true};
    return n;
}

TEST(NodeCoding, CompactFormWritesOnlyWhatDiffers) {
    const Node fresh(NodeID(7), NodeKind::rectangle);
    EXPECT_EQ(encodeJson(fresh), parseJson(R"({"id":7,"kind":"rectangle","name":"Rectangle"})"));

    struct Case {
        const char* label;
        Node node;
        std::set<std::string> keys;
    };
    Node hiddenHalf(NodeID(7), NodeKind::rectangle);
    hiddenHalf.visible = false;
    hiddenHalf.opacity = 0.5;
    Node maxWidthZero(NodeID(7), NodeKind::rectangle);
    maxWidthZero.maxWidth = 0;
    Node minusZero(NodeID(7), NodeKind::rectangle);
    minusZero.transform.tx = -0.0;
    Node emptyName(NodeID(7), NodeKind::frame, "");
    Node linked(NodeID(7), NodeKind::frame);
    linked.parent = NodeID(0);
    const Case cases[] = {
        {"fresh", fresh, threeKeys},
        {"hidden at half opacity", hiddenHalf, plus(threeKeys, {"visible", "opacity"})},
        {"maxWidth 0", maxWidthZero, plus(threeKeys, {"maxWidth"})},
        {"tx -0 is the identity", minusZero, threeKeys},
        {"empty name", emptyName, threeKeys},
        {"parent 0", linked, plus(threeKeys, {"parent"})},
        {"made frame", Node::make(NodeKind::frame, NodeID(7)),
         plus(threeKeys, {"fills", "size", "clipsContent"})},
        {"made rectangle", Node::make(NodeKind::rectangle, NodeID(7)), plus(threeKeys, {"fills", "size"})},
        {"made component set", Node::make(NodeKind::componentSet, NodeID(7)),
         plus(threeKeys, {"strokes", "stroke", "size", "clipsContent", "corners"})},
        {"made text", Node::make(NodeKind::text, NodeID(7)), plus(threeKeys, {"fills", "text"})},
        {"made vector", Node::make(NodeKind::vector, NodeID(7)),
         plus(threeKeys, {"strokes", "stroke", "vector"})},
        {"made page", Node::make(NodeKind::page, NodeID(7)), threeKeys},
        {"every field", everyFieldSet(),
         [] {
             std::set<std::string> all = fullKeys;
             all.insert(optionalKeys.begin(), optionalKeys.end());
             return all;
         }()},
    };
    for (const Case& c : cases) {
        const Json tree = encodeJson(c.node);
        EXPECT_EQ(keysOf(tree), c.keys) << c.label;
        EXPECT_EQ(decodeJson<Node>(tree), c.node) << c.label;
    }
    EXPECT_EQ(encodeJson(hiddenHalf)["opacity"], 0.5);
    EXPECT_EQ(encodeJson(maxWidthZero)["maxWidth"], 0);
    EXPECT_EQ(encodeJson(emptyName)["name"], "");
    EXPECT_EQ(encodeJson(linked)["parent"], 0);
}

TEST(NodeCoding, FullFormWritesEveryRequiredField) {
    ASSERT_EQ(fullKeys.size(), 45u);
    ASSERT_EQ(optionalKeys.size(), 20u);
    EXPECT_EQ(Node::fullFormat, "pelto.node.full");

    const Json tree = encodeJson(Node(NodeID(7), NodeKind::rectangle), fullForm);
    EXPECT_EQ(keysOf(tree), fullKeys);
    EXPECT_EQ(tree["id"], 7);
    EXPECT_EQ(tree["kind"], "rectangle");
    EXPECT_EQ(tree["name"], "Rectangle");
    EXPECT_EQ(tree["position"], "");
    EXPECT_EQ(tree["children"], Json::array());
    EXPECT_EQ(tree["visible"], true);
    EXPECT_EQ(tree["transform"], parseJson("[1,0,0,1,0,0]"));
    EXPECT_EQ(tree["size"], parseJson("[0,0]"));
    EXPECT_EQ(tree["pointCount"], 3);
    EXPECT_EQ(tree["starRatio"], 0.382);
    EXPECT_EQ(tree["booleanOp"], "union");
    EXPECT_EQ(tree["bindings"], Json::object());
    EXPECT_EQ(tree["background"], parseJson(R"({"r":0.96,"g":0.96,"b":0.96,"a":1})"));
    EXPECT_EQ(decodeJson<Node>(tree), Node(NodeID(7), NodeKind::rectangle));

    Node maxWidthZero(NodeID(7), NodeKind::rectangle);
    maxWidthZero.maxWidth = 0;
    EXPECT_EQ(keysOf(encodeJson(maxWidthZero, fullForm)), plus(fullKeys, {"maxWidth"}));

    const Node every = everyFieldSet();
    const Json everyTree = encodeJson(every, fullForm);
    EXPECT_EQ(keysOf(everyTree).size(), 65u);
    EXPECT_EQ(decodeJson<Node>(everyTree), every);
    EXPECT_EQ(everyTree, encodeJson(every)) << "nothing left at its initial value, so both forms agree";
}

TEST(NodeCoding, RoundTripsAndEveryRecordHasADefault) {
    testing::expectRoundTrip(everyFieldSet());
    testing::expectRoundTrip(Node::make(NodeKind::componentSet, NodeID(3)));
    EXPECT_EQ(structsWithoutSchemaDefault(Node::schemaDefault()), std::set<std::string>{});

    // The set is written sorted; either order reads back to the same layer.
    Node n(NodeID(1), NodeKind::frame);
    n.overrides = std::set<std::string>{"name", "fills"};
    EXPECT_EQ(encodeJson(n)["overrides"], parseJson(R"(["fills","name"])"));
    EXPECT_EQ(
        decodeJson<Node>(parseJson(R"({"id":1,"kind":"frame","name":"Frame","overrides":["name","fills"]})")),
        n);
}

TEST(NodeCoding, ReadsInitialValuesForWhatIsMissing) {
    Node frame(NodeID(5), NodeKind::frame);
    Node unnamed = frame;
    unnamed.name = "";
    struct Case {
        const char* json;
        Node expected;
    };
    const Case cases[] = {
        {R"({"id":5,"kind":"frame"})", frame},
        {R"({"id":5,"kind":"frame","name":""})", unnamed},
        {R"({"id":5,"kind":"frame","name":null})", frame},
        {R"({"id":5,"kind":"frame","opacity":null,"fills":null,"text":null,"vector":null})", frame},
        {R"({"id":5,"kind":"frame","colour":"red"})", frame},
        {R"({"id":5,"kind":"frame","transform":[1,0,0,1,-0.0,0]})", frame},
    };
    for (const Case& c : cases) {
        const Node decoded = decodeJson<Node>(parseJson(c.json));
        EXPECT_EQ(decoded, c.expected) << c.json;
        EXPECT_TRUE(decoded.fills->empty()) << c.json;
        EXPECT_FALSE(decoded.clipsContent) << c.json;
    }
    EXPECT_FALSE(std::signbit(decodeJson<Node>(parseJson(R"({"id":5,"kind":"frame"})")).transform.tx));
}

TEST(NodeCoding, StrictFailures) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"kind":"frame"})", "No value for \"id\" and no default."},
        {R"({"id":5})", "No value for \"kind\" and no default."},
        {R"({"id":null,"kind":"frame"})", "Expected UInt64 value but found null instead."},
        {R"({"id":5,"kind":null})", "Expected String value but found null instead."},
        {R"({"id":5,"kind":"Frame"})", "\"Frame\" is not a case of NodeKind."},
        {R"({"id":5,"kind":"FRAME"})", "\"FRAME\" is not a case of NodeKind."},
        {R"({"id":"5","kind":"frame"})", "Expected Double, found String"},
        {R"({"id":-1,"kind":"frame"})", "-1 does not fit UInt64"},
        {R"({"id":5,"kind":"frame","visible":"no"})", "Expected Bool, found String"},
        {R"({"id":5,"kind":"frame","opacity":"1"})", "Expected Double, found String"},
        {R"({"id":5,"kind":"frame","children":{}})", "Expected Array<Any>, found Dictionary"},
        {R"({"id":5,"kind":"frame","name":3})", "Expected String, found Number"},
        {R"({"id":5,"kind":"frame","pointCount":2.5})", "2.5 does not fit Int"},
        {R"({"id":5,"kind":"frame","stroke":{"weight":3}})", "No value for \"align\" and no default."},
        {R"({"id":5,"kind":"frame","text":{}})", "No value for \"characters\" and no default."},
        {R"([])", "Expected Dictionary<String, Any>, found Array"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<Node>(c.json), c.error) << c.json;

    try {
        (void)decodeJson<Node>(parseJson(R"({"id":null,"kind":"frame"})"));
        ADD_FAILURE() << "a null id decoded";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingErrorKind::valueNotFound);
        EXPECT_EQ(e.codingPath(), "id");
    }
}

TEST(NodeCoding, TolerantReadingFillsNestedRecords) {
    testing::expectEmptyObjectReadsAsDefault<Node>([](Node& n) {
        // "name" is read only when present, in either mode, so a layer without one takes its kind's name.
        n.name = "Rectangle";
    });

    const Node decoded = decodeJson<Node>(
        parseJson(R"({"id":5,"kind":"frame","stroke":{"weight":3},"text":{},"prototypeDevice":{},
                      "fills":[{"kind":"linearGradient"}],"id2":null})"),
        DecodeMode::tolerant);
    StrokeProps stroke;
    stroke.weight = 3;
    EXPECT_EQ(decoded.stroke, stroke);
    ASSERT_TRUE(decoded.text.has_value());
    EXPECT_EQ(**decoded.text, TextData::schemaDefault());
    ASSERT_TRUE(decoded.prototypeDevice.has_value());
    EXPECT_EQ(**decoded.prototypeDevice, PrototypeDevice::schemaDefault());
    ASSERT_EQ(decoded.fills->size(), 1u);
    EXPECT_EQ((*decoded.fills)[0].kind, PaintKind::linearGradient);
    EXPECT_EQ((*decoded.fills)[0].color, Paint::schemaDefault().color);

    // Only absence is forgiven: a null id takes the default, a wrong type still fails.
    EXPECT_EQ(decodeJson<Node>(parseJson(R"({"id":null,"kind":"frame"})"), DecodeMode::tolerant).id,
              NodeID(0));
    EXPECT_EQ(decodeFailure<Node>(R"({"id":5,"kind":"frame","visible":"no"})", DecodeMode::tolerant),
              "Expected Bool, found String");
}

TEST(NodeCoding, TextWriterGivesTheTreesBytes) {
    Node curved = Node::make(NodeKind::vector, NodeID(3), "Pen");
    VectorNetwork network;
    VectorVertex corner(Point{1, 2});
    corner.cornerRadius = 4;
    corner.mirroring = HandleMirroring::angle;
    corner.cap = StrokeCap::round;
    corner.join = StrokeJoin::bevel;
    network.vertices = {VectorVertex(Point{0, 0}), corner};
    network.segments = {VectorSegment(0, 1, Point{0.5, 0}, Point{0, -0.5}), VectorSegment(1, 0)};
    curved.vector = network;
    Node renamed(NodeID(4), NodeKind::text, "Before");
    renamed.name = "\"quoted\" \xC3\xA9 \xFF, named after construction";

    std::vector<std::pair<std::string, Node>> cases{{"every field set", everyFieldSet()},
                                                    {"curved vector", curved},
                                                    {"name differs from the kind's", renamed}};
    for (NodeKind kind : allCases<NodeKind>())
        cases.emplace_back(std::string(toString(kind)), Node::make(kind, NodeID(9)));
    for (const auto& [label, node] : cases) {
        for (const EncodeOptions options : {EncodeOptions{NodeForm::compact}, fullForm}) {
            TextBuffer text;
            writeJsonText(node, text, options);
            EXPECT_EQ(text.view(), writeJson(encodeJson(node, options)))
                << label << (options.nodeForm == NodeForm::full ? " (full)" : " (compact)");
        }
    }
}

TEST(NodeCoding, NonFiniteNumbersDoNotEncode) {
    Node n(NodeID(1), NodeKind::rectangle);
    n.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)encodeJson(n), EncodingError);
}

} // namespace nodecodingtest
} // namespace pelto
