// The prototype connections overlay: what it draws in and out of prototype mode (faint and strong
// curves, start dots, badges, the handle), and what presses on its targets do to the document and
// which requests they post: badges, the connection handle, arrowheads with their dead zone, and the
// nearest curve with the selected one favoured. Also the canvas routing presses to it through real
// mouse events. Text is measured by a fixed-width stand-in (3 points a character).

#include "app/canvas/PrototypeOverlay.h"

#include "app/canvas/CanvasTestSupport.h"
#include "app/canvas/CanvasView.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::prototypeoverlaytest {

using L = PrototypeLayerId;

class FixedFonts final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont) const override {
        return 3.0 * static_cast<double>(text.size());
    }
    double ascender(OverlayFont) const override { return 12; }
    double descender(OverlayFont) const override { return -3; }
};

struct Posted {
    std::vector<NodeID> presented;
    struct Open {
        NodeID node;
        std::int64_t index;
        QRectF anchor;
    };
    std::vector<Open> opened;
    QMetaObject::Connection a;
    QMetaObject::Connection b;
    Posted() {
        a = QObject::connect(
            &PrototypeCenter::instance(), &PrototypeCenter::presentFlow,
            [this](Editor*, const FlowRequest& request) { presented.push_back(*request.frame); });
        b = QObject::connect(&PrototypeCenter::instance(), &PrototypeCenter::openInteraction,
                             [this](Editor*, NodeID node, std::int64_t index, QRectF anchor) {
                                 opened.push_back({node, index, anchor});
                             });
    }
    ~Posted() {
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
};

struct ProtoFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    PrototypeOverlay proto{std::make_shared<FixedFonts>()};
    Posted posted;
    const Rect view{{0, 0}, {800, 600}};

    ProtoFixture() {
        proto.setIndex(std::make_unique<PrototypeIndex>(editor));
        editor.setPrototypeMode(true);
    }
    NodeID frame(const Rect& r, std::optional<NodeID> parent = std::nullopt) {
        NodeID id;
        editor.perform("Add frame", [&](Document& d) {
            id = d.create(NodeKind::frame, "Frame", parent.value_or(editor.currentPage()), std::nullopt,
                          [&](Node& n) {
                              n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
                              n.size = r.size;
                          });
        });
        return id;
    }
    void connect(NodeID from, NodeID to) { ASSERT_TRUE(prototype::addPrototypeConnection(editor, from, to)); }
    void update() { proto.update(editor, view); }
    std::size_t steps() const { return editor.undoStack().size(); }
    /// A press, drags and a release, as the canvas sends them.
    bool click(Point down, std::vector<Point> drags, Point up) {
        if (!proto.mouseDown(down, editor)) {
            return false;
        }
        for (const Point p : drags) {
            proto.mouseDragged(p, editor);
            update();
        }
        proto.mouseUp(up, editor, [](Point p) { return Rect{{p.x - 1, p.y - 1}, {2, 2}}; });
        update();
        return true;
    }
};

/// Two horizontal connections, y 50 and y 58.5, from x 200 to x 300.
struct TwoLines : ProtoFixture {
    NodeID s1 = frame({{100, 0}, {100, 100}});
    NodeID d1 = frame({{300, 0}, {100, 100}});
    NodeID s2 = frame({{100, 8.5}, {100, 100}});
    NodeID d2 = frame({{300, 8.5}, {100, 100}});
    TwoLines() {
        connect(s1, d1);
        connect(s2, d2);
    }
    const Node& s1Node() const { return *editor.document().find(s1); }
};

TEST_F(ProtoFixture, OutsidePrototypeModeNothingIsDrawnOrTaken) {
    const NodeID a = frame({{100, 100}, {100, 100}});
    const NodeID b = frame({{400, 100}, {100, 100}});
    connect(a, b);
    editor.select(a);
    update();
    ASSERT_TRUE(proto.shown());
    ASSERT_EQ(proto.routes().size(), 1U);
    ASSERT_TRUE(proto.mouseDown({300, 150}, editor)); // on the curve: a drag starts
    ASSERT_TRUE(proto.drag());

    editor.setPrototypeMode(false);
    update();
    EXPECT_FALSE(proto.shown());
    EXPECT_TRUE(proto.routes().empty());
    EXPECT_TRUE(proto.badgeHits().empty());
    EXPECT_FALSE(proto.drag());
    EXPECT_FALSE(proto.mouseDown({300, 150}, editor));
    EXPECT_FALSE(proto.mouseMoved({200, 150}, editor));

    // In prototype mode with another tool the press falls through as well.
    editor.setPrototypeMode(true);
    update();
    editor.setTool(Tool::rectangle);
    EXPECT_FALSE(proto.mouseDown({300, 150}, editor));
}

