#include "interaction/Interaction.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/TreeError.h"
#include "core/model/TextLimit.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "edits/Hug.h"
#include "interaction/HitIndex.h"
#include "interaction/HitTesting.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

namespace pelto {

namespace {

constexpr double dragThreshold = 3; // view points before a press becomes a drag
constexpr double snapThreshold = 5; // view points
constexpr double fitSlack = 0.5;    // page units a container may be smaller than what it takes

template <class... F> struct Overloaded : F... { using F::operator()...; };

bool has(Modifiers m, int flag) {
    return m.contains(flag);
}

/// Whether putting `movers` (with their subtrees) into `target` would make a component contain an
/// instance of itself: an instance dropped into its own main component, or into a layer of it.
bool dropClosesComponentLoop(const Document& doc, const std::vector<NodeID>& movers, NodeID target) {
    std::set<NodeID> shown;
    for (const NodeID mover : movers) {
        std::vector<NodeID> subtree = doc.descendants(mover);
        subtree.push_back(mover);
        for (const NodeID id : subtree)
            if (const Node* n = doc.find(id); n && n->kind == NodeKind::instance && n->componentID)
                shown.insert(*n->componentID);
    }
    return std::any_of(shown.begin(), shown.end(),
                       [&](NodeID component) { return closesComponentLoop(doc, component, target); });
}

Rect rectBetween(Point a, Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(a.x - b.x), std::abs(a.y - b.y)}};
}

std::optional<NodeKind> kindOf(Tool tool) {
    switch (tool) {
    case Tool::frame:
        return NodeKind::frame;
    case Tool::section:
        return NodeKind::section;
    case Tool::slice:
        return NodeKind::slice;
    case Tool::rectangle:
        return NodeKind::rectangle;
    case Tool::line:
    case Tool::arrow:
        return NodeKind::line;
    case Tool::ellipse:
        return NodeKind::ellipse;
    case Tool::polygon:
        return NodeKind::polygon;
    case Tool::star:
        return NodeKind::star;
    case Tool::text:
        return NodeKind::text;
    default:
        return std::nullopt;
    }
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The transform that puts a layer drawn axis-aligned at page point `origin` into `parent`.
AffineTransform placedIn(const Document& doc, NodeID parent, const AffineTransform& onPage) {
    return onPage.concatenating(doc.absoluteTransform(parent).inverted());
}

} // namespace

Interaction::Interaction(Editor& editor) : editor_(editor), hitIndex_(std::make_unique<hits::HitIndex>()) {
    editor_.setInteraction(this);
    documentWatch_ =
        QObject::connect(&editor_, &Editor::documentChanged, [this](const DocumentChange& change) {
            // A document taken whole (one just opened) has its current page's layers measured for
            // hit testing meanwhile, so the first hover over a page of many thousands does not wait.
            if (change.ids.empty())
                hitIndex_->prepare(editor_.document(), editor_.currentPage());
            followDocument();
        });
}

Interaction::~Interaction() {
    QObject::disconnect(documentWatch_);
    if (editor_.interaction() == this)
        editor_.setInteraction(nullptr);
}

std::string Interaction::createUndoName(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
        return "Create frame";
    case NodeKind::section:
        return "Create section";
    case NodeKind::slice:
        return "Create slice";
    case NodeKind::rectangle:
        return "Create rectangle";
    case NodeKind::line:
        return "Create line";
    case NodeKind::ellipse:
        return "Create ellipse";
    case NodeKind::polygon:
        return "Create polygon";
    case NodeKind::star:
        return "Create star";
    case NodeKind::text:
        return "Create text";
    default:
        return "Create";
    }
}

Point Interaction::toPage(Point view) const {
    return editor_.viewport().toPage(view);
}

bool Interaction::snapsToLayoutGrids() const {
    return editor_.showLayoutGrids() && preferences.snapToLayoutGrids;
}

std::optional<std::vector<NodeID>> Interaction::movingNodes() const {
    if (const auto* move = std::get_if<MoveState>(&drag_))
        return move->movers;
    return std::nullopt;
}

std::optional<Rect> Interaction::moveStartBounds() const {
    if (const auto* move = std::get_if<MoveState>(&drag_))
        return move->startBounds;
    return std::nullopt;
}

Snapper Interaction::makeSnapper(NodeID container, const std::set<NodeID>& excluding) const {
    const Viewport& v = editor_.viewport();
    const Rect visible{v.origin, {editor_.viewSize().width / v.zoom, editor_.viewSize().height / v.zoom}};
    return Snapper(editor_.document(), container, excluding, visible, editor_.snapToObjects(),
                   snapsToLayoutGrids(), v.zoom);
}

bool Interaction::step(const std::function<void(Document&)>& body) {
    const bool allowed = editor_.canEdit(); // a view-only editor refuses and announces it itself
    try {
        editor_.editFromBaseline(body);
        return allowed;
    } catch (const TreeError&) {
        // The editor has put the document back as it was before this step; the gesture goes on from
        // there, and the refusal is shown as any other blocked edit.
        ++refusedSteps_;
        Q_EMIT editor_.editBlocked();
        return false;
    } catch (const TextLimitError& error) {
        // A copy of a text past the limit (one a file or a peer brought whole): refused as the other
        // roads to a copy refuse it, the sentence said once a gesture however often its steps repeat.
        ++refusedSteps_;
        if (saidRefusal_ != error.what()) {
            saidRefusal_ = error.what();
            Q_EMIT editor_.refused(*saidRefusal_);
        }
        return false;
    }
}

