// The walk over an SVG element tree that makes the layers of an import.

#include "commands/svg/SVGImport.h"

#include "commands/svg/SVGPaints_p.h"
#include "commands/svg/SVGStyle.h"
#include "commands/svg/SVGText_p.h"
#include "commands/svg/SVGValues.h"
#include "core/document/tree/OrderKey.h"
#include "core/model/RectAlgebra.h"
#include "render/geometry/VectorNetworkPath.h"
#include "render/path/Path.h"
#include "render/path/SVGPath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

namespace pelto::SVGImport {

namespace {

// Elements that make nothing and whose contents are not walked (they are still found by id).
constexpr std::array<std::string_view, 12> resourceElements{
    "defs",           "style",    "title", "desc",   "metadata", "lineargradient",
    "radialgradient", "clippath", "mask",  "symbol", "pattern",  "filter"};

bool isResource(std::string_view name) {
    return std::find(resourceElements.begin(), resourceElements.end(), name) != resourceElements.end();
}

bool finite(double v) {
    return std::isfinite(v);
}

// SVG fills an open subpath as though a straight line closed it, while a network region holds only
// closed loops. For a layer that is filled and not stroked, closing every open subpath (that has a
// segment) gives the same picture; with a stroke the closing line would be stroked too, so such a
// path keeps its open subpaths as lines.
bool fillsWithoutStroke(const Style& style) {
    return style.fill && *style.fill != "none" && (!style.stroke || *style.stroke == "none");
}

Path closingOpenSubpaths(const Path& path) {
    Path out;
    out.reserve(path.verbs().size() + 8, path.points().size());
    const std::span<const Point> points = path.points();
    std::size_t at = 0;
    bool open = false; // the current subpath has a segment and no close yet
    for (const PathVerb verb : path.verbs()) {
        const Point* p = points.data() + at;
        at += pointCount(verb);
        switch (verb) {
        case PathVerb::move:
            if (open)
                out.close();
            out.moveTo(p[0]);
            open = false;
            break;
        case PathVerb::line:
            out.lineTo(p[0]);
            open = true;
            break;
        case PathVerb::quad:
            out.quadTo(p[0], p[1]);
            open = true;
            break;
        case PathVerb::cubic:
            out.curveTo(p[0], p[1], p[2]);
            open = true;
            break;
        case PathVerb::close:
            out.close();
            open = false;
            break;
        }
    }
    if (open)
        out.close();
    return out;
}

bool finite(Point p) {
    return finite(p.x) && finite(p.y);
}

bool finitePaints(const std::vector<Paint>& paints) {
    for (const Paint& p : paints) {
        if (!finite(p.opacity) || !finite(p.color.r) || !finite(p.color.g) || !finite(p.color.b) ||
            !finite(p.color.a))
            return false;
        for (const GradientStop& stop : p.stops)
            if (!finite(stop.position) || !finite(stop.color.r) || !finite(stop.color.g) ||
                !finite(stop.color.b) || !finite(stop.color.a))
                return false;
        for (Point handle : p.gradientHandles)
            if (!finite(handle))
                return false;
    }
    return true;
}

// Whether every number the import wrote into the layer is finite. Values are read finite, but
// arithmetic on huge finite values (a scale of 1e300 applied twice) can still overflow.
bool isFiniteLayer(const Node& node) {
    if (!isFinite(node.transform) || !finite(node.size.width) || !finite(node.size.height) ||
        !finite(node.opacity) || !finite(node.stroke.weight) || !finite(node.corners.topLeft))
        return false;
    for (double dash : node.stroke.dashes)
        if (!finite(dash))
            return false;
    return finitePaints(node.fills) && finitePaints(node.strokes);
}

bool isFiniteNetwork(const VectorNetwork& network) {
    for (const VectorVertex& v : network.vertices)
        if (!finite(v.position))
            return false;
    for (const VectorSegment& s : network.segments)
        if (!finite(s.tangentStart) || !finite(s.tangentEnd))
            return false;
    return true;
}

std::optional<VectorNetwork> networkFromPathData(std::string_view data, WindingRule rule,
                                                 const AffineTransform& transform, std::size_t maxBytes,
                                                 bool closeOpenSubpaths) {
    if (data.size() > maxBytes)
        return std::nullopt;
    std::optional<Path> path = SVGPath::parse(data);
    if (!path)
        return std::nullopt;
    if (closeOpenSubpaths)
        *path = closingOpenSubpaths(*path);
    path->transform(transform);
    VectorNetwork network =
        Geometry::network(*path, rule == WindingRule::evenOdd ? FillRule::evenOdd : FillRule::nonZero);
    if (network.vertices.empty() || !isFiniteNetwork(network))
        return std::nullopt;
    return network;
}

// No rotation, skew or mirroring: boxes stay boxes.
bool keepsAxes(const AffineTransform& m) {
    return std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 && m.a > 0 && m.d > 0;
}

double lengthOr(const Element& element, std::string_view attribute, double fallback) {
    const std::optional<std::string_view> text = element.value(attribute);
    return text ? length(*text).value_or(fallback) : fallback;
}

// A corner radius attribute: absent, unreadable and negative radii count as missing (a negative
// radius draws no defined outline).
std::optional<double> radius(const Element& element, std::string_view attribute) {
    const std::optional<std::string_view> text = element.value(attribute);
    if (!text)
        return std::nullopt;
    const std::optional<double> value = length(*text);
    return value && *value >= 0 ? value : std::nullopt;
}

// The rectangle with elliptical corners of radii (rx, ry), clockwise from the top-left corner.
Path roundedRectPath(const Rect& box, double rx, double ry) {
    if (rx <= 0 || ry <= 0)
        return Path::rect(box);
    constexpr double k = 0.5522847498307936; // the cubic that best matches a quarter circle
    const double x0 = box.minX(), y0 = box.minY(), x1 = box.maxX(), y1 = box.maxY();
    const double kx = rx * k, ky = ry * k;
    Path path;
    path.moveTo({x0 + rx, y0});
    path.lineTo({x1 - rx, y0});
    path.curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
    path.lineTo({x1, y1 - ry});
    path.curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
    path.lineTo({x0 + rx, y1});
    path.curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
    path.lineTo({x0, y0 + ry});
    path.curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
    path.close();
    return path;
}

// The layers of one import while the walk makes them: plain values and their children lists, stored
// in the scratch document in one pass at the end. Inserting layers one at a time copies the sibling
// list at every insertion, which is quadratic in the width of the wide groups illustrations have.
class LayerList {
public:
    using Index = std::int32_t;