TEST_F(ProtoFixture, SelectedSourcesOrTheirAncestorsDrawStrong) {
    const NodeID outer = frame({{100, 100}, {200, 200}});
    const NodeID inner = frame({{20, 20}, {50, 50}}, outer);
    const NodeID far = frame({{500, 100}, {100, 100}});
    const NodeID other = frame({{100, 400}, {100, 100}});
    connect(inner, far);
    connect(other, far);
    update();
    ASSERT_EQ(proto.routes().size(), 2U);
    EXPECT_FALSE(proto.routes()[0].selected);
    EXPECT_FALSE(proto.routes()[1].selected);
    EXPECT_TRUE(proto.layer(L::lines).path.empty());
    EXPECT_EQ(proto.layer(L::faintLines).path.size(), 1U); // both curves in one path
    EXPECT_TRUE(proto.layer(L::startDots).path.empty());

    editor.select(outer); // the inner source's ancestor
    update();
    const auto& routes = proto.routes();
    const auto it = std::find_if(routes.begin(), routes.end(), [&](const PrototypeOverlay::Route& r) {
        return r.connection.source == inner;
    });
    ASSERT_NE(it, routes.end());
    EXPECT_TRUE(it->selected);
    EXPECT_EQ(proto.layer(L::lines).path.size(), 1U);
    ASSERT_EQ(proto.layer(L::startDots).path.size(), 1U);
    EXPECT_EQ(proto.layer(L::startDots).path[0], OverlayShape::dot(it->route.start));
}

TEST_F(ProtoFixture, ConnectionsOutOfViewAreNeitherDrawnNorHit) {
    const NodeID a = frame({{2000, 100}, {100, 100}});
    const NodeID b = frame({{2300, 100}, {100, 100}});
    connect(a, b);
    update();
    EXPECT_TRUE(proto.routes().empty());
    EXPECT_TRUE(proto.layer(L::faintLines).path.empty());
}

TEST_F(ProtoFixture, BadgesSelectTheirFrameOrPresentTheFlow) {
    const NodeID named = frame({{200, 100}, {100, 100}});
    const NodeID unnamed = frame({{200, 300}, {100, 100}});
    editor.update("Flow", std::vector{named}, [](Node& n) { n.flowName = "Flow 1"; });
    editor.update("Flow", std::vector{unnamed}, [](Node& n) { n.flowName = ""; });
    update();
    ASSERT_EQ(proto.badgeHits().size(), 2U);
    // "Flow 1" is 18 points wide: the badge is 54 wide, its right edge on the frame's left edge.
    EXPECT_EQ(proto.badgeHits()[0].rect, (Rect{{146, 100}, {54, 24}}));
    EXPECT_EQ(proto.badgeHits()[0].play, (Rect{{176, 100}, {24, 24}}));
    EXPECT_EQ(proto.badgeHits()[1].rect, (Rect{{164, 300}, {36, 24}})) << "an empty name";
    ASSERT_EQ(proto.badgeTexts().size(), 2U);
    EXPECT_EQ(proto.badgeTexts()[0].text, "Flow 1");
    EXPECT_EQ(proto.badgeTexts()[0].frame, (Rect{{154, 104}, {20, 16}}));
    EXPECT_EQ(proto.layer(L::badgeGlyphs).path[0],
              OverlayShape::polyline({{186, 108}, {191, 112}, {186, 116}}, true));

    EXPECT_TRUE(proto.mouseDown({190, 110}, editor)); // the play button
    EXPECT_EQ(posted.presented, std::vector{named});
    EXPECT_TRUE(editor.selection().empty());
    EXPECT_TRUE(proto.mouseDown({150, 110}, editor)); // elsewhere on the badge
    EXPECT_EQ(editor.selection(), std::vector{named});
    EXPECT_EQ(posted.presented.size(), 1U);
    EXPECT_FALSE(proto.drag());

    // Without a flow name there is no badge.
    editor.update("No flow", std::vector{named}, [](Node& n) { n.flowName.reset(); });
    update();
    ASSERT_EQ(proto.badgeHits().size(), 1U);
    EXPECT_EQ(proto.badgeHits()[0].frame, unnamed);
}