void Interaction::setCursor(Cursor cursor) {
    if (cursor_ == cursor)
        return;
    cursor_ = cursor;
    Q_EMIT editor_.overlayChanged();
}

void Interaction::refreshCursor() {
    if (spaceDown_ || editor_.tool() == Tool::hand)
        setCursor({isDragging_ ? CursorKind::closedHand : CursorKind::openHand, 0});
    else if (editor_.tool() == Tool::pen || editor_.tool() == Tool::pencil)
        setCursor({CursorKind::pen, 0});
    else if (kindOf(editor_.tool()))
        setCursor({editor_.tool() == Tool::text ? CursorKind::iBeam : CursorKind::crosshair, 0});
    else
        setCursor({});
}

void Interaction::setSpaceDown(bool value) {
    if (spaceDown_ == value)
        return;
    spaceDown_ = value;
    refreshCursor();
}

Point Interaction::snapPoint(Point p, const std::optional<Snapper>& snapper, Modifiers modifiers,
                             std::vector<SnapGuide>* guides) const {
    Point delta{0, 0};
    if ((editor_.snapToObjects() || snapsToLayoutGrids()) && !has(modifiers, Modifiers::control) && snapper) {
        const std::array<double, 1> xs{p.x};
        const std::array<double, 1> ys{p.y};
        Snapper::Result r = snapper->snap({p, {0, 0}}, snapThreshold / editor_.viewport().zoom, xs, ys);
        delta = r.delta;
        if (guides)
            *guides = std::move(r.guides);
    }
    Point out = p + delta;
    if (editor_.snapToPixelGrid()) {
        if (delta.x == 0)
            out.x = std::round(out.x);
        if (delta.y == 0)
            out.y = std::round(out.y);
    }
    return out;
}

// ---- Press

void Interaction::mouseDown(Point at, Modifiers modifiers, int clickCount) {
    saidRefusal_.reset();
    downView_ = at;
    downPage_ = toPage(at);
    lastView_ = at;
    didDrag_ = false;
    isDragging_ = true;
    if (spaceDown_ || editor_.tool() == Tool::hand) {
        drag_ = Pan{editor_.viewport().origin};
        setCursor({CursorKind::closedHand, 0});
        return;
    }
    if (measureTarget_ || !measurement_.empty()) {
        measurement_.clear();
        measureTarget_.reset();
    }
    if (!textEdit_ && !vectorEdit_)
        if (std::optional<GuideDrag> guide = guideDragStart(at, modifiers)) {
            drag_ = *guide;
            return;
        }
    const Tool tool = editor_.tool();
    if (tool == Tool::move || tool == Tool::scale) {
        moveToolDown(at, downPage_, modifiers, clickCount);
        return;
    }
    if (tool == Tool::pen) {
        drag_ = None{};
        penDown(downPage_, modifiers, clickCount);
        return;
    }
    if (tool == Tool::pencil) {
        pencilPoints_ = {downPage_};
        drag_ = Pencil{};
        return;
    }
    const std::optional<NodeKind> kind = kindOf(tool);
    if (!kind) {
        drag_ = None{};
        return;
    }
    CreateState state;
    state.kind = *kind;
    state.tool = tool;
    state.parent = tool == Tool::section ? editor_.currentPage() : hits::dropContainer(editor_, downPage_);
    state.snapper = makeSnapper(state.parent, {});
    state.start = tool == Tool::text ? downPage_ : snapPoint(downPage_, state.snapper, modifiers, nullptr);
    drag_ = std::move(state);
}