    explicit LayerList(Node root) { add(std::move(root), -1); }

    Index add(Node node, Index parent) {
        const auto index = static_cast<Index>(nodes_.size());
        nodes_.push_back(std::move(node));
        children_.emplace_back();
        if (parent >= 0)
            children_[at(parent)].push_back(index);
        return index;
    }

    [[nodiscard]] Node& operator[](Index i) { return nodes_[at(i)]; }
    [[nodiscard]] const std::vector<Index>& children(Index i) const { return children_[at(i)]; }

    // Fits a group to its children without moving them on the canvas, or takes it out of its parent
    // when it has none. A group is finished before any later sibling is made, so it is then its
    // parent's last child.
    void finishGroup(Index group, Index parent) {
        if (children(group).empty()) {
            std::vector<Index>& siblings = children_[at(parent)];
            if (!siblings.empty() && siblings.back() == group)
                siblings.pop_back();
            return;
        }
        Rect extent = Rect::null();
        for (Index child : children(group))
            extent = RectAlgebra::united(extent, (*this)[child].frameInParent());
        const AffineTransform shift = AffineTransform::translation(-extent.minX(), -extent.minY());
        for (Index child : children(group))
            (*this)[child].transform = (*this)[child].transform.concatenating(shift);
        Node& g = (*this)[group];
        g.transform = AffineTransform::translation(extent.minX(), extent.minY()).concatenating(g.transform);
        g.size = {extent.width(), extent.height()};
    }

