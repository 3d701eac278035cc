// A press on a frame's name label, and what the resting pointer marks: the smart-selection handle or
// auto-layout dot under it, with their cursors, and the text being edited.

#include "InteractionFixture.h"

#include <cmath>
#include <numbers>

namespace labelandhovertest {
using namespace pelto;
using namespace pelto::test;

constexpr int shift = Modifiers::shift;

// A frame with a text layer in it, and two rectangles beside it.
struct Page : Canvas {
    NodeID frame = add(NodeKind::frame, {{0, 0}, {200, 200}}, "Frame 1");
    NodeID text = add(NodeKind::text, frame, {{20, 150}, {100, 20}});
    NodeID wide = add(NodeKind::rectangle, {{400, 0}, {300, 50}}, "Wide");
    NodeID small = add(NodeKind::rectangle, {{400, 100}, {50, 50}}, "Small");
    Page() {
        doc.mutate(text, [](Node& n) {
            TextData t = n.text ? **n.text : TextData();
            t.characters = u"Label";
            t.autoResize = TextAutoResize::none;
            n.text = Cow<TextData>(t);
        });
        open();
        editor->setSnapToObjects(false);
    }
    // The frame's name label sits just above it.
    void label(int modifiers = 0) {
        interaction->mouseDownOnLabel(frame, {10, -10}, Modifiers{modifiers}, 1);
    }
};

TEST(LabelAndHoverTest, APressOnAFrameLabelSelectsAndGrabsTheFrame) {
    struct Case {
        std::string name;
        std::vector<std::string> before;
        std::function<void(Page&)> script;
        std::vector<std::string> after;
        double frameX = 0;
        std::string undo;
    };
    const auto ids = [](const Page& p, const std::vector<std::string>& names) {
        const std::map<std::string, NodeID> by{{"frame", p.frame}, {"wide", p.wide}, {"small", p.small}};
        std::vector<NodeID> out;
        for (const std::string& n : names)
            out.push_back(by.at(n));
        return out;
    };
    const std::vector<Case> cases{
        {"selects alone",
         {"wide"},
         [](Page& p) {
             p.label();
             p.run({release({10, -10})});
         },
         {"frame"},
         0,
         ""},
        {"shift adds",
         {"wide"},
         [](Page& p) {
             p.label(shift);
             p.run({release({10, -10}, shift)});
         },
         {"wide", "frame"},
         0,
         ""},
        {"selected in a multi-selection: the release selects it alone",
         {"frame", "small"},
         [](Page& p) {
             p.label();
             p.run({release({10, -10})});
         },
         {"frame"},
         0,
         ""},
        {"selected, with shift: the release toggles it out",
         {"frame", "small"},
         [](Page& p) {
             p.label(shift);
             p.run({release({10, -10}, shift)});
         },
         {"small"},
         0,
         ""},
        {"a drag moves it",
         {},
         [](Page& p) {
             p.label();
             p.run({dragTo({30, -10}), dragTo({60, -10}), release({60, -10})});
         },
         {"frame"},
         50,
         "Move"},
        {"whatever the tool",
         {},
         [](Page& p) {
             p.editor->setTool(Tool::rectangle);
             p.label();
             p.run({dragTo({60, -10}), release({60, -10})});
             EXPECT_EQ(p.editor->tool(), Tool::rectangle);
             EXPECT_EQ(p.editor->document().children(p.page).size(), 3u); // nothing created
         },
         {"frame"},
         50,
         "Move"},
        {"with Space held it moves rather than pans",
         {},
         [](Page& p) {
             p.interaction->setSpaceDown(true);
             p.label();
             p.run({dragTo({60, -10}), release({60, -10})});
             EXPECT_EQ(p.editor->viewport().origin, (Point{0, 0}));
         },
         {"frame"},
         50,
         "Move"},
        {"a drag under the threshold moves nothing",
         {},
         [](Page& p) {
             p.label();
             p.run({dragTo({12.9, -10}), release({12.9, -10})});
         },
         {"frame"},
         0,
         ""},
        {"a frame a peer removed is not grabbed",
         {"wide"},
         [](Page& p) {
             p.editor->perform("Delete", [&](Document& d) { d.remove(p.frame); });
             p.label();
             p.run({dragTo({60, -10}), release({60, -10})});
             EXPECT_FALSE(p.editor->document().contains(p.frame));
         },
         {"wide"},
         0,
         "Delete"},
    };
    for (const Case& c : cases) {
        Page p;
        p.editor->select(ids(p, c.before));
        c.script(p);
        EXPECT_EQ(p.editor->selection(), ids(p, c.after)) << c.name;
        if (p.editor->document().contains(p.frame)) {
            EXPECT_EQ(p.node(p.frame).x(), c.frameX) << c.name;
        }
        EXPECT_EQ(p.undoName(), c.undo) << c.name;
        EXPECT_FALSE(p.interaction->isDragging()) << c.name;
    }
}

TEST(LabelAndHoverTest, ALabelPressEndsTextEditing) {
    Page p;
    p.interaction->beginTextEditing(p.text, std::nullopt, true, false);
    ASSERT_TRUE(p.interaction->textEdit());
    p.label();
    EXPECT_FALSE(p.interaction->textEdit());
    p.run({release({10, -10})});
    EXPECT_EQ(p.editor->selection(), std::vector<NodeID>{p.frame});
}

// 20 × 20 squares 10 apart, all selected: a row, or a column when `column`.
struct Spaced : Canvas {
    std::vector<NodeID> ids;
    explicit Spaced(bool column) {
        for (int i = 0; i < 4; ++i) {
            const double at = 30.0 * i;
            ids.push_back(
                add(NodeKind::rectangle, column ? Rect{{40, at}, {20, 20}} : Rect{{at, 40}, {20, 20}}));
        }
        open();
        editor->select(ids);
    }
};

TEST(LabelAndHoverTest, SmartHandlesUnderThePointerAreMarked) {
    using Hover = Interaction::SmartHover;
    struct Case {
        std::string name;
        bool column;
        Point at;
        std::optional<Hover> mark;
        Cursor cursor;
    };
    const double vertical = std::numbers::pi / 2;
    const std::vector<Case> cases{
        {"a gap of a row", false, {25, 50}, Hover{0, true}, {CursorKind::resize, 0}},
        {"the last gap of a row", false, {85, 50}, Hover{2, true}, {CursorKind::resize, 0}},
        {"a gap of a column", true, {50, 55}, Hover{1, true}, {CursorKind::resize, vertical}},
        {"a dot", false, {70, 50}, Hover{2, false}, {}},
        {"nothing", false, {300, 300}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Spaced s(c.column);
        s.run({hover(c.at)});
        EXPECT_EQ(s.interaction->smartHover(), c.mark) << c.name;
        EXPECT_EQ(s.interaction->cursor(), c.cursor) << c.name;
        if (c.mark) {
            EXPECT_EQ(s.editor->hovered(), std::nullopt) << c.name;
        }
    }

    // The canvas redraws only when the mark changes, and the mark goes when the pointer leaves it.
    Spaced s(false);
    int redraws = 0;
    QObject::connect(s.editor.get(), &Editor::overlayChanged, [&] { ++redraws; });
    s.run({hover({25, 50})});
    const int once = redraws;
    EXPECT_GT(once, 0);
    s.run({hover({25, 51})});
    EXPECT_EQ(redraws, once);
    s.run({hover({0, 40})}); // the box's corner handle
    EXPECT_EQ(s.interaction->smartHover(), std::nullopt);
    EXPECT_EQ(s.interaction->cursor().kind, CursorKind::resize);
}

TEST(LabelAndHoverTest, AutoLayoutDotsUnderThePointerAreMarkedWithoutModifiers) {
    Canvas c;
    const NodeID frame = c.add(NodeKind::frame, {{0, 0}, {300, 100}});
    c.doc.mutate(frame, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID a = c.add(NodeKind::rectangle, frame, {{0, 0}, {40, 40}});
    const NodeID b = c.add(NodeKind::rectangle, frame, {{60, 0}, {40, 40}});
    c.open();
    c.editor->select(std::vector<NodeID>{a, b});
    c.run({hover({80, 20})});
    EXPECT_EQ(c.interaction->autoLayoutDotHover(), b);
    EXPECT_EQ(c.editor->hovered(), b);
    EXPECT_EQ(c.interaction->cursor(), Cursor{});
    c.interaction->mouseMoved({80, 20}, Modifiers{shift});
    EXPECT_EQ(c.interaction->autoLayoutDotHover(), std::nullopt);
    c.run({hover({80, 20}), hover({200, 80})});
    EXPECT_EQ(c.interaction->autoLayoutDotHover(), std::nullopt);
    EXPECT_EQ(c.editor->hovered(), frame);
}

TEST(LabelAndHoverTest, TheTextBeingEditedShowsTheTextCursor) {
    Page p;
    p.interaction->beginTextEditing(p.text, std::nullopt, true, false);
    p.editor->setHovered(p.wide);
    p.run({hover({50, 160})});
    EXPECT_EQ(p.interaction->cursor().kind, CursorKind::iBeam);
    EXPECT_EQ(p.editor->hovered(), std::nullopt);
    p.run({hover({420, 120})});
    EXPECT_EQ(p.interaction->cursor().kind, CursorKind::arrow);
}

TEST(LabelAndHoverTest, ARotatedLayerTurnsItsHandlesAndCursors) {
    const double turn = 0.5;
    Canvas c;
    const NodeID id = c.add(NodeKind::rectangle, {{200, 200}, {100, 50}});
    c.doc.mutate(id, [&](Node& n) { n.setRotation(turn); });
    c.open();
    c.editor->select(id);
    const AffineTransform m = c.node(id).transform; // box to view at zoom 1 from the page origin
    const Point outward = Point{std::cos(turn + std::numbers::pi / 4), std::sin(turn + std::numbers::pi / 4)};
    using K = Handle::Kind;
    struct Case {
        std::string name;
        Point at;
        std::optional<Handle> handle;
        std::optional<double> angle;
    };
    const std::vector<Case> cases{
        {"bottom-right corner", m.apply(Point{100, 50}), Handle{K::resize, 1, 1, 0},
         turn + std::numbers::pi / 4},
        {"right edge", m.apply(Point{101, 25}), Handle{K::resize, 1, 0, 0}, turn},
        {"top edge", m.apply(Point{50, -2}), Handle{K::resize, 0, -1, 0}, turn - std::numbers::pi / 2},
        {"beyond the corner", m.apply(Point{100, 50}) + outward * 10, Handle{K::rotate, 1, 1, 0},
         turn + std::numbers::pi / 4},
        {"inside", m.apply(Point{50, 25}), std::nullopt, std::nullopt},
        {"where the unrotated corner would be", Point{300, 250}, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        const std::optional<Handle> h = c.interaction->handle(k.at);
        EXPECT_EQ(h, k.handle) << k.name;
        if (h && k.angle) {
            EXPECT_NEAR(c.interaction->cursor(*h).angle, *k.angle, 1e-9) << k.name;
        }
        c.run({hover(k.at)});
        if (k.handle) {
            EXPECT_EQ(c.interaction->cursor(), c.interaction->cursor(*k.handle)) << k.name;
        }
    }
}

} // namespace labelandhovertest