void Interaction::moveToolDown(Point view, Point page, Modifiers modifiers, int clickCount) {
    if (textEdit_) {
        if (textContains(textEdit_->node, page)) {
            textMouseDown(page, clickCount, has(modifiers, Modifiers::shift));
            drag_ = TextSelect{};
            return;
        }
        endTextEditing(true);
    }
    if (vectorEdit_ && vectorEditDown(page, modifiers, clickCount))
        return;
    if (const std::optional<Handle> h = handle(view)) {
        if (clickCount == 2 && h->kind == Handle::Kind::resize) {
            drag_ = None{};
            edits::hugSelection(editor_, h->hx != 0, h->hy != 0);
        } else {
            startHandleDrag(*h);
        }
        return;
    }
    if (modifiers.raw == 0 && clickCount == 1)
        if (const std::optional<NodeID> dot = autoLayoutDot(view)) {
            const std::vector<NodeID> path = hits::hitPath(editor_, page, {}, {}, hitIndex_.get());
            if (std::find(path.begin(), path.end(), *dot) != path.end()) {
                editor_.select(*dot);
                drag_ = PendingMove{*dot, true, false};
                return;
            }
        }
    if (clickCount == 1 && !has(modifiers, Modifiers::shift))
        if (std::optional<SmartDrag> smart = smartHandle(view)) {
            drag_ = Smart{std::move(*smart)};
            return;
        }
    const std::vector<NodeID> path = hits::hitPath(editor_, page, {}, {}, hitIndex_.get());
    const std::optional<NodeID> target =
        hits::selectionTarget(editor_, path, has(modifiers, Modifiers::command));
    const bool shift = has(modifiers, Modifiers::shift);
    if (clickCount > 1 && target) {
        std::optional<NodeID> chosen = target;
        if (const auto single = editor_.singleSelection();
            single && std::find(path.begin(), path.end(), single->id) != path.end())
            chosen = single->id;
        const auto at = std::find(path.begin(), path.end(), *chosen);
        if (at != path.end() && at + 1 != path.end()) {
            editor_.select(*(at + 1));
        } else {
            const Node* deepest = editor_.document().find(path.back());
            if (deepest && deepest->kind == NodeKind::text)
                beginTextEditing(deepest->id, page, false, false);
            else if (deepest && deepest->kind == NodeKind::vector) {
                if (!Components::enclosingInstance(editor_.document(), deepest->id))
                    beginVectorEdit(deepest->id);
            } else if (deepest && convertToVector(deepest->id))
                beginVectorEdit(deepest->id);
        }
        drag_ = None{};
        return;
    }
    if (!target) {
        marqueeDeep_ = has(modifiers, Modifiers::command);
        std::vector<NodeID> base;
        if (shift)
            base = editor_.selection();
        else
            editor_.clearSelection();
        drag_ = Marquee{page, std::move(base), std::nullopt};
        return;
    }
    if (shift) {
        if (editor_.isSelected(*target)) {
            drag_ = PendingMove{*target, true, true};
        } else {
            editor_.toggleSelection(*target);
            drag_ = PendingMove{*target, false, false};
        }
        return;
    }
    if (has(modifiers, Modifiers::command)) {
        marqueeDeep_ = true;
        drag_ = Marquee{page, {}, target};
        return;
    }
    const Node* node = editor_.document().find(*target);
    if (path.back() == *target && node && !node->children->empty() &&
        hits::isClickThrough(editor_, *target)) {
        if (editor_.isSelected(*target)) {
            drag_ = PendingMove{*target, true, false};
        } else {
            marqueeDeep_ = false;
            drag_ = Marquee{page, {}, target};
        }
        return;
    }
    const bool wasSelected = editor_.isSelected(*target);
    if (!wasSelected)
        editor_.select(*target);
    drag_ = PendingMove{*target, wasSelected, false};
}

void Interaction::mouseDownOnLabel(NodeID frame, Point at, Modifiers modifiers, int /*clickCount*/) {
    downView_ = at;
    downPage_ = toPage(at);
    lastView_ = at;
    didDrag_ = false;
    isDragging_ = true;
    endTextEditing(true);
    if (!editor_.document().contains(frame)) {
        drag_ = None{}; // removed by a peer since the label was drawn
        return;
    }
    const bool shift = has(modifiers, Modifiers::shift);
    if (editor_.isSelected(frame)) {
        drag_ = PendingMove{frame, true, shift};
        return;
    }
    if (shift)
        editor_.toggleSelection(frame);
    else
        editor_.select(frame);
    drag_ = PendingMove{frame, false, false};
}

// ---- Drag steps

void Interaction::mouseDragged(Point to, Modifiers modifiers) {
    lastView_ = to;
    const bool followsAtOnce = std::holds_alternative<Pan>(drag_) || std::holds_alternative<Pencil>(drag_) ||
                               std::holds_alternative<TextSelect>(drag_) ||
                               std::holds_alternative<GuideDrag>(drag_);
    if (!didDrag_ && to.distance(downView_) < dragThreshold && !followsAtOnce)
        return;
    didDrag_ = true;
    const Point q = toPage(to);
    if (auto* pan = std::get_if<Pan>(&drag_)) {
        Viewport v = editor_.viewport();
        v.origin = pan->origin - (to - downView_) * (1 / v.zoom);
        editor_.setViewport(v);
    } else if (auto* pending = std::get_if<PendingMove>(&drag_)) {
        startMove(*pending, q, modifiers);
    } else if (auto* move = std::get_if<MoveState>(&drag_)) {
        MoveState state = std::move(*move);
        updateMove(state, q, modifiers);
        if (std::holds_alternative<MoveState>(drag_))
            drag_ = std::move(state);
    } else if (auto* marquee = std::get_if<Marquee>(&drag_)) {
        const Rect rect = rectBetween(marquee->start, q);
        marquee_ = rect;
        std::vector<NodeID> selection = marquee->base;
        for (const NodeID id : hits::nodesInMarquee(editor_, rect, marqueeDeep_))
            if (std::find(marquee->base.begin(), marquee->base.end(), id) == marquee->base.end())
                selection.push_back(id);
        if (selection != editor_.selection())
            editor_.select(selection);
        Q_EMIT editor_.overlayChanged();
    } else if (auto* create = std::get_if<CreateState>(&drag_)) {
        CreateState state = std::move(*create);
        updateCreate(state, q, modifiers);
        drag_ = std::move(state);
    } else if (const auto* guide = std::get_if<GuideDrag>(&drag_)) {
        guideDragged(*guide, to, q, modifiers);
    } else if (std::holds_alternative<TextSelect>(drag_)) {
        textMouseDragged(q);
    } else if (const auto* resize = std::get_if<ResizeState>(&drag_)) {
        updateResize(*resize, q, modifiers);
    } else if (const auto* rotate = std::get_if<Rotate>(&drag_)) {
        updateRotate(*rotate, q, modifiers);
    } else if (const auto* radius = std::get_if<Radius>(&drag_)) {
        updateRadius(*radius, q, modifiers);
    } else if (const auto* smart = std::get_if<Smart>(&drag_)) {
        const SmartDrag held = smart->drag;
        smartDragged(held, q);
    } else if (const auto* arc = std::get_if<ArcDrag>(&drag_)) {
        updateArc(*arc, q, modifiers);
    } else if (const auto* lineEnd = std::get_if<LineEnd>(&drag_)) {
        updateLineEnd(*lineEnd, q, modifiers);
    } else {
        (void)vectorDragStep(to, q, modifiers);
    }
}