    // Stores the layers reachable from the root (index 0) in `document`, the root as the last child
    // of `page`; returns the root's id.
    NodeID store(Document& document, NodeID page) {
        std::vector<Index> pending{0};
        nodes_[0].parent = page;
        while (!pending.empty()) {
            const Index index = pending.back();
            pending.pop_back();
            Node& node = (*this)[index];
            const std::vector<Index>& kids = children(index);
            const std::vector<std::string> keys =
                OrderKey::generateN(std::nullopt, std::nullopt, static_cast<std::int64_t>(kids.size()));
            std::vector<NodeID> ids;
            ids.reserve(kids.size());
            for (std::size_t k = 0; k < kids.size(); ++k) {
                Node& child = (*this)[kids[k]];
                child.parent = node.id;
                child.position = keys[k];
                ids.push_back(child.id);
                pending.push_back(kids[k]);
            }
            node.children = std::move(ids);
            if (index != 0)
                document.put(std::move(node));
        }
        Node root = std::move(nodes_[0]);
        const NodeID id = root.id;
        std::vector<NodeID> kids = *root.children;
        document.insert(std::move(root), page);
        // Inserted bare, as every new layer is; its children are stored already and listed again.
        document.mutate(id, [&](Node& n) { n.children = std::move(kids); });
        return id;
    }

private:
    static std::size_t at(Index i) { return static_cast<std::size_t>(i); }

    std::vector<Node> nodes_;
    std::vector<std::vector<Index>> children_;
};

// One entry of the walk's stack: an element to enter, or the end of an element whose children were
// entered before it.
struct Step {
    enum class Kind { enter, leave, leaveGroup, leaveUse };
    Kind kind = Kind::enter;
    std::int32_t element = 0;
    /// The layer that receives the element's layers (for `leaveGroup`: the group).
    LayerList::Index parent = 0;
    /// For `leaveGroup`: the group's own parent.
    LayerList::Index grandparent = 0;
    Style style;
    AffineTransform ctm;
};

class Builder {
public:
    Builder(const Tree& tree, Document& scratch, LayerList& layers, const Limits& limits)
        : tree_(tree), scratch_(scratch), layers_(layers), limits_(limits), css_(parseCSS(tree)),
          ids_(collectIDs(tree)) {}

    // Adds the root's children, in order, under the frame (layer 0) with the root's style and `ctm`.
    // The root's own "transform" and "opacity" are not applied. Iterative: the walk's own limits
    // bound its depth, and a stack of steps keeps it off the call stack anyway.
    void addChildren(const AffineTransform& ctm) {
        pushChildren(tree_.root(), 0, Style{}.inherited(tree_.root(), css_), ctm);
        while (!stack_.empty()) {
            Step step = std::move(stack_.back());
            stack_.pop_back();
            switch (step.kind) {
            case Step::Kind::enter:
                enter(step);
                break;
            case Step::Kind::leaveGroup:
                layers_.finishGroup(step.parent, step.grandparent);
                --depth_;
                break;
            case Step::Kind::leaveUse:
                using_.erase(step.element);
                --depth_;
                break;
            case Step::Kind::leave:
                --depth_;
                break;
            }
        }
    }

private:
    using Index = LayerList::Index;

    void pushChildren(const Element& element, Index parent, const Style& style, const AffineTransform& ctm) {
        for (auto it = element.children.rbegin(); it != element.children.rend(); ++it)
            stack_.push_back({Step::Kind::enter, *it, parent, 0, style, ctm});
    }
    void pushLeave(Step::Kind kind, std::int32_t element, Index parent, Index grandparent = 0) {
        stack_.push_back({kind, element, parent, grandparent, {}, {}});
    }

