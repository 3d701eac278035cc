// Self-test steps 16 to 31: a brush stroke edited with the variable-width tool, zooming, prototype
// connections shown and dragged, outline mode, a grid child dragged to another cell, renaming a frame
// label and a tab by key presses, an SVG drawing, and a glass frame over a striped backdrop.

#include "app/canvas/CanvasView.h"
#include "app/canvas/PrototypeOverlay.h"
#include "app/shell/SelfTestSteps.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "commands/svg/InsertSVG.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/Interaction.h"
#include "interaction/PrototypeConnections.h"
#include "layout/LayoutEngine.h"

namespace pelto::SelfTest {

namespace {

constexpr Modifiers plainKeys{};

Point centreOf(const Rect& r) {
    return {r.minX() + r.width() / 2, r.minY() + r.height() / 2};
}

NodeID makeFrame(Document& d, NodeID page, const std::string& name, Point at, Size size) {
    return d.create(NodeKind::frame, name, page, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(at.x, at.y);
        n.size = size;
    });
}

/// The drawing the SVG step inserts: a gradient tile and a ticked circle, 544 bytes on one line.
constexpr std::string_view selfTestSVG =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120" viewBox="0 0 48 24">)svg"
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ff5f6d"/>)svg"
    R"svg(<stop offset="1" stop-color="#ffc371"/></linearGradient></defs>)svg"
    R"svg(<rect x="1" y="1" width="22" height="22" rx="5" fill="url(#g)"/>)svg"
    R"svg(<g transform="translate(24 0)"><circle cx="12" cy="12" r="9" fill="none" stroke="#0d99ff" stroke-width="2"/>)svg"
    R"svg(<path d="M7 12l3 3 7-7" fill="none" stroke="#0d99ff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></g></svg>)svg";

void typeAndCheck(const std::shared_ptr<Context>& c, const std::string& text, const std::string& what) {
    typeKeys(text);
    const std::string field = focusedFieldText(c->host);
    c->print("selftest: " + what + " name field after typing = \"" + field + "\"");
    if (field != text)
        c->print("selftest: FAIL " + what + " name field did not take typing");
}

} // namespace

void addCanvasSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c) {
    steps.push_back(
        {"vector-bar-variable-width", [c] {
             Editor& editor = c->editor();
             c->interaction().endTextEditing(true);
             NodeID brush;
             editor.perform("Draw", [&](Document& d) {
                 brush = d.create(NodeKind::vector, "Brush", editor.currentPage(), std::nullopt, [](Node& n) {
                     VectorNetwork net;
                     for (Point p : {Point{20, 0}, Point{0, 150}, Point{250, 260}, Point{260, 60},
                                     Point{330, 70}, Point{400, 50}})
                         net.vertices.emplace_back(p);
                     net.segments = {{0, 1, {0, 0}, {0, 0}},
                                     {1, 2, {80, 40}, {0, 30}},
                                     {2, 3, {0, -40}, {-10, 60}},
                                     {3, 4, {10, -60}, {-20, -50}},
                                     {4, 5, {10, 30}, {-30, 10}}};
                     n.vector = std::move(net);
                     n.transform = AffineTransform::translation(560, 560);
                     n.strokes = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
                     n.stroke.weight = 4;
                     n.stroke.widthProfile = std::vector<WidthStop>{{0.15, 30}, {0.55, 60}, {0.9, 10}};
                 });
                 edits::normalizeVector(d, brush);
             });
             editor.select(brush);
             c->interaction().enter();
             editor.setVectorTool(VectorTool::variableWidth);
             const Rect r = editor.document().absoluteBounds(brush);
             c->interaction().mouseMoved(c->toView({r.minX() + 155, r.minY() + r.height() - 32}), plainKeys);
         }});
    steps.push_back({"zoom-in", [c] {
                         c->interaction().enter();
                         c->editor().zoom(2.5, Point{260, 300});
                     }});
    steps.push_back({"zoom-fit", [c] {
                         c->editor().clearSelection();
                         c->editor().zoomToFitAll();
                     }});
    steps.push_back({"prototype-connections", [c] {
                         Editor& editor = c->editor();
                         NodeID five;
                         NodeID six;
                         editor.perform("Frames", [&](Document& d) {
                             five = makeFrame(d, editor.currentPage(), "Frame 5", {2000, 0}, {300, 340});
                             six = makeFrame(d, editor.currentPage(), "Frame 6", {2500, 0}, {300, 340});
                             (void)makeFrame(d, editor.currentPage(), "Frame 7", {2500, 500}, {300, 340});
                         });
                         editor.zoomToFit(Rect{{1800, -200}, {1200, 1200}}, 1, 64);
                         (void)prototype::addPrototypeConnection(editor, five, six);
                         editor.select(five);
                         editor.setPrototypeMode(true);
                         c->canvas().layoutNow();
                         const Rect r = editor.document().absoluteBounds(five);
                         if (c->canvas().prototypeOverlay().mouseMoved(
                                 c->toView({r.minX() + r.width(), r.minY() + r.height() / 2}), editor))
                             c->canvas().overlayNeedsUpdate();
                     }});
    steps.push_back(
        {"prototype-drag-connection", [c] {
             Editor& editor = c->editor();
             if (editor.selection().empty())
                 return;
             const Rect r = editor.document().absoluteBounds(editor.selection().front());
             PrototypeOverlay& overlay = c->canvas().prototypeOverlay();
             (void)overlay.mouseDown(c->toView({r.minX() + r.width(), r.minY() + r.height() / 2}), editor);
             overlay.mouseDragged(c->toView({2650, 700}), editor);
             Q_EMIT editor.overlayChanged();
         }});
    steps.push_back({"outline-mode", [c] {
                         // Leaving prototype mode drops the overlay's unfinished drag without a connection.
                         c->editor().setPrototypeMode(false);
                         c->canvas().layoutNow();
                         c->editor().setOutlineMode(true);
                     }});
    steps.push_back(
        {"grid-auto-layout", [c] {
             Editor& editor = c->editor();
             c->editor().setOutlineMode(false);
             NodeID empty;
             NodeID filled;
             editor.perform("Grid", [&](Document& d) {
                 empty =
                     d.create(NodeKind::frame, "Grid empty", editor.currentPage(), std::nullopt, [](Node& n) {
                         n.transform = AffineTransform::translation(3000, 0);
                         n.size = {400, 320};
                         n.layout.mode = LayoutMode::grid;
                         n.layout.columns.assign(3, GridTrack{GridTrackSizing::flex, 1});
                         n.layout.rows.assign(2, GridTrack{GridTrackSizing::hug, 1});
                     });
                 filled = d.create(NodeKind::frame, "Grid filled", editor.currentPage(), std::nullopt,
                                   [](Node& n) {
                                       n.transform = AffineTransform::translation(3500, 0);
                                       n.size = {400, 320};
                                       n.layout.mode = LayoutMode::grid;
                                       n.layout.gap = 16;
                                       n.layout.counterGap = 16;
                                       n.layout.columns.assign(2, GridTrack{GridTrackSizing::flex, 1});
                                       n.layout.rows.assign(2, GridTrack{GridTrackSizing::flex, 1});
                                   });
                 for (int i = 0; i < 3; ++i)
                     d.create(NodeKind::rectangle, std::nullopt, filled, std::nullopt, [i](Node& n) {
                         n.size = {80, 80};
                         n.layoutChild.gridColumn = i % 2;
                         n.layoutChild.gridRow = i / 2;
                     });
                 LayoutEngine::update(d, {empty, filled}, editor.layoutContext());
             });
             editor.zoomToFit(Rect{{2950, -50}, {1000, 450}}, 1, 64);
             editor.select(std::vector<NodeID>{empty, filled});
         }});
    steps.push_back(
        {"grid-reorder-dragging", [c] {
             Editor& editor = c->editor();
             const std::optional<NodeID> grid = c->pageLayer("Grid filled");
             if (!grid)
                 return;
             const std::vector<NodeID> children = editor.document().children(*grid);
             if (children.empty())
                 return;
             editor.select(children.front());
             const Point start = c->toView(centreOf(editor.document().absoluteBounds(children.front())));
             const Rect g = editor.document().absoluteBounds(*grid);
             const Point target = c->toView({g.minX() + g.width() - 60, g.minY() + g.height() - 60});
             c->interaction().mouseDown(start, plainKeys, 1);
             for (int k = 1; k <= 10; ++k)
                 c->interaction().mouseDragged(
                     {start.x + (target.x - start.x) * k / 10, start.y + (target.y - start.y) * k / 10},
                     plainKeys);
         }});
    steps.push_back({"grid-reorder-dropped", [c] {
                         Editor& editor = c->editor();
                         if (editor.selection().empty())
                             return;
                         const NodeID id = editor.selection().front();
                         c->interaction().mouseUp(c->toView(centreOf(editor.document().absoluteBounds(id))),
                                                  plainKeys);
                         const std::optional<Node> node = editor.document().node(id);
                         const long long column = node ? node->layoutChild.gridColumn : -1;
                         const long long row = node ? node->layoutChild.gridRow : -1;
                         c->print("selftest: grid child after drop at cell " + std::to_string(column) + "," +
                                  std::to_string(row));
                     }});
    steps.push_back({"rename-frame-label", [c] {
                         if (const std::optional<NodeID> grid = c->pageLayer("Grid filled"))
                             c->canvas().beginLabelRename(*grid);
                     }});
    steps.push_back({"rename-frame-typed", [c] { typeAndCheck(c, "New", "frame"); }});
    steps.push_back({"rename-frame-panned", [c] {
                         Viewport v = c->editor().viewport();
                         v.origin = {v.origin.x - 200, v.origin.y - 60};
                         c->editor().setViewport(v);
                     }});
    steps.push_back({"rename-tab", [c] {
                         c->canvas().endLabelRename(false);
                         if (c->host)
                             c->host->strip().beginRename(*c->tab);
                     }});
    steps.push_back({"rename-tab-typed", [c] { typeAndCheck(c, "Landing page", "tab"); }});
    steps.push_back({"paste-svg", [c] {
                         if (c->host)
                             c->host->strip().endRename(false);
                         (void)commands::insertSVG(c->editor(), selfTestSVG, "svg", Point{3200, 600});
                         c->editor().zoomToFit(Rect{{3000, 450}, {400, 300}}, 2, 64);
                     }});
    steps.push_back(
        {"liquid-glass", [c] {
             Editor& editor = c->editor();
             NodeID glass;
             editor.perform("Glass", [&](Document& d) {
                 const NodeID page = editor.currentPage();
                 d.create(NodeKind::rectangle, "Backdrop", page, std::nullopt, [](Node& n) {
                     n.transform = AffineTransform::translation(3980, -20);
                     n.size = {640, 440};
                     n.fills = std::vector<Paint>{Paint::solid(RGBA{0.08, 0.08, 0.1, 1}, 1)};
                 });
                 for (int i = 0; i < 24; ++i)
                     d.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [i](Node& n) {
                         n.transform = AffineTransform::translation(4000 + 24.0 * i, 0);
                         n.size = {12, 400};
                         const RGBA colour = i % 2 ? RGBA{1, 0.55, 0.1, 1} : RGBA{0.1, 0.4, 1, 1};
                         n.fills = std::vector<Paint>{Paint::solid(colour, 1)};
                     });
                 glass = d.create(NodeKind::frame, "Glass", page, std::nullopt, [](Node& n) {
                     n.transform = AffineTransform::translation(4080, 100);
                     n.size = {400, 200};
                     n.corners = CornerRadii::all(100);
                     n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 0.1)};
                     n.effects = std::vector<Effect>{Effect::glass(GlassStyle::regular)};
                 });
             });
             editor.select(glass);
             editor.zoomToFit(Rect{{3980, -20}, {640, 440}}, 2, 64);
         }});
}

} // namespace pelto::SelfTest