// ---- Move

void Interaction::startMove(const PendingMove& /*pending*/, Point page, Modifiers modifiers) {
    const Document& doc = editor_.document();
    MoveState state;
    for (const NodeID id : doc.topLevel(editor_.selection())) {
        const Node* n = doc.find(id);
        if (n && !n->locked && !Components::enclosingInstance(doc, id))
            state.ids.push_back(id);
    }
    if (state.ids.empty()) {
        // Nothing may move (locked, inside an instance, or deleted by a peer since the press): the
        // press ends here and its release commits nothing.
        drag_ = None{};
        return;
    }
    for (const NodeID id : state.ids) {
        state.excluded.insert(id);
        for (const NodeID d : doc.descendants(id))
            state.excluded.insert(d);
        if (const auto parent = doc.parent(id))
            state.originalParents[id] = *parent;
    }
    state.startBounds = doc.absoluteBounds(state.ids);
    state.movers = state.ids;
    if (editor_.hovered())
        editor_.setHovered(std::nullopt);
    updateMove(state, page, modifiers);
    if (std::holds_alternative<PendingMove>(drag_))
        drag_ = std::move(state);
}

void Interaction::updateMove(MoveState& state, Point q, Modifiers modifiers) {
    const Document& doc = editor_.document();
    const bool shift = has(modifiers, Modifiers::shift);
    const bool control = has(modifiers, Modifiers::control);
    const bool option = has(modifiers, Modifiers::option);
    Point d = q - downPage_;
    if (shift) {
        if (std::abs(d.y) <= std::abs(d.x))
            d.y = 0;
        else
            d.x = 0;
    }
    movePointerDelta_ = d;

    const NodeID page = editor_.currentPage();
    const NodeID candidate = hits::dropContainer(editor_, q, state.excluded);
    const auto home = state.originalParents.find(state.ids.front());
    const NodeID homeID = home != state.originalParents.end() ? home->second : page;
    NodeID target = homeID;
    if (spaceDown_ || candidate == homeID) {
        target = homeID;
    } else if (candidate == page || has(modifiers, Modifiers::command)) {
        target = candidate;
    } else {
        const Node* c = doc.find(candidate);
        const AffineTransform t = doc.absoluteTransform(candidate);
        const double sx = t.scaleX();
        const double sy = t.scaleY();
        const bool fits = c &&
                          !(c->size.width * std::max(sx, 0.0001) + fitSlack < state.startBounds.width()) &&
                          !(state.startBounds.height() > c->size.height * std::abs(sy) + fitSlack);
        if (fits)
            target = candidate;
        else if (!doc.contains(homeID) || state.excluded.contains(homeID))
            target = page;
    }
    // A container that would hold an instance of itself is passed over, as the layers list and the
    // commands refuse it: the layers stay where they were.
    if (target != homeID && dropClosesComponentLoop(doc, state.ids, target))
        target = doc.contains(homeID) && !state.excluded.contains(homeID) ? homeID : page;
    const Node* targetNode = doc.find(target);
    const bool autoLayout = targetNode && targetNode->isAutoLayout() && isFrameLike(targetNode->kind);
    const bool free = control && autoLayout;
    const bool reorder = autoLayout && !free;

    std::vector<SnapGuide> guides;
    if (!reorder && (editor_.snapToObjects() || snapsToLayoutGrids()) && !control) {
        if (!state.snapper || state.snapContainer != target) {
            state.snapper = makeSnapper(target, state.excluded);
            state.snapContainer = target;
        }
        Rect moved = state.startBounds;
        moved.origin = moved.origin + d;
        std::vector<double> xEdges;
        std::vector<double> yEdges;
        if (!(shift && d.x == 0))
            xEdges = {moved.minX(), moved.midX(), moved.maxX()};
        if (!(shift && d.y == 0))
            yEdges = {moved.minY(), moved.midY(), moved.maxY()};
        Snapper::Result r =
            state.snapper->snap(moved, snapThreshold / editor_.viewport().zoom, xEdges, yEdges);
        bool snappedX = r.delta.x != 0;
        bool snappedY = r.delta.y != 0;
        for (const SnapGuide& g : r.guides) {
            snappedX = snappedX || g.start.x == g.end.x;
            snappedY = snappedY || g.start.y == g.end.y;
        }
        d = d + r.delta;
        moved.origin = moved.origin + r.delta;
        if (editor_.snapToPixelGrid()) {
            if (!snappedX && d.x != 0)
                d.x += std::round(moved.minX()) - moved.minX();
            if (!snappedY && d.y != 0)
                d.y += std::round(moved.minY()) - moved.minY();
        }
        guides = std::move(r.guides);
    }

    std::vector<NodeID> out;
    const bool rename = preferences.renameDuplicatedLayers;
    const bool stepped = step([&](Document& doc) {
        out = state.ids;
        if (option) {
            out.clear();
            for (const NodeID id : state.ids) {
                const Node* n = doc.find(id);
                const std::optional<std::int64_t> index = doc.index(id);
                if (!n || !n->parent || !index)
                    continue;
                const NodeID parent = *n->parent;
                const Node* holder = doc.find(parent);
                // A variant's copy is another variant of its set; another component's an instance.
                if (holder != nullptr && holder->kind == NodeKind::componentSet &&
                    n->kind == NodeKind::component) {
                    if (const auto clone = doc.cloneSubtree(id, nullptr, parent, *index + 1)) {
                        adoptVariants(doc, parent);
                        out.push_back(clone->root);
                    }
                    continue;
                }
                if (n->kind == NodeKind::component) {
                    const AffineTransform placed = n->transform;
                    if (const auto instance = createInstance(doc, id, parent, *index + 1)) {
                        doc.mutate(*instance, [&](Node& copy) { copy.transform = placed; });
                        out.push_back(*instance);
                    }
                    continue;
                }
                std::optional<std::string> name;
                if (rename) {
                    std::vector<std::string_view> names;
                    for (const NodeID sibling : doc.children(parent))
                        if (const Node* s = doc.find(sibling))
                            names.push_back(s->name);
                    name = edits::incrementedName(n->name, names);
                }
                const auto clone =
                    doc.cloneSubtree(id, nullptr, parent, *index + 1, [&](Node& copy, const Node& source) {
                        if (name && source.id == id)
                            copy.name = *name;
                    });
                if (clone)
                    out.push_back(clone->root);
            }
        }
        const Point qT = doc.absoluteTransform(target).inverted().apply(q);
        std::vector<NodeID> grid;
        std::int64_t moved = 0;
        for (const NodeID id : out) {
            if (free)
                doc.mutate(id, [](Node& n) { n.layoutChild.positioning = LayoutPositioning::absolute; });
            const Node* n = doc.find(id);
            if (!n || !n->parent)
                continue;
            const NodeID parent = *n->parent;
            const bool absolute = n->layoutChild.positioning == LayoutPositioning::absolute;
            const bool freely = absolute || !reorder;
            bool translate = freely;
            if (parent == target) {
                if (!freely) {
                    const std::int64_t index = LayoutEngine::insertionIndex(target, qT, doc, state.excluded);
                    doc.move(id, target, index, Document::Placement::keepRelative);
                    grid.push_back(id);
                }
            } else {
                if (freely) {
                    doc.move(id, target, std::nullopt, Document::Placement::keepAbsolute);
                } else {
                    const std::int64_t index =
                        LayoutEngine::insertionIndex(target, qT, doc, state.excluded) + moved;
                    doc.move(id, target, index, Document::Placement::keepAbsolute);
                    grid.push_back(id);
                }
                ++moved;
                if (!reorder)
                    doc.mutate(id, [](Node& m) {
                        if (m.sizingH == SizingMode::fill)
                            m.sizingH = SizingMode::fixed;
                        if (m.sizingV == SizingMode::fill)
                            m.sizingV = SizingMode::fixed;
                    });
            }
            if (translate && (d.x != 0 || d.y != 0)) {
                const AffineTransform p = doc.parentAbsoluteTransform(id);
                const AffineTransform linear{p.a, p.b, p.c, p.d, 0, 0};
                edits::translate(doc, id, linear.inverted().apply(d));
            }
        }
        // A component dropped into a set becomes one of its options.
        if (moved > 0)
            adoptVariants(doc, target);
        if (!grid.empty()) {
            std::stable_sort(grid.begin(), grid.end(), [&](NodeID a, NodeID b) {
                const Node* na = doc.find(a);
                const Node* nb = doc.find(b);
                if (!na || !nb || na->parent != target || nb->parent != target)
                    return false;
                return std::pair(na->layoutChild.gridRow, na->layoutChild.gridColumn) <
                       std::pair(nb->layoutChild.gridRow, nb->layoutChild.gridColumn);
            });
            edits::placeInGrid(doc, target, grid, qT);
        }
    });
    if (!stepped)
        out = state.movers; // the document is as before the step; keep showing the last movers
    if (out != editor_.selection())
        editor_.select(out);
    snapGuides_ = std::move(guides);
    dropTarget_ = target == page || target == homeID ? std::nullopt : std::optional<NodeID>(target);
    state.movers = out;
    state.duplicated = option;
    Q_EMIT editor_.overlayChanged();
}

