#include "core/model/Node.h"
#include "core/model/NodeMoodboard.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace nodetest {

constexpr double pi = std::numbers::pi;
const double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Kinds ----------------------------------------------------------------------------------------

TEST(NodeKind, RawValuesInDeclarationOrder) {
    testing::expectCaseNames<NodeKind>({"page", "frame", "group", "section", "component", "componentSet",
                                        "instance", "rectangle", "ellipse", "polygon", "star", "line",
                                        "vector", "text", "booleanOperation", "slice"});
    EXPECT_EQ(fromString<NodeKind>("FRAME"), std::nullopt);
    EXPECT_EQ(fromString<NodeKind>("frame "), std::nullopt);
}

struct KindRow {
    NodeKind kind;
    const char* displayName;
    bool frameLike, container, groupLike, shape, cornerRadius;
};

// The kind table as the layer model defines it, column by column.
const KindRow kindTable[] = {
    {NodeKind::page, "Page", false, true, false, false, false},
    {NodeKind::frame, "Frame", true, true, false, false, true},
    {NodeKind::group, "Group", false, true, true, false, false},
    {NodeKind::section, "Section", false, true, false, false, true},
    {NodeKind::component, "Component", true, true, false, false, true},
    {NodeKind::componentSet, "Component set", true, true, false, false, true},
    {NodeKind::instance, "Instance", true, true, false, false, true},
    {NodeKind::rectangle, "Rectangle", false, false, false, true, true},
    {NodeKind::ellipse, "Ellipse", false, false, false, true, false},
    {NodeKind::polygon, "Polygon", false, false, false, true, true},
    {NodeKind::star, "Star", false, false, false, true, true},
    {NodeKind::line, "Line", false, false, false, true, false},
    {NodeKind::vector, "Vector", false, false, false, true, true},
    {NodeKind::text, "Text", false, false, false, false, false},
    {NodeKind::booleanOperation, "Boolean", false, true, true, true, true},
    {NodeKind::slice, "Slice", false, false, false, false, false},
};

TEST(NodeKind, DisplayNamesAndPredicatesFollowTheTable) {
    ASSERT_EQ(std::size(kindTable), allCases<NodeKind>().size());
    std::uint16_t frameLike = 0, container = 0, groupLike = 0, shape = 0, corner = 0;
    for (std::size_t i = 0; i < std::size(kindTable); ++i) {
        const KindRow& row = kindTable[i];
        const std::string label(toString(row.kind));
        EXPECT_EQ(row.kind, allCases<NodeKind>()[i]) << label;
        EXPECT_EQ(displayName(row.kind), row.displayName) << label;
        EXPECT_EQ(isFrameLike(row.kind), row.frameLike) << label;
        EXPECT_EQ(isContainer(row.kind), row.container) << label;
        EXPECT_EQ(isGroupLike(row.kind), row.groupLike) << label;
        EXPECT_EQ(isShape(row.kind), row.shape) << label;
        EXPECT_EQ(supportsCornerRadius(row.kind), row.cornerRadius) << label;
        const auto bit = static_cast<std::uint16_t>(1u << i);
        frameLike |= row.frameLike ? bit : 0;
        container |= row.container ? bit : 0;
        groupLike |= row.groupLike ? bit : 0;
        shape |= row.shape ? bit : 0;
        corner |= row.cornerRadius ? bit : 0;
    }
    EXPECT_EQ(frameLike, 0x0072);
    EXPECT_EQ(container, 0x407F);
    EXPECT_EQ(groupLike, NodeKindMask::groupLike);
    EXPECT_EQ(shape, 0x5F80);
    EXPECT_EQ(corner, 0x56FA);
}

// ---- Construction ---------------------------------------------------------------------------------