TEST_F(ProtoFixture, DraggingFromTheHandleAddsAnInteraction) {
    const NodeID source = frame({{100, 100}, {100, 100}});
    const NodeID target = frame({{400, 100}, {100, 100}});
    editor.select(source);
    update();
    // Hovering near the right edge offers the handle, grown and with a plus within reach.
    EXPECT_TRUE(proto.mouseMoved({190, 150}, editor));
    EXPECT_EQ(proto.handleSource(), source);
    EXPECT_FALSE(proto.handleHovered());
    EXPECT_FALSE(proto.mouseMoved({191, 150}, editor)) << "nothing changed";
    EXPECT_TRUE(proto.mouseMoved({195, 152}, editor));
    EXPECT_TRUE(proto.handleHovered());
    update();
    EXPECT_EQ(proto.handleCenter(), (Point{200, 150}));
    EXPECT_EQ(proto.layer(L::handlePlus).path.size(), 2U);

    // Released over no frame: nothing changes.
    const std::size_t before = steps();
    ASSERT_TRUE(click({205, 150}, {{300, 300}}, {300, 300}));
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(posted.opened.empty());

    // Released over a frame: one step, the source selected, its new interaction opened.
    editor.clearSelection();
    editor.select(source);
    proto.mouseMoved({199, 150}, editor);
    update();
    ASSERT_TRUE(proto.mouseDown({201, 151}, editor));
    proto.mouseDragged({450, 150}, editor);
    update();
    ASSERT_TRUE(std::holds_alternative<PrototypeOverlay::NewDrag>(*proto.drag()));
    EXPECT_EQ(std::get<PrototypeOverlay::NewDrag>(*proto.drag()).target, target);
    EXPECT_EQ(proto.layer(L::targetOutline).path.size(), 1U);
    EXPECT_TRUE(proto.layer(L::handle).path.empty()) << "no handle while dragging";
    proto.mouseUp({450, 150}, editor, [](Point p) { return Rect{{p.x + 1000, p.y}, {2, 2}}; });
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(editor.undoName(), "Add interaction");
    EXPECT_EQ(editor.selection(), std::vector{source});
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].node, source);
    EXPECT_EQ(posted.opened[0].index, 0);
    EXPECT_EQ(posted.opened[0].anchor, QRectF(1400, 150, 2, 2)) << "where the arrow meets the target";
}

TEST_F(ProtoFixture, TheSmallestSelectedLayerGetsTheHandle) {
    const NodeID big = frame({{100, 100}, {400, 400}});
    const NodeID small = frame({{50, 50}, {100, 100}}, big);
    editor.select(std::vector{big, small});
    EXPECT_TRUE(proto.mouseMoved({200, 200}, editor));
    EXPECT_EQ(proto.handleSource(), small);
    EXPECT_TRUE(proto.mouseMoved({600, 600}, editor)) << "leaving clears it";
    EXPECT_FALSE(proto.handleSource());
}

TEST_F(TwoLines, AClickPicksTheNearestCurveFavouringTheSelected) {
    editor.select(s1);
    update();
    // 4.5 from the selected curve (score 3.5) beats 4 from the unselected one.
    ASSERT_TRUE(proto.mouseDown({250, 54.5}, editor));
    ASSERT_TRUE(std::holds_alternative<PrototypeOverlay::LineDrag>(*proto.drag()));
    EXPECT_EQ(std::get<PrototypeOverlay::LineDrag>(*proto.drag()).connection.source, s1);
    proto.mouseUp({250, 54.5}, editor, [](Point p) { return Rect{p, {2, 2}}; });
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].node, s1);
    EXPECT_EQ(posted.opened[0].anchor, QRectF(300, 50, 2, 2));

    // Without a selection the nearer curve wins.
    editor.clearSelection();
    update();
    ASSERT_TRUE(proto.mouseDown({250, 54.5}, editor));
    EXPECT_EQ(std::get<PrototypeOverlay::LineDrag>(*proto.drag()).connection.source, s2);
    proto.mouseUp({250, 54.5}, editor, [](Point p) { return Rect{p, {2, 2}}; });
    EXPECT_EQ(editor.selection(), std::vector{s2}) << "the click selects the source";

    // 5.5 from either curve: not taken.
    EXPECT_FALSE(proto.mouseDown({250, 44.5}, editor));
    EXPECT_FALSE(proto.mouseDown({250, 64}, editor));
}