// ---- Creation

void Interaction::updateCreate(CreateState& state, Point p, Modifiers modifiers) {
    std::vector<SnapGuide> guides;
    p = snapPoint(p, state.snapper, modifiers, &guides);
    Point d = p - state.start;
    const NodeID parent = state.parent;
    std::optional<NodeID> made;
    if (state.kind == NodeKind::line) {
        Point end = p;
        if (has(modifiers, Modifiers::shift)) {
            const double step = std::numbers::pi / 4;
            const double angle = std::round(std::atan2(d.y, d.x) / step) * step;
            end = state.start + Point{std::cos(angle), std::sin(angle)} * d.length();
        }
        const bool arrow = state.tool == Tool::arrow;
        const Point start = state.start;
        step([&](Document& doc) {
            const std::string arrowName = replaceAll(doc.uniqueName(NodeKind::line, parent), "Line", "Arrow");
            const NodeID id = doc.create(NodeKind::line, std::nullopt, parent, std::nullopt, [&](Node& n) {
                if (arrow) {
                    n.stroke.endCap = StrokeCap::lineArrow;
                    n.name = arrowName;
                }
            });
            if (!doc.contains(id))
                return;
            edits::setLine(doc, id, start, end);
            made = id;
        });
    } else {
        if (has(modifiers, Modifiers::shift)) {
            const double m = std::max(std::abs(d.x), std::abs(d.y));
            d = {std::copysign(m, d.x), std::copysign(m, d.y)};
        }
        Rect rect{
            {std::min(state.start.x, state.start.x + d.x), std::min(state.start.y, state.start.y + d.y)},
            {std::abs(d.x), std::abs(d.y)}};
        if (has(modifiers, Modifiers::option))
            rect = {state.start - Point{std::abs(d.x), std::abs(d.y)},
                    {2 * std::abs(d.x), 2 * std::abs(d.y)}};
        rect.size.width = std::max(rect.size.width, 1.0);
        rect.size.height = std::max(rect.size.height, 1.0);
        const NodeKind kind = state.kind;
        step([&](Document& doc) {
            const AffineTransform placed =
                placedIn(doc, parent, AffineTransform::translation(rect.origin.x, rect.origin.y));
            const Node* parentNode = doc.find(parent);
            const bool whiteFill =
                kind == NodeKind::frame && (!parentNode || parentNode->kind != NodeKind::page);
            const NodeID id = doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
                n.size = rect.size;
                n.transform = placed;
                if (kind == NodeKind::text) {
                    if (n.text)
                        n.text->write().autoResize = TextAutoResize::height;
                    n.sizingV = SizingMode::hug;
                }
                if (whiteFill)
                    n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
            });
            if (!doc.contains(id))
                return;
            made = id;
            if (kind != NodeKind::section)
                return;
            const Rect area = rect;
            std::int64_t index = 0;
            for (const NodeID child : doc.children(parent)) {
                const Node* c = doc.find(child);
                if (child == id || !c || !c->visible || c->locked)
                    continue;
                const Rect b = doc.absoluteBounds(child);
                if (b.minX() >= area.minX() && b.maxX() <= area.maxX() && b.minY() >= area.minY() &&
                    b.maxY() <= area.maxY())
                    doc.move(child, id, index++, Document::Placement::keepAbsolute);
            }
        });
    }
    state.created = made;
    if (made && editor_.selection() != std::vector<NodeID>{*made})
        editor_.select(*made);
    snapGuides_ = std::move(guides);
    Q_EMIT editor_.overlayChanged();
}