    void enter(const Step& step) {
        if (nodes_ >= limits_.walkElements || depth_ > limits_.walkDepth)
            return;
        ++nodes_;
        ++depth_;
        const Element& element = tree_[step.element];
        const Style style = step.style.inherited(element, css_);
        const AffineTransform ctm = transform(element.value("transform")).concatenating(step.ctm);
        if (isResource(element.name) || !style.display || !isFinite(ctm)) {
            --depth_;
            return;
        }
        const std::string_view name = element.name;
        if (name == "g" || name == "a" || name == "switch") {
            Node group = Node::make(NodeKind::group, scratch_.newID(), layerName(element, "Group"));
            group.opacity = style.opacity;
            const Index index = layers_.add(std::move(group), step.parent);
            pushLeave(Step::Kind::leaveGroup, step.element, index, step.parent);
            pushChildren(element, index, style, ctm);
        } else if (name == "use") {
            enterUse(element, step, style, ctm);
        } else if (name == "rect") {
            addRect(element, step.parent, style, ctm);
            --depth_;
        } else if (name == "circle" || name == "ellipse") {
            addEllipse(element, step.parent, style, ctm);
            --depth_;
        } else if (name == "line") {
            Path path;
            path.moveTo({lengthOr(element, "x1", 0), lengthOr(element, "y1", 0)});
            path.lineTo({lengthOr(element, "x2", 0), lengthOr(element, "y2", 0)});
            Style unfilled = style;
            unfilled.fill.reset();
            vectorNode(path, ctm, layerName(element, "Line"), unfilled, step.parent);
            --depth_;
        } else if (name == "polyline" || name == "polygon") {
            addPoly(element, step.parent, style, ctm);
            --depth_;
        } else if (name == "path") {
            addPath(element, step.parent, style, ctm);
            --depth_;
        } else {
            // Text, images, nested viewports and unknown elements make no layer; shapes inside do.
            pushLeave(Step::Kind::leave, step.element, step.parent);
            pushChildren(element, step.parent, style, ctm);
        }
    }

    void enterUse(const Element& element, const Step& step, const Style& style, const AffineTransform& ctm) {
        const std::string* reference = element.attr("href");
        if (!reference)
            reference = element.attr("xlink:href");
        const std::string id = reference ? svgtext::without(*reference, '#') : std::string();
        const auto found = ids_.find(id);
        // The reference guard: a target already being expanded ends a reference cycle here.
        if (found == ids_.end() || using_.contains(found->second)) {
            --depth_;
            return;
        }
        const std::int32_t target = found->second;
        using_.insert(target);
        const AffineTransform targetCTM =
            AffineTransform::translation(lengthOr(element, "x", 0), lengthOr(element, "y", 0))
                .concatenating(ctm);
        pushLeave(Step::Kind::leaveUse, target, step.parent);
        if (tree_[target].name == "symbol")
            pushChildren(tree_[target], step.parent, style, targetCTM);
        else
            stack_.push_back({Step::Kind::enter, target, step.parent, 0, style, targetCTM});
    }

    void addRect(const Element& element, Index parent, const Style& style, const AffineTransform& ctm) {
        const Rect box{{lengthOr(element, "x", 0), lengthOr(element, "y", 0)},
                       {lengthOr(element, "width", 0), lengthOr(element, "height", 0)}};
        if (box.size.width <= 0 || box.size.height <= 0)
            return;
        const std::optional<double> rx = radius(element, "rx");
        const std::optional<double> ry = radius(element, "ry");
        const double horizontal = rx ? *rx : ry.value_or(0);
        const double vertical = ry ? *ry : rx.value_or(0);
        const std::string name = layerName(element, "Rectangle");
        if (keepsAxes(ctm) && horizontal == vertical) {
            const double corner =
                std::min({horizontal, box.size.width / 2, box.size.height / 2}) * std::abs(ctm.a);
            Node layer = shapeNode(NodeKind::rectangle, box, ctm, name);
            layer.corners = CornerRadii::all(corner);
            finish(std::move(layer), ctm.apply(box), parent, style, ctm);
            return;
        }
        vectorNode(roundedRectPath(box, std::min(horizontal, box.size.width / 2),
                                   std::min(vertical, box.size.height / 2)),
                   ctm, name, style, parent);
    }