TEST(Node, NameIsTheDisplayNameOnlyWhenNoneIsGiven) {
    struct Case {
        NodeKind kind;
        std::optional<std::string> given;
        const char* expected;
    };
    const Case cases[] = {
        {NodeKind::booleanOperation, std::nullopt, "Boolean"},
        {NodeKind::componentSet, std::nullopt, "Component set"},
        {NodeKind::frame, "", ""},
        {NodeKind::text, "Title", "Title"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Node(NodeID(1), c.kind, c.given).name, c.expected) << toString(c.kind);
}

TEST(Node, EveryKindStartsFromTheSameInitialValues) {
    for (NodeKind kind : allCases<NodeKind>()) {
        const Node n(NodeID(3), kind);
        const std::string label(toString(kind));
        EXPECT_EQ(n.id, NodeID(3)) << label;
        EXPECT_EQ(n.kind, kind) << label;
        EXPECT_EQ(n.opacity, 1) << label;
        EXPECT_TRUE(n.visible) << label;
        EXPECT_EQ(n.pointCount, 3) << label;
        EXPECT_EQ(n.starRatio, 0.382) << label;
        EXPECT_EQ(n.arc.end, 6.283185307179586) << label;
        EXPECT_EQ(n.stroke.weight, 1) << label;
        EXPECT_EQ(n.stroke.align, StrokeAlign::inside) << label;
        EXPECT_EQ(n.background, (RGBA{0.96, 0.96, 0.96, 1.0})) << label;
        EXPECT_EQ(n.blendMode, BlendMode::passThrough) << label;
        EXPECT_TRUE(n.transform.isIdentity()) << label;
        EXPECT_EQ(n.size, (Size{0, 0})) << label;
        EXPECT_TRUE(n.fills->empty() && n.strokes->empty() && n.children->empty()) << label;
        EXPECT_FALSE(n.parent || n.vector || n.text || n.customBackground || n.moodboardItem) << label;
    }
    EXPECT_EQ(Node::defaultPageBackground, (RGBA{0.96, 0.96, 0.96, 1.0}));
    EXPECT_EQ(Node::schemaDefault(), Node(NodeID(0), NodeKind::rectangle, ""));
}

TEST(NodeMake, EachKindGetsItsRow) {
    const Paint white = Paint::solid(RGBA::white(), 1);
    const Paint black = Paint::solid(RGBA::black(), 1);
    const Paint lightGrey = Paint::solid(RGBA{217.0 / 255, 217.0 / 255, 217.0 / 255, 1}, 1);
    const Paint faintBlack = Paint::solid(RGBA{0, 0, 0, 0.1}, 1);
    const Paint violet = Paint::solid(RGBA{151.0 / 255, 71.0 / 255, 1, 1}, 1);
    const auto shapeRow = [&](Node& n) {
        n.fills = std::vector<Paint>{lightGrey};
        n.size = {100, 100};
    };
    const auto frameRow = [&](Node& n) {
        n.fills = std::vector<Paint>{white};
        n.size = {100, 100};
        n.clipsContent = true;
    };

    struct Row {
        NodeKind kind;
        std::function<void(Node&)> apply; // what the row changes on top of the initial values
    };
    const Row rows[] = {
        {NodeKind::page, [](Node&) {}},
        {NodeKind::frame, frameRow},
        {NodeKind::group, [](Node&) {}},
        {NodeKind::section,
         [&](Node& n) {
             n.fills = std::vector<Paint>{white};
             n.strokes = std::vector<Paint>{faintBlack};
             n.size = {400, 300};
         }},
        {NodeKind::component, frameRow},
        {NodeKind::componentSet,
         [&](Node& n) {
             n.strokes = std::vector<Paint>{violet};
             n.stroke.dashes = {10, 5};
             n.size = {100, 100};
             n.clipsContent = true;
             n.corners = CornerRadii{5, 5, 5, 5};
         }},
        {NodeKind::instance, [](Node&) {}},
        {NodeKind::rectangle, shapeRow},
        {NodeKind::ellipse, shapeRow},
        {NodeKind::polygon, shapeRow},
        {NodeKind::star,
         [&](Node& n) {
             shapeRow(n);
             n.pointCount = 5;
         }},
        {NodeKind::line,
         [&](Node& n) {
             n.strokes = std::vector<Paint>{black};
             n.stroke.align = StrokeAlign::center;
             n.size = {100, 0};
         }},
        {NodeKind::vector,
         [&](Node& n) {
             n.strokes = std::vector<Paint>{black};
             n.stroke.align = StrokeAlign::center;
             n.vector = VectorNetwork{};
         }},
        {NodeKind::text,
         [&](Node& n) {
             n.fills = std::vector<Paint>{black};
             n.text = TextData{};
         }},
        {NodeKind::booleanOperation, shapeRow},
        {NodeKind::slice, [](Node&) {}},
    };
    ASSERT_EQ(std::size(rows), allCases<NodeKind>().size());
    for (const Row& row : rows) {
        Node expected(NodeID(9), row.kind, "Made");
        row.apply(expected);
        EXPECT_EQ(Node::make(row.kind, NodeID(9), "Made"), expected) << toString(row.kind);
    }
}

TEST(NodeMake, PaintsAndStrokeDetails) {
    const Node section = Node::make(NodeKind::section, NodeID(1));
    EXPECT_EQ(section.name, "Section");
    EXPECT_EQ((*section.strokes)[0].color.a, 0.1);
    EXPECT_EQ((*section.strokes)[0].opacity, 1);
    EXPECT_FALSE(section.clipsContent);

    const Node frame = Node::make(NodeKind::frame, NodeID(1));
    ASSERT_EQ(frame.fills->size(), 1u);
    EXPECT_EQ((*frame.fills)[0].blendMode, BlendMode::normal);
    EXPECT_EQ((*frame.fills)[0].kind, PaintKind::solid);

    for (NodeKind kind : {NodeKind::line, NodeKind::vector, NodeKind::componentSet})
        EXPECT_EQ(Node::make(kind, NodeID(1)).stroke.weight, 1) << toString(kind);
    EXPECT_EQ(Node::make(NodeKind::star, NodeID(1)).starRatio, 0.382);
    EXPECT_EQ(Node::make(NodeKind::polygon, NodeID(1)).pointCount, 3);
    EXPECT_TRUE(Node::make(NodeKind::vector, NodeID(1)).vector.has_value()) << "empty, not absent";
}

// ---- Geometry -------------------------------------------------------------------------------------

void expectNear(Point actual, Point expected, const char* label) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << label;
}