TEST_F(TwoLines, DraggingASelectedArrowhead) {
    editor.select(s1);
    update();
    const std::size_t before = steps();

    // Within the 3-point dead zone it is a click: the interaction editor opens.
    ASSERT_TRUE(click({300, 50}, {{302, 51}}, {302, 51}));
    EXPECT_EQ(steps(), before);
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].index, 0);

    // Out of it and released on its own destination: nothing changes.
    ASSERT_TRUE(click({300, 50}, {{320, 50}, {350, 4}}, {350, 4}));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(posted.opened.size(), 1U) << "no request after a real drag";

    // Released on another frame: retargeted.
    ASSERT_TRUE(click({300, 50}, {{350, 105}}, {350, 105}));
    EXPECT_EQ(editor.undoName(), "Change destination");
    ASSERT_EQ(s1Node().reactions->size(), 1U);
    EXPECT_EQ((*s1Node().reactions)[0].actions[0].destination, d2);

    // Released on no frame: removed.
    update();
    const auto& r = proto.routes();
    const auto mine =
        std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.connection.source == s1; });
    ASSERT_NE(mine, r.end());
    const Point end = mine->route.end;
    ASSERT_TRUE(proto.mouseDown(end, editor));
    proto.mouseDragged({700, 500}, editor);
    update();
    // While lifted out of the dead zone, the preview replaces the connection.
    EXPECT_TRUE(std::none_of(proto.routes().begin(), proto.routes().end(),
                             [&](const auto& e) { return e.connection.source == s1; }));
    proto.mouseUp({700, 500}, editor, [](Point p) { return Rect{p, {2, 2}}; });
    EXPECT_EQ(editor.undoName(), "Remove interaction");
    EXPECT_TRUE(s1Node().reactions->empty());
}

TEST_F(TwoLines, UnselectedArrowheadsAreCurves) {
    update();
    ASSERT_TRUE(proto.mouseDown({300, 50}, editor));
    EXPECT_TRUE(std::holds_alternative<PrototypeOverlay::LineDrag>(*proto.drag()));
}

TEST_F(TwoLines, PaintsCurvesAndBadges) {
    editor.select(s1);
    update();
    QImage image(800, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPrototypeOverlay(painter, proto, false);
    }
    const QColor accent = DS::Color::accent.resolve(Appearance::light);
    // The strong curve (1.5 wide, on y 50) covers three quarters of the rows beside it; the faint
    // one (1 wide, on y 58.5) fills its row at a third of the colour.
    const QColor strong = image.pixelColor(250, 50);
    EXPECT_LT(strong.red(), 80);
    EXPECT_EQ(strong.blue(), 255);
    const QColor faint = image.pixelColor(250, 58);
    EXPECT_GT(faint.red(), 150);
    EXPECT_EQ(faint.blue(), 255);
    EXPECT_EQ(image.pixelColor(250, 54), QColor(Qt::white)) << "nothing between them";
    // The flow badge the first interaction named, left of its frame.
    ASSERT_FALSE(proto.badgeHits().empty());
    const Rect b = proto.badgeHits()[0].rect;
    EXPECT_EQ(image.pixelColor(static_cast<int>(b.minX()) + 3, static_cast<int>(b.midY())), accent);
}

TEST(PrototypeOnCanvas, PressesReachTheOverlayThroughTheCanvas) {
    auto clock = std::make_shared<FakeClock>();
    auto renderer = std::make_shared<canvastest::RecordingRenderer>();
    canvastest::ManualExecutor executor;
    Document doc;
    const NodeID page = doc.pages().front();
    const auto add = [&](const Rect& r) {
        return doc.create(NodeKind::frame, "F", page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
            n.size = r.size;
        });
    };
    const NodeID source = add({{50, 50}, {100, 100}});
    const NodeID target = add({{250, 50}, {100, 100}});
    Editor editor(std::move(doc), clock);
    CanvasView view(editor, renderer, executor);
    view.resize(400, 300);
    view.setBackingScale(1);
    view.show();
    editor.setPrototypeMode(true);
    editor.select(source);
    view.layoutNow();
    Posted posted;

    QTest::mouseMove(&view, QPoint(148, 100));
    view.layoutNow();
    ASSERT_TRUE(view.prototypeOverlay().handleHovered());
    ASSERT_EQ(view.prototypeOverlay().handleCenter(), (Point{150, 100}));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    ASSERT_TRUE(view.prototypeOverlay().drag());
    QTest::mouseMove(&view, QPoint(300, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    EXPECT_EQ(editor.undoName(), "Add interaction");
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].node, source);
    view.layoutNow();
    ASSERT_EQ(view.prototypeOverlay().routes().size(), 1U);
    EXPECT_EQ(view.prototypeOverlay().routes()[0].connection.destination, target);

    // A modified press is the canvas's own.
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_FALSE(view.prototypeOverlay().drag());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
}