void Interaction::finishCreate(const CreateState& state) {
    std::optional<NodeID> made = state.created;
    const std::string name = createUndoName(state.kind);
    if (!made) {
        if (!editor_.canEdit()) {
            editor_.edit([](Document&) {}); // counts the refusal and announces it
            return;
        }
        const NodeID parent = state.parent;
        const bool arrow = state.tool == Tool::arrow;
        const NodeKind kind = state.kind;
        const Point start = state.start;
        try {
            editor_.edit([&](Document& doc) {
                if (kind == NodeKind::line) {
                    const std::string arrowName =
                        replaceAll(doc.uniqueName(NodeKind::line, parent), "Line", "Arrow");
                    const NodeID id =
                        doc.create(NodeKind::line, std::nullopt, parent, std::nullopt, [&](Node& n) {
                            if (arrow) {
                                n.stroke.endCap = StrokeCap::lineArrow;
                                n.name = arrowName;
                            }
                        });
                    if (doc.contains(id)) {
                        edits::setLine(doc, id, start, start + Point{100, 0});
                        made = id;
                    }
                    return;
                }
                Point corner = start;
                Size size{100, 100};
                if (kind == NodeKind::text) {
                    const double h = 14.4;
                    size = {1, h};
                    corner = {start.x, start.y - std::round(h / 2)};
                }
                const AffineTransform placed =
                    placedIn(doc, parent, AffineTransform::translation(corner.x, corner.y));
                const Node* parentNode = doc.find(parent);
                const bool whiteFill =
                    kind == NodeKind::frame && (!parentNode || parentNode->kind != NodeKind::page);
                const NodeID id = doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
                    if (kind == NodeKind::text) {
                        const double h = n.text ? (*n.text)->style.fontSize * 1.2 : 14.4;
                        n.sizingH = SizingMode::hug;
                        n.sizingV = SizingMode::hug;
                        n.size = {1, h};
                        n.transform = placedIn(
                            doc, parent, AffineTransform::translation(start.x, start.y - std::round(h / 2)));
                        return;
                    }
                    n.size = size;
                    n.transform = placed;
                    if (whiteFill)
                        n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
                });
                if (doc.contains(id))
                    made = id;
            });
        } catch (const TreeError&) {
            ++refusedSteps_;
            Q_EMIT editor_.editBlocked();
            made.reset();
        }
    }
    editor_.commit(name, false);
    if (!made || !editor_.document().contains(*made))
        return;
    if (preferences.applyDefaults && editor_.canEdit()) {
        // The default look joins the creation's undo step.
        const NodeID id = *made;
        try {
            editor_.edit([&](Document& doc) { preferences.applyDefaults(doc, id); });
        } catch (const TreeError&) {
            ++refusedSteps_;
            Q_EMIT editor_.editBlocked();
        }
        editor_.commit(name, true);
    }
    editor_.select(*made);
    if (preferences.keepToolSelected && state.kind != NodeKind::text)
        return;
    editor_.setTool(Tool::move);
    if (state.kind == NodeKind::text)
        beginTextEditing(*made, std::nullopt, false, true);
}