TEST(NodeGeometry, SetRotationTurnsAboutTheCentre) {
    struct Case {
        const char* label;
        AffineTransform start;
        double angle;
    };
    const Case cases[] = {
        {"identity to a quarter turn", AffineTransform::identity(), pi / 2},
        {"translated", AffineTransform::translation(30, -20), pi / 2},
        {"from a turn to another",
         AffineTransform::rotation(pi / 4).concatenating(AffineTransform::translation(7, 9)), -pi / 3},
        {"back to upright", AffineTransform::rotation(1.0), 0},
        {"scaled keeps its scale", AffineTransform::scale(2, 3), pi / 6},
    };
    for (const Case& c : cases) {
        Node n(NodeID(1), NodeKind::rectangle);
        n.size = {100, 50};
        n.transform = c.start;
        const Point centre = c.start.apply(Point{50, 25});
        n.setRotation(c.angle);
        EXPECT_NEAR(n.rotation(), c.angle, 1e-12) << c.label;
        expectNear(n.transform.apply(Point{50, 25}), centre, c.label);
        EXPECT_NEAR(n.transform.scaleX(), c.start.scaleX(), 1e-9) << c.label;
    }
    Node n(NodeID(1), NodeKind::rectangle);
    n.size = {100, 50};
    n.setRotation(pi / 2);
    EXPECT_NEAR(n.frameInParent().width(), 50, 1e-9);
    EXPECT_NEAR(n.frameInParent().height(), 100, 1e-9);
}

TEST(NodeGeometry, SetFrameOriginMovesTheBoundingBox) {
    Node n(NodeID(1), NodeKind::rectangle);
    n.size = {100, 50};
    n.setRotation(pi / 4);
    const AffineTransform before = n.transform;
    n.setFrameOrigin(Point{10, 20});
    expectNear(n.frameInParent().origin, Point{10, 20}, "box origin");
    EXPECT_GT(std::abs(n.x() - 10) + std::abs(n.y() - 20), 1) << "the local origin is not the box corner";
    EXPECT_EQ(n.transform.a, before.a);
    EXPECT_EQ(n.transform.b, before.b);
    EXPECT_EQ(n.transform.c, before.c);
    EXPECT_EQ(n.transform.d, before.d);

    Node flipped(NodeID(2), NodeKind::rectangle);
    flipped.size = {40, 30};
    flipped.transform = AffineTransform::scale(-1, 1).concatenating(AffineTransform::translation(100, 0));
    flipped.setFrameOrigin(Point{0, 0});
    expectNear(flipped.frameInParent().origin, Point{0, 0}, "mirrored");
    EXPECT_EQ(flipped.x(), 40);
}