bool holds(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

bool holds(const Rect& outer, Point p) {
    return holds(outer, Rect{p, {0, 0}});
}

TEST(PrototypeOnCanvas, FlowBadgesNeitherOverlapNorLeaveTheCanvas) {
    auto clock = std::make_shared<FakeClock>();
    auto renderer = std::make_shared<canvastest::RecordingRenderer>();
    canvastest::ManualExecutor executor;
    Document doc;
    const NodeID page = doc.pages().front();
    std::vector<NodeID> frames;
    const auto add = [&](const Rect& r, const std::string& flow) {
        frames.push_back(doc.create(NodeKind::frame, "F", page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
            n.size = r.size;
            n.flowName = flow;
        }));
    };
    // Phone frames 20 points apart, as a zoomed-out row looks, each starting a flow with a long name;
    // and one frame whose left edge lies beyond the canvas's left edge.
    for (int i = 0; i < 5; ++i)
        add({{200.0 + i * 120, 100}, {100, 200}}, "Checkout with saved card " + std::to_string(i + 1));
    add({{-60, 360}, {200, 100}}, "Onboarding");
    Editor editor(std::move(doc), clock);
    CanvasView view(editor, renderer, executor);
    view.resize(800, 500);
    view.setBackingScale(1);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    editor.setPrototypeMode(true);
    view.layoutNow();
    Posted posted;

    const PrototypeOverlay& proto = view.prototypeOverlay();
    const auto& hits = proto.badgeHits();
    ASSERT_EQ(hits.size(), frames.size()) << "every flow keeps a badge";
    const Rect canvas{{0, 0}, {800, 500}};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(holds(canvas, hits[i].rect)) << "inside the canvas";
        for (std::size_t j = i + 1; j < hits.size(); ++j)
            EXPECT_FALSE(RectAlgebra::intersects(hits[i].rect, hits[j].rect)) << "over badge " << j;
    }
    // Every name shown lies on its own badge, left of its play button; the first is whole.
    ASSERT_FALSE(proto.badgeTexts().empty());
    EXPECT_EQ(proto.badgeTexts()[0].text, "Checkout with saved card 1");
    for (const OverlayText& text : proto.badgeTexts()) {
        SCOPED_TRACE(text.text);
        const auto on = std::find_if(hits.begin(), hits.end(),
                                     [&](const auto& hit) { return holds(hit.rect, text.frame.origin); });
        ASSERT_NE(on, hits.end());
        EXPECT_LE(text.frame.maxX(), on->play.minX() + 4);
        EXPECT_EQ(std::count_if(proto.badgeTexts().begin(), proto.badgeTexts().end(),
                                [&](const OverlayText& t) { return holds(on->rect, t.frame.origin); }),
                  1);
    }

    // A shortened badge still plays its own flow.
    const auto third =
        std::find_if(hits.begin(), hits.end(), [&](const auto& hit) { return hit.frame == frames[2]; });
    ASSERT_NE(third, hits.end());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(third->play.midX()), static_cast<int>(third->play.midY())));
    EXPECT_EQ(posted.presented, std::vector{frames[2]});
}