    void addEllipse(const Element& element, Index parent, const Style& style, const AffineTransform& ctm) {
        const bool circle = element.name == "circle";
        const double rx = lengthOr(element, circle ? "r" : "rx", 0);
        const double ry = lengthOr(element, circle ? "r" : "ry", 0);
        if (rx <= 0 || ry <= 0)
            return;
        const double cx = lengthOr(element, "cx", 0), cy = lengthOr(element, "cy", 0);
        const Rect box{{cx - rx, cy - ry}, {2 * rx, 2 * ry}};
        const std::string name = layerName(element, "Ellipse");
        if (keepsAxes(ctm))
            finish(shapeNode(NodeKind::ellipse, box, ctm, name), ctm.apply(box), parent, style, ctm);
        else
            vectorNode(Path::ellipse(box), ctm, name, style, parent);
    }

    // Counts path data read towards the import's total, refusing the document past it.
    void spendPathData(std::size_t bytes) {
        pathData_ += bytes;
        if (pathData_ > limits_.maxPathDataTotal)
            throw SVGImportError(
                SVGImportError::Case::tooMuchPathData,
                " draws more than " + std::to_string(limits_.maxPathDataTotal >> 20) +
                    " MB of path data, counting repeated uses, the most that can be imported.");
    }

    void addPoly(const Element& element, Index parent, const Style& style, const AffineTransform& ctm) {
        const std::string_view text = element.value("points").value_or("");
        spendPathData(text.size());
        const std::vector<double> points = numbers(text);
        if (points.size() < 4)
            return;
        Path path;
        path.moveTo({points[0], points[1]});
        for (std::size_t i = 2; i + 1 < points.size(); i += 2)
            path.lineTo({points[i], points[i + 1]});
        const bool polygon = element.name == "polygon";
        if (polygon || fillsWithoutStroke(style))
            path.close();
        vectorNode(path, ctm, layerName(element, polygon ? "Polygon" : "Vector"), style, parent);
    }

    void addPath(const Element& element, Index parent, const Style& style, const AffineTransform& ctm) {
        const std::optional<std::string_view> data = element.value("d");
        if (!data)
            return;
        spendPathData(data->size());
        std::optional<VectorNetwork> network =
            networkFromPathData(*data, style.evenOdd ? WindingRule::evenOdd : WindingRule::nonZero, ctm,
                                limits_.maxPathData, fillsWithoutStroke(style));
        if (network)
            vectorLayer(std::move(*network), ctm, layerName(element, "Vector"), style, parent);
    }

    // A rectangle or ellipse layer whose box is `box` carried through the CTM.
    Node shapeNode(NodeKind kind, const Rect& box, const AffineTransform& ctm, const std::string& name) {
        const Rect layerBox = ctm.apply(box);
        Node layer = Node::make(kind, scratch_.newID(), name);
        layer.size = {layerBox.width(), layerBox.height()};
        layer.transform = AffineTransform::translation(layerBox.minX(), layerBox.minY());
        return layer;
    }

    void vectorNode(const Path& path, const AffineTransform& ctm, const std::string& name, const Style& style,
                    Index parent) {
        VectorNetwork network =
            Geometry::network(path.transformed(ctm), style.evenOdd ? FillRule::evenOdd : FillRule::nonZero);
        if (!network.vertices.empty() && isFiniteNetwork(network))
            vectorLayer(std::move(network), ctm, name, style, parent);
    }

    // A vector layer of a network in the parent's coordinates, moved so that its bounds start at the
    // layer's origin.
    void vectorLayer(VectorNetwork network, const AffineTransform& ctm, const std::string& name,
                     const Style& style, Index parent) {
        const Rect bounds = network.bounds();
        if (!finite(bounds.origin) || !finite(bounds.size.width) || !finite(bounds.size.height))
            return;
        network.apply(AffineTransform::translation(-bounds.minX(), -bounds.minY()));
        Node layer = Node::make(NodeKind::vector, scratch_.newID(), name);
        layer.size = {std::max(bounds.width(), 0.01), std::max(bounds.height(), 0.01)};
        layer.transform = AffineTransform::translation(bounds.minX(), bounds.minY());
        layer.vector = std::move(network);
        finish(std::move(layer), bounds, parent, style, ctm);
    }