TEST(NodeGeometry, DerivedAccessorsReadTheStoredFields) {
    Node n(NodeID(1), NodeKind::frame);
    n.setX(5);
    n.setY(6);
    n.setWidth(70);
    n.setHeight(80);
    EXPECT_EQ(n.transform.tx, 5);
    EXPECT_EQ(n.transform.ty, 6);
    EXPECT_EQ(n.size, (Size{70, 80}));
    EXPECT_EQ(n.localRect(), (Rect{{0, 0}, {70, 80}}));
    EXPECT_EQ(n.frameInParent(), (Rect{{5, 6}, {70, 80}}));
}

// ---- Derived flags --------------------------------------------------------------------------------

TEST(Node, AutoLayoutNeedsAFrameLikeKind) {
    for (const KindRow& row : kindTable) {
        Node n(NodeID(1), row.kind);
        EXPECT_FALSE(n.isAutoLayout()) << toString(row.kind);
        n.layout.mode = LayoutMode::horizontal;
        EXPECT_EQ(n.isAutoLayout(), row.frameLike) << toString(row.kind);
    }
}

TEST(Node, VisiblePaintRule) {
    const Paint linear = Paint::gradient(PaintKind::linearGradient, {});
    struct Case {
        const char* label;
        Paint paint;
        bool counts;
    };
    auto solid = [](double alpha, double opacity) { return Paint::solid(RGBA{1, 0, 0, alpha}, opacity); };
    auto hidden = [](Paint p) {
        p.visible = false;
        return p;
    };
    auto withColor = [](Paint p, RGBA c) {
        p.color = c;
        return p;
    };
    auto withOpacity = [](Paint p, double o) {
        p.opacity = o;
        return p;
    };
    const Case cases[] = {
        {"solid", solid(1, 1), true},
        {"solid alpha 0", solid(0, 1), false},
        {"solid opacity 0", solid(1, 0), false},
        {"solid negative opacity", solid(1, -1), false},
        {"hidden solid", hidden(solid(1, 1)), false},
        {"solid NaN opacity", solid(1, nan), false},
        {"solid NaN alpha", solid(nan, 1), false},
        {"gradient with a transparent colour", withColor(linear, RGBA::clear()), true},
        {"gradient opacity 0", withOpacity(linear, 0), false},
        {"gradient NaN opacity", withOpacity(linear, nan), false},
        {"hidden gradient", hidden(linear), false},
        {"image", Paint::image("abc", ImageScaleMode::fill), true},
    };
    for (const Case& c : cases) {
        Node n(NodeID(1), NodeKind::rectangle);
        n.fills = std::vector<Paint>{c.paint};
        n.strokes = std::vector<Paint>{c.paint};
        EXPECT_EQ(n.hasVisibleFill(), c.counts) << c.label;
        EXPECT_EQ(n.hasVisibleStroke(), c.counts) << c.label;
        n.fills.write().push_back(solid(0, 1));
        EXPECT_EQ(n.hasVisibleFill(), c.counts) << c.label << " beside an invisible paint";
        n.stroke.weight = 0;
        EXPECT_FALSE(n.hasVisibleStroke()) << c.label << " with weight 0";
        n.stroke.weight = nan;
        EXPECT_FALSE(n.hasVisibleStroke()) << c.label << " with weight NaN";
    }
    EXPECT_FALSE(Node(NodeID(1), NodeKind::rectangle).hasVisibleFill());
}