// ---- Release, hover and keys

void Interaction::mouseUp(Point at, Modifiers modifiers) {
    isDragging_ = false;
    Drag taken = std::move(drag_);
    drag_ = None{};
    std::visit(Overloaded{
                   [](const None&) {},
                   [](const Pan&) {},
                   [&](const PendingMove& p) {
                       if (p.toggleOnUp)
                           editor_.toggleSelection(p.clicked);
                       else if (p.wasSelected && editor_.selection().size() > 1 &&
                                !has(modifiers, Modifiers::shift))
                           editor_.select(p.clicked);
                   },
                   [&](const MoveState& m) { editor_.commit(m.duplicated ? "Duplicate" : "Move", false); },
                   [&](const Marquee& m) {
                       if (!didDrag_ && m.clicked)
                           editor_.select(*m.clicked);
                   },
                   [&](const CreateState& c) { finishCreate(c); },
                   [&](const ResizeState&) { editor_.commit("Resize", false); },
                   [&](const Rotate&) { editor_.commit("Rotate", false); },
                   [&](const Radius&) { editor_.commit("Corner radius", false); },
                   [&](const LineEnd&) { editor_.commit("Resize", false); },
                   [](const TextSelect&) {},
                   [&](const ArcDrag&) { editor_.commit("Arc", false); },
                   [&](const Smart& smart) { smartUp(smart.drag); },
                   [&](const GuideDrag& g) {
                       activeGuide_.reset();
                       if (editor_.isEditing())
                           editor_.commit(g.index ? "Move guide" : "Add guide", false);
                   },
                   [&](const auto&) { vectorRelease(taken); },
               },
               taken);
    dragLabel_.reset();
    marquee_.reset();
    snapGuides_.clear();
    dropTarget_.reset();
    refreshCursor();
    mouseMoved(at, modifiers);
    Q_EMIT editor_.overlayChanged();
}

void Interaction::setHoverMarks(std::optional<NodeID> dot, std::optional<SmartHover> smart) {
    if (autoLayoutDotHover_ == dot && smartHover_ == smart)
        return;
    autoLayoutDotHover_ = dot;
    smartHover_ = smart;
    Q_EMIT editor_.overlayChanged();
}

