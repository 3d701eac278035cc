#include "core/model/Node.h"

#include "core/coding/Record.h"
#include "core/model/NodeCoding_p.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace pelto {

std::string_view displayName(NodeKind kind) {
    static constexpr std::array<std::string_view, 16> names{
        "Page",    "Frame",   "Group", "Section", "Component", "Component set", "Instance", "Rectangle",
        "Ellipse", "Polygon", "Star",  "Line",    "Vector",    "Text",          "Boolean",  "Slice"};
    const auto index = static_cast<std::size_t>(kind);
    return index < names.size() ? names[index] : std::string_view{};
}

Node::Node(NodeID id, NodeKind kind, std::optional<std::string> name)
    : id(id), kind(kind), name(name ? std::move(*name) : std::string(displayName(kind))) {}

// ---- Geometry -------------------------------------------------------------------------------------

void Node::setRotation(double angle) {
    const Point centre = transform.apply(Point{size.width / 2, size.height / 2});
    const double delta = angle - rotation();
    const AffineTransform turn = AffineTransform::translation(-centre.x, -centre.y)
                                     .concatenating(AffineTransform::rotation(delta))
                                     .concatenating(AffineTransform::translation(centre.x, centre.y));
    transform = transform.concatenating(turn);
}

void Node::setFrameOrigin(Point origin) {
    const Rect box = frameInParent();
    transform.tx += origin.x - box.minX();
    transform.ty += origin.y - box.minY();
}

// ---- Derived flags --------------------------------------------------------------------------------

bool Node::isAutoLayout() const {
    return layout.mode != LayoutMode::none && isFrameLike(kind);
}

namespace {

// Written as positive tests, so a NaN opacity or alpha never counts as visible.
bool drawsSomething(const Paint& paint) {
    return paint.visible && paint.opacity > 0 && (paint.kind != PaintKind::solid || paint.color.a > 0);
}

bool anyDrawsSomething(const std::vector<Paint>& paints) {
    for (const Paint& p : paints) {
        if (drawsSomething(p))
            return true;
    }
    return false;
}

} // namespace

bool Node::hasVisibleFill() const {
    return anyDrawsSomething(*fills);
}

bool Node::hasVisibleStroke() const {
    return stroke.weight > 0 && anyDrawsSomething(*strokes);
}

bool Node::followsAppearance() const {
    if (customBackground)
        return !*customBackground;
    return background == defaultPageBackground;
}

std::vector<RGBA> Node::shaderColors() const {
    std::vector<RGBA> colors;
    for (const Effect& effect : *effects) {
        if (!effect.visible || effect.kind != EffectKind::shader)
            continue;
        const ShaderSettings settings = effect.shaderSettings();
        for (const ShaderParameter& parameter : parameters(settings.kind)) {
            if (parameter.isColor())
                colors.push_back(settings.color(parameter.key));
        }
    }
    return colors;
}

// ---- Per-kind defaults ----------------------------------------------------------------------------

Node Node::make(NodeKind kind, NodeID id, std::optional<std::string> name) {
    Node node(id, kind, std::move(name));
    const Paint white = Paint::solid(RGBA::white(), 1);
    const Paint black = Paint::solid(RGBA::black(), 1);
    const Paint faintBlack = Paint::solid(RGBA{0, 0, 0, 0.1}, 1);
    // Parsed once: the hex reader splits its text into characters with ICU, which made parsing these
    // two the larger part of making a layer.
    static const RGBA lightGreyColor = *RGBA::fromHex("D9D9D9");
    static const RGBA violetColor = *RGBA::fromHex("9747FF");
    const Paint lightGrey = Paint::solid(lightGreyColor, 1);
    const Paint violet = Paint::solid(violetColor, 1);
    const Size square{100, 100};

    switch (kind) {
    case NodeKind::page:
    case NodeKind::group:
    case NodeKind::instance:
    case NodeKind::slice:
        break;
    case NodeKind::frame:
    case NodeKind::component:
        node.fills = std::vector<Paint>{white};
        node.size = square;
        node.clipsContent = true;
        break;
    case NodeKind::section:
        node.fills = std::vector<Paint>{white};
        node.strokes = std::vector<Paint>{faintBlack};
        node.size = {400, 300};
        break;
    case NodeKind::componentSet:
        node.strokes = std::vector<Paint>{violet};
        node.stroke.dashes = {10, 5};
        node.size = square;
        node.clipsContent = true;
        node.corners = CornerRadii::all(5);
        break;
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::booleanOperation:
        node.fills = std::vector<Paint>{lightGrey};
        node.size = square;
        break;
    case NodeKind::star:
        node.fills = std::vector<Paint>{lightGrey};
        node.size = square;
        node.pointCount = 5;
        break;
    case NodeKind::line:
        node.strokes = std::vector<Paint>{black};
        node.stroke.align = StrokeAlign::center;
        node.size = {100, 0};
        break;
    case NodeKind::vector:
        node.strokes = std::vector<Paint>{black};
        node.stroke.align = StrokeAlign::center;
        node.vector = VectorNetwork{};
        break;
    case NodeKind::text:
        node.fills = std::vector<Paint>{black};
        node.text = TextData{};
        break;
    }
    return node;
}

// ---- JSON: the text form (the tree form is in NodeCoding.cpp) ----------------------------------

void Coder<Node>::write(const Node& node, JsonWriter& w) {
    // A fresh layer's fields other than id, kind and name do not depend on them, so one reference
    // layer serves every compact write; those three are always written.
    static const Node fresh = Node::schemaDefault();
    const Node* reference = w.options().nodeForm == NodeForm::full ? nullptr : &fresh;
    w.beginObject();
    forEachFieldInKeyOrder<Node>([&](const auto& f) {
        if (f.name == "id" || f.name == "kind" || f.name == "name") {
            w.key(f.name);
            writeValue(node.*(f.member), w);
        } else {
            writeField(f, node, w, reference);
        }
    });
    w.endObject();
}

Node Coder<Node>::read(JsonPull& p) {
    using Index = FieldIndex<Node>;
    static constexpr std::size_t idField = Index::find("id");
    static constexpr std::size_t kindField = Index::find("kind");
    static_assert(idField < Index::count && kindField < Index::count);
    // Every field but id, kind and name starts where `Node(id, kind, name)` puts it whatever the
    // three are, so the layer is built first and they are set once read.
    Node node(NodeID(0), NodeKind::page, std::string());
    std::optional<std::string> name;
    const PresentFields<Node> present = readPresentFields<Node>(p, [&](const auto& f) {
        using Member = std::remove_cvref_t<decltype(node.*(f.member))>;
        if (f.name == "name")
            name = readValue<std::string>(p);
        else
            node.*(f.member) = readValue<typename nodecoding::Stored<Member>::type>(p);
    });
    if (!present[idField] || !present[kindField])
        JsonPull::decline(); // the tree reader names what is missing
    node.name = name ? std::move(*name) : std::string(displayName(node.kind));
    return node;
}

} // namespace pelto