TEST(Node, FollowsAppearance) {
    struct Case {
        const char* label;
        RGBA background;
        std::optional<bool> custom;
        bool follows;
    };
    const RGBA grey = Node::defaultPageBackground;
    const Case cases[] = {
        {"default colour", grey, std::nullopt, true},
        {"red off by 0.001", {0.961, 0.96, 0.96, 1}, std::nullopt, false},
        {"alpha off", {0.96, 0.96, 0.96, 0.999}, std::nullopt, false},
        {"black", RGBA::black(), std::nullopt, false},
        {"custom default colour", grey, true, false},
        {"not custom, other colour", RGBA::black(), false, true},
    };
    for (const Case& c : cases) {
        Node page(NodeID(1), NodeKind::page);
        page.background = c.background;
        page.customBackground = c.custom;
        EXPECT_EQ(page.followsAppearance(), c.follows) << c.label;
    }
    Node inner(NodeID(1), NodeKind::rectangle);
    EXPECT_FALSE(inner.mirrorsComponent());
    inner.sourceID = NodeID(0);
    EXPECT_TRUE(inner.mirrorsComponent());
}

TEST(Node, ShaderColors) {
    Node n(NodeID(1), NodeKind::rectangle);
    n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::meshGradient)};
    const auto hexes = [](const std::vector<RGBA>& colors) {
        std::vector<std::string> out;
        for (const RGBA& c : colors)
            out.push_back(c.hex());
        return out;
    };
    EXPECT_EQ(hexes(n.shaderColors()), (std::vector<std::string>{"FF6B3D", "7A5CFF", "00C2FF", "FFD23F"}));

    n.effects.write()[0].shader->colors["color2"] = RGBA{1, 0, 0, 1};
    EXPECT_EQ(n.shaderColors()[1], (RGBA{1, 0, 0, 1}));

    n.effects.write()[0].visible = false;
    EXPECT_TRUE(n.shaderColors().empty());

    // A shader effect with nothing stored runs dithering; other kinds and hidden effects add nothing.
    Effect bare;
    bare.kind = EffectKind::shader;
    Effect shadow = Effect::makeShader(ShaderKind::meshGradient);
    shadow.kind = EffectKind::dropShadow;
    n.effects = std::vector<Effect>{shadow, bare, Effect::makeShader(ShaderKind::meshGradient)};
    const std::vector<std::string> got = hexes(n.shaderColors());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "00B2FF");
    EXPECT_EQ(got[1], "FF6B3D");
}

// ---- Equality and copies --------------------------------------------------------------------------

TEST(NodeEquality, EveryFieldCounts) {
    Node base(NodeID(1), NodeKind::frame);
    base.children = std::vector<NodeID>{NodeID(2), NodeID(3)};
    base.overrides = std::set<std::string>{"fills", "name"};
    EXPECT_EQ(base, Node(base));

    struct Case {
        const char* label;
        std::function<void(Node&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"children reordered",
         [](Node& n) {
             n.children = std::vector<NodeID>{NodeID(3), NodeID(2)};
         },
         false},
        {"position", [](Node& n) { n.position = "a0"; }, false},
        {"one override less", [](Node& n) { n.overrides.write().erase("name"); }, false},
        {"overrides rebuilt in another order",
         [](Node& n) {
             std::set<std::string> s;
             s.insert("name");
             s.insert("fills");
             n.overrides = s;
         },
         true},
        {"tx -0", [](Node& n) { n.transform.tx = -0.0; }, true},
        {"moodboard item", [](Node& n) { n.moodboardItem = MoodboardItemRef{}; }, false},
        {"empty text present", [](Node& n) { n.text = TextData{}; }, false},
    };
    for (const Case& c : cases) {
        Node changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.label;
    }

    Node a = base, b = base;
    a.bindings.write()["fills/0"] = "V:1";
    a.bindings.write()["opacity"] = "V:2";
    b.bindings.write()["opacity"] = "V:2";
    b.bindings.write()["fills/0"] = "V:1";
    EXPECT_EQ(a, b) << "maps compare by content";

    const Paint red = Paint::solid(RGBA{1, 0, 0, 1}, 1), blue = Paint::solid(RGBA{0, 0, 1, 1}, 1);
    a.fills = std::vector<Paint>{red, blue};
    b.fills = std::vector<Paint>{blue, red};
    EXPECT_NE(a, b) << "lists compare in order";

    Node withNaN = base;
    withNaN.opacity = nan;
    const Node copy = withNaN;
    EXPECT_NE(copy, withNaN) << "a NaN is unequal to itself";
}