/// A shown canvas in prototype mode over two horizontal connections, s1 → d1 on y 50.5 and s2 → d2
/// on y 59, from x 200 to x 300, with s1 selected; presses go through the widget's own handlers.
struct CanvasConnections : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<canvastest::RecordingRenderer> renderer =
        std::make_shared<canvastest::RecordingRenderer>();
    canvastest::ManualExecutor executor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<Interaction> interaction;
    std::unique_ptr<CanvasView> view;
    Posted posted;
    NodeID s1, d1, s2, d2;

    CanvasConnections() {
        Document doc;
        const NodeID page = doc.pages().front();
        const auto add = [&](const Rect& r) {
            return doc.create(NodeKind::frame, "F", page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
                n.size = r.size;
            });
        };
        s1 = add({{100, 0.5}, {100, 100}});
        d1 = add({{300, 0.5}, {100, 100}});
        s2 = add({{100, 9}, {100, 100}});
        d2 = add({{300, 9}, {100, 100}});
        editor = std::make_unique<Editor>(std::move(doc), clock);
        EXPECT_TRUE(prototype::addPrototypeConnection(*editor, s1, d1));
        EXPECT_TRUE(prototype::addPrototypeConnection(*editor, s2, d2));
        interaction = std::make_unique<Interaction>(*editor);
        view = std::make_unique<CanvasView>(*editor, renderer, executor);
        view->resize(600, 300);
        view->setBackingScale(1);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        editor->setPrototypeMode(true);
        editor->select(s1);
        view->layoutNow();
    }
    ~CanvasConnections() override {
        view.reset();
        interaction.reset();
    }
    [[nodiscard]] std::size_t steps() const { return editor->undoStack().size(); }
    /// A press, drags and a release through the widget, with a layout pass after each drag.
    void click(QPoint down, std::vector<QPoint> drags, QPoint up) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, down);
        for (const QPoint p : drags) {
            QTest::mouseMove(view.get(), p);
            view->layoutNow();
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, up);
        view->layoutNow();
    }
};

TEST_F(CanvasConnections, AClickOnTheCanvasPicksTheNearestCurveFavouringTheSelected) {
    const std::size_t before = steps();
    // 4.5 from the selected curve (score 3.5) beats 4 from the unselected one.
    click({250, 55}, {}, {250, 55});
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].node, s1);
    EXPECT_EQ(posted.opened[0].index, 0);
    EXPECT_EQ(editor->selection(), std::vector{s1}) << "the canvas itself never saw the press";
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(view->prototypeOverlay().drag());

    // 5.5 from either curve the press is the canvas's: an empty click clears the selection.
    click({250, 45}, {}, {250, 45});
    EXPECT_EQ(posted.opened.size(), 1U);
    EXPECT_TRUE(editor->selection().empty());
}

TEST_F(CanvasConnections, AnArrowheadDraggedOnTheCanvasHasADeadZone) {
    const std::size_t before = steps();
    // Within 3 points of the press it stays a click: the interaction editor opens.
    click({300, 50}, {{302, 51}}, {302, 51});
    EXPECT_EQ(steps(), before);
    ASSERT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(posted.opened[0].node, s1);

    // Out of it and released over the other destination: retargeted, one step, no request.
    click({300, 50}, {{320, 50}, {350, 105}}, {350, 105});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(editor->undoName(), "Change destination");
    EXPECT_EQ((*editor->document().find(s1)->reactions)[0].actions[0].destination, d2);
    EXPECT_EQ(posted.opened.size(), 1U);
    EXPECT_EQ(editor->selection(), std::vector{s1}) << "no marquee, no move";
}

TEST_F(CanvasConnections, TheBadgesPlayButtonPresentsTheFlowThroughTheCanvas) {
    // The first connection started a flow at s1: its badge sits left of s1.
    editor->clearSelection();
    view->layoutNow();
    const auto& badges = view->prototypeOverlay().badgeHits();
    const auto badge =
        std::find_if(badges.begin(), badges.end(), [&](const auto& b) { return b.frame == s1; });
    ASSERT_NE(badge, badges.end());
    const QPoint onPlay(static_cast<int>(badge->play.midX()), static_cast<int>(badge->play.midY()));
    const QPoint onName(static_cast<int>(badge->rect.minX()) + 4, onPlay.y());

    // With a modifier the press is the canvas's own.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, onPlay);
    EXPECT_TRUE(posted.presented.empty());

    click(onPlay, {}, onPlay);
    EXPECT_EQ(posted.presented, std::vector{s1});
    EXPECT_TRUE(editor->selection().empty());
    click(onName, {}, onName);
    EXPECT_EQ(editor->selection(), std::vector{s1}) << "elsewhere on the badge selects its frame";
    EXPECT_EQ(posted.presented.size(), 1U);
}

} // namespace pelto::prototypeoverlaytest