    // Paints the layer and adds it to the parent, unless some number of it would not be finite.
    // `box` is the geometry's box in the parent (for a line of no height, not the layer's size).
    void finish(Node layer, const Rect& box, Index parent, const Style& style, const AffineTransform& ctm) {
        const PaintContext context{tree_, ids_, box, ctm};
        applyPaints(layer, style, std::sqrt(std::abs(ctm.determinant())), context);
        if (isFiniteLayer(layer))
            layers_.add(std::move(layer), parent);
    }

    static std::string layerName(const Element& element, std::string_view fallback) {
        const std::string* id = element.attr("id");
        return id && !id->empty() ? *id : std::string(fallback);
    }

    const Tree& tree_;
    Document& scratch_;
    LayerList& layers_;
    const Limits& limits_;
    const RuleTable css_;
    const IDMap ids_;
    std::vector<Step> stack_;
    std::set<std::int32_t> using_;
    std::int64_t nodes_ = 0;
    std::int64_t depth_ = 0;
    std::size_t pathData_ = 0;
};

// The frame's size and the root's CTM from "width", "height" and "viewBox": the view box scaled
// uniformly to fit the frame and centred in it.
struct RootPlacement {
    Size size;
    AffineTransform ctm;
};

RootPlacement placeRoot(const Element& root) {
    std::optional<std::string_view> viewBoxText = root.value("viewBox");
    if (!viewBoxText)
        viewBoxText = root.value("viewbox");
    const std::vector<double> viewBox = numbers(viewBoxText.value_or(""));
    // A missing, unreadable, zero or negative size counts as absent: a frame has a positive size.
    const auto dimension = [&](std::string_view attribute) -> std::optional<double> {
        const std::optional<std::string_view> text = root.value(attribute);
        const std::optional<double> value = text ? length(*text) : std::nullopt;
        return value && *value > 0 ? value : std::nullopt;
    };
    const std::optional<double> width = dimension("width");
    const std::optional<double> height = dimension("height");
    if (viewBox.size() != 4)
        return {{width.value_or(100), height.value_or(100)}, {}};
    const double minX = viewBox[0], minY = viewBox[1], boxWidth = viewBox[2], boxHeight = viewBox[3];
    const Size size{width.value_or(boxWidth > 0 ? boxWidth : 100),
                    height.value_or(boxHeight > 0 ? boxHeight : 100)};
    if (boxWidth <= 0 || boxHeight <= 0)
        return {size, {}};
    const double s = std::min(size.width / boxWidth, size.height / boxHeight);
    const double tx = (size.width - s * boxWidth) * 0.5 - s * minX;
    const double ty = (size.height - s * boxHeight) * 0.5 - s * minY;
    const AffineTransform ctm{s, 0, 0, s, tx, ty};
    return {size, isFinite(ctm) ? ctm : AffineTransform{}};
}

} // namespace

std::optional<VectorNetwork> vectorNetworkFromSVGPathData(std::string_view data, WindingRule rule,
                                                          const AffineTransform& transform,
                                                          std::size_t maxBytes) {
    return networkFromPathData(data, rule, transform, maxBytes, false);
}

std::optional<ImportedSVG> importSVG(std::string_view text, const Limits& limits) {
    std::optional<Tree> tree = parseTree(text, limits);
    if (!tree)
        return std::nullopt;
    ImportedSVG out;
    const RootPlacement placement = placeRoot(tree->root());
    Node frame = Node::make(NodeKind::frame, out.document.newID(), "svg");
    frame.size = placement.size;
    frame.fills = std::vector<Paint>{};
    frame.clipsContent = false;
    LayerList layers(std::move(frame));
    Builder(*tree, out.document, layers, limits).addChildren(placement.ctm);
    out.frame = layers.store(out.document, out.document.pages().front());
    (void)out.document.takeChanges();
    return out;
}

} // namespace pelto::SVGImport