TEST(NodeCopy, SharesHeavyMembersUntilOneIsWritten) {
    Node original = Node::make(NodeKind::text, NodeID(1));
    std::vector<Paint> many(1000, Paint::solid(RGBA::white(), 1));
    original.fills = many;
    original.strokes = many;
    original.effects = std::vector<Effect>(500);
    original.children = std::vector<NodeID>(5000, NodeID(7));
    original.reactions = std::vector<Reaction>(200);
    original.text->write().characters = std::u16string(10000, u'x');
    original.bindings.write()["opacity"] = "V:1";
    original.prototypeDevice = PrototypeDevice{};

    Node copy = original;
    EXPECT_TRUE(copy.fills.sharesStorageWith(original.fills));
    EXPECT_TRUE(copy.strokes.sharesStorageWith(original.strokes));
    EXPECT_TRUE(copy.effects.sharesStorageWith(original.effects));
    EXPECT_TRUE(copy.children.sharesStorageWith(original.children));
    EXPECT_TRUE(copy.reactions.sharesStorageWith(original.reactions));
    EXPECT_TRUE(copy.bindings.sharesStorageWith(original.bindings));
    EXPECT_TRUE(copy.text->sharesStorageWith(*original.text));
    EXPECT_TRUE(copy.prototypeDevice->sharesStorageWith(*original.prototypeDevice));

    copy.fills.write()[0].opacity = 0.5;
    EXPECT_FALSE(copy.fills.sharesStorageWith(original.fills));
    EXPECT_EQ((*original.fills)[0].opacity, 1) << "the original is untouched";
    EXPECT_TRUE(copy.strokes.sharesStorageWith(original.strokes)) << "other members stay shared";
    EXPECT_TRUE(copy.children.sharesStorageWith(original.children));
    EXPECT_TRUE(copy.text->sharesStorageWith(*original.text));

    copy.text->write().characters = u"short";
    EXPECT_EQ((*original.text)->characters.size(), 10000u);
    EXPECT_TRUE(copy.effects.sharesStorageWith(original.effects));
    EXPECT_NE(copy, original);
}

// ---- Moodboard helpers on layers -----------------------------------------------------------------

TEST(NodeMoodboard, FilterAndOrderReadTheLayer) {
    const auto layer = [](const char* name, Size size, std::optional<MoodboardItemRef> item) {
        Node n(NodeID(1), NodeKind::rectangle, name);
        n.size = size;
        n.moodboardItem = std::move(item);
        return n;
    };
    MoodboardItemRef red{"a", "",
                         MoodboardColors{{MoodboardSwatch{MoodboardHue::red, 1, RGBA{1, 0, 0, 1}}}, 0.5}};
    MoodboardItemRef unread{"b", "", std::nullopt};

    MoodboardFilter filter;
    filter.text = "sun";
    filter.shape = MoodboardShape::landscape;
    EXPECT_TRUE(matches(filter, layer("Sunset", {200, 100}, std::nullopt)));
    EXPECT_FALSE(matches(filter, layer("Sunset", {100, 200}, std::nullopt)));
    EXPECT_FALSE(matches(filter, layer("Moon", {200, 100}, std::nullopt)));
    filter = MoodboardFilter{};
    filter.hues = {MoodboardHue::blue};
    EXPECT_FALSE(matches(filter, layer("x", {1, 1}, red)));
    EXPECT_TRUE(matches(filter, layer("x", {1, 1}, unread))) << "unknown colours pass a hue condition";

    const std::unordered_map<std::string, std::size_t> positions{{"a", 1}, {"b", 0}};
    const Node a = layer("a", {1, 1}, red), b = layer("b", {1, 1}, unread), none = layer("c", {1, 1}, {});
    EXPECT_EQ(compareByBoard(b, a, positions), MoodboardPrecedence::before);
    EXPECT_EQ(compareByBoard(a, b, positions), MoodboardPrecedence::notBefore);
    EXPECT_EQ(compareByBoard(none, none, positions), MoodboardPrecedence::undecided);
    EXPECT_EQ(compareByColor(a, b), MoodboardPrecedence::before);
    EXPECT_EQ(compareByColor(none, a), MoodboardPrecedence::notBefore);
}

} // namespace nodetest
} // namespace pelto