void Interaction::mouseMoved(Point to, Modifiers modifiers) {
    if (isDragging_)
        return;
    lastView_ = to;
    if (spaceDown_ || editor_.tool() == Tool::hand) {
        setHoverMarks(std::nullopt, std::nullopt);
        setCursor({CursorKind::openHand, 0});
        return;
    }
    std::optional<GuideAxis> guideAxis = rulerAxis(to);
    if (!guideAxis)
        if (const auto hit = guideHit(to))
            guideAxis = hit->axis;
    if (guideAxis && (editor_.tool() == Tool::move || editor_.tool() == Tool::scale) && !textEdit_) {
        setHoverMarks(std::nullopt, std::nullopt);
        setCursor({CursorKind::resize, *guideAxis == GuideAxis::y ? std::numbers::pi / 2 : 0});
        if (editor_.hovered()) {
            editor_.setHovered(std::nullopt);
            Q_EMIT editor_.overlayChanged();
        }
        return;
    }
    const Point q = toPage(to);
    updateMeasurement(q, modifiers);
    if (editor_.tool() == Tool::pen) {
        const Node* node = vectorEdit_ ? editor_.document().find(vectorEdit_->node()) : nullptr;
        if (node && node->vector && vectorEdit_->penLast && *vectorEdit_->penLast >= 0 &&
            static_cast<std::size_t>(*vectorEdit_->penLast) < (*node->vector)->vertices.size()) {
            const AffineTransform toPageSpace = editor_.document().absoluteTransform(node->id);
            Point at = q;
            if (editor_.snapToPixelGrid())
                at = {std::round(at.x), std::round(at.y)};
            const PenPreview preview{
                toPageSpace.apply(
                    (*node->vector)->vertices[static_cast<std::size_t>(*vectorEdit_->penLast)].position),
                at};
            if (penPreview_ != preview) {
                penPreview_ = preview;
                Q_EMIT editor_.overlayChanged();
            }
        }
        setCursor({CursorKind::pen, 0});
        return;
    }
    if (editor_.tool() != Tool::move && editor_.tool() != Tool::scale) {
        setHoverMarks(std::nullopt, std::nullopt);
        refreshCursor();
        return;
    }
    // A mark is shown only while the pointer is on its dot or handle; every other outcome clears it.
    if (textEdit_ && textContains(textEdit_->node, q)) {
        setHoverMarks(std::nullopt, std::nullopt);
        setCursor({CursorKind::iBeam, 0});
        if (editor_.hovered())
            editor_.setHovered(std::nullopt);
        return;
    }
    if (vectorEdit_ && !textEdit_) {
        setHoverMarks(std::nullopt, std::nullopt);
        setCursor({editor_.vectorTool() == VectorTool::move ? CursorKind::arrow : CursorKind::crosshair, 0});
        updateWidthHover(q);
        return;
    }
    if (const std::optional<Handle> h = handle(to)) {
        setHoverMarks(std::nullopt, std::nullopt);
        setCursor(cursor(*h));
        if (editor_.hovered())
            editor_.setHovered(std::nullopt);
        return;
    }
    if (modifiers.raw == 0)
        if (const std::optional<NodeID> dot = autoLayoutDot(to)) {
            const std::vector<NodeID> path = hits::hitPath(editor_, q, {}, {}, hitIndex_.get());
            if (std::find(path.begin(), path.end(), *dot) != path.end()) {
                setHoverMarks(dot, std::nullopt);
                setCursor({});
                if (editor_.hovered() != dot) {
                    editor_.setHovered(dot);
                    Q_EMIT editor_.overlayChanged();
                }
                return;
            }
        }
    if (const std::optional<SmartDrag> smart = smartHandle(to)) {
        setHoverMarks(std::nullopt, SmartHover{smart->index, smart->isGap});
        const bool column = smart->selection.axis == SmartSelection::Axis::vertical;
        setCursor(smart->isGap ? Cursor{CursorKind::resize, column ? std::numbers::pi / 2 : 0} : Cursor{});
        if (editor_.hovered())
            editor_.setHovered(std::nullopt);
        return;
    }
    setHoverMarks(std::nullopt, std::nullopt);
    setCursor({});
    std::optional<NodeID> target = measureTarget_;
    if (!target && preferences.highlightLayersOnHover) {
        const std::vector<NodeID> path = hits::hitPath(editor_, q, {}, {}, hitIndex_.get());
        target = hits::selectionTarget(editor_, path, modifiers.contains(Modifiers::command));
        if (target && editor_.isSelected(*target))
            target.reset(); // the selection is outlined already
    }
    if (editor_.hovered() != target) {
        editor_.setHovered(target);
        Q_EMIT editor_.overlayChanged();
    }
}

void Interaction::toolChanged(Tool from) {
    endTextEditing(true);
    if (from == Tool::pen || (vectorEdit_ && vectorEdit_->isPen))
        finishPen();
    if (editor_.tool() == Tool::pen && vectorEdit_)
        vectorEdit_->isPen = true;
    marquee_.reset();
    snapGuides_.clear();
    autoLayoutDotHover_.reset();
    smartHover_.reset();
    penPreview_.reset();
    if (editor_.hovered())
        editor_.setHovered(std::nullopt);
    refreshCursor();
    Q_EMIT editor_.overlayChanged();
}

void Interaction::escape() {
    if ((isDragging_ || editor_.isEditing()) && !textEdit_ &&
        (!std::holds_alternative<None>(drag_) || editor_.isEditing())) {
        drag_ = None{};
        isDragging_ = false;
        editor_.cancel();
        marquee_.reset();
        snapGuides_.clear();
        dropTarget_.reset();
        pencilPoints_.clear();
        dragLabel_.reset();
        activeGuide_.reset();
        smartOrder_.reset();
        smartGapValue_.reset();
        Q_EMIT editor_.overlayChanged();
        return;
    }
    if (textEdit_) {
        endTextEditing(true);
        return;
    }
    if (vectorEdit_) {
        closeVectorSession();
        return;
    }
    if (editor_.tool() != Tool::move) {
        editor_.setTool(Tool::move);
        return;
    }
    if (editor_.selection().empty())
        return;
    // Climb one level: the parents of the selection, never a page or a click-through container, so
    // top-level layers end with an empty selection.
    std::vector<NodeID> parents;
    for (const NodeID id : editor_.selection()) {
        const std::optional<NodeID> parent = editor_.document().parent(id);
        const Node* p = parent ? editor_.document().find(*parent) : nullptr;
        if (p && p->kind != NodeKind::page && !hits::isClickThrough(editor_, *parent) &&
            std::find(parents.begin(), parents.end(), *parent) == parents.end())
            parents.push_back(*parent);
    }
    editor_.select(parents);
}

void Interaction::enter() {
    if (vectorEdit_) {
        closeVectorSession();
        return;
    }
    const std::optional<Node> single = editor_.singleSelection();
    if (single && single->kind == NodeKind::text) {
        beginTextEditing(single->id, std::nullopt, true, false);
        return;
    }
    if (single && single->kind == NodeKind::vector &&
        !Components::enclosingInstance(editor_.document(), single->id)) {
        beginVectorEdit(single->id);
        return;
    }
    if (single && convertToVector(single->id)) {
        beginVectorEdit(single->id);
        return;
    }
    edits::selectChildren(editor_);
}

} // namespace pelto
