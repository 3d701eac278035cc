// The spatial index behind the hover hit test: on a generated page of many layers (rotated, clipping,
// hidden, locked, stroked, huge and thin ones, a large nested frame) the hit paths found through it
// equal the plain walk's at every probe, before and after edits, and an edit re-measures only what
// it touched.

#include "interaction/HitIndex.h"
#include "interaction/HitTesting.h"

#include "InteractionFixture.h"

#include "render/geometry/LayerBounds.h"

#include <cmath>
#include <random>

namespace hitindextest {
using namespace pelto;
using namespace pelto::test;

struct Generated : Canvas {
    std::vector<NodeID> top;
    NodeID holder; // a frame holding `list`, itself inside a rotated frame
    NodeID rotatedParent;
    std::vector<NodeID> list;

    Generated() {
        std::mt19937 rng(34);
        std::uniform_real_distribution<double> pos(0, 1500);
        std::uniform_real_distribution<double> len(4, 120);
        std::uniform_int_distribution<int> pick(0, 9);
        for (int i = 0; i < 160; ++i) {
            const Rect frame{{pos(rng), pos(rng)}, {len(rng), len(rng)}};
            const int k = pick(rng);
            const NodeKind kind = k < 3   ? NodeKind::rectangle
                                  : k < 5 ? NodeKind::ellipse
                                  : k < 6 ? NodeKind::text
                                  : k < 7 ? NodeKind::line
                                          : NodeKind::frame;
            const NodeID id =
                add(kind, kind == NodeKind::line ? Rect{frame.origin, {frame.width(), 0}} : frame);
            top.push_back(id);
            doc.mutate(id, [&](Node& n) {
                if (i % 7 == 0)
                    n.setRotation(0.1 * (i % 31));
                if (i % 11 == 0)
                    n.visible = false;
                if (i % 13 == 0)
                    n.locked = true;
                if (i % 5 == 0) {
                    n.strokes = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
                    n.stroke.weight = 6;
                }
                if (kind == NodeKind::frame && i % 2 == 0)
                    n.clipsContent = true;
            });
            if (kind == NodeKind::frame)
                // A child sticking out of its frame: hit outside it only when the frame does not clip.
                add(NodeKind::rectangle, id, {{frame.width() / 2, frame.height() / 2}, {80, 80}});
        }
        // A layer spanning the whole page, under everything, and one far away.
        top.insert(top.begin(), add(NodeKind::frame, {{-100, -100}, {1800, 1800}}));
        doc.move(top.front(), page, 0, Document::Placement::keepAbsolute);
        top.push_back(add(NodeKind::rectangle, {{1e7, -1e7}, {10, 10}}));

        rotatedParent = add(NodeKind::frame, {{1700, 100}, {900, 900}});
        doc.mutate(rotatedParent, [](Node& n) { n.setRotation(0.3); });
        holder = add(NodeKind::frame, rotatedParent, {{20, 20}, {800, 800}});
        for (int i = 0; i < 120; ++i)
            list.push_back(add(i % 2 ? NodeKind::rectangle : NodeKind::ellipse, holder,
                               {{double(i % 12) * 60, double(i / 12) * 60}, {50, 50}}));
        doc.mutate(list[3], [](Node& n) { n.locked = true; });
        doc.mutate(list[4], [](Node& n) { n.visible = false; });
        open();
    }

    // Probe points: a lattice over the page, random points, and points on and just beyond the
    // tolerance around layers' render bounds, where rounding decides.
    [[nodiscard]] std::vector<Point> probes(double tol, double step) const {
        std::vector<Point> out;
        for (double x = -150; x <= 2800; x += step)
            for (double y = -150; y <= 1800; y += step * 1.1)
                out.push_back({x, y});
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(-200, 2800);
        for (int i = 0; i < 300; ++i)
            out.push_back({pos(rng), pos(rng)});
        const Document& d = editor->document();
        for (const auto* ids : {&top, &list})
            for (const NodeID id : *ids)
                out.push_back(d.absoluteBounds(id).center());
        std::vector<NodeID> edged(top.begin(), top.begin() + 50);
        edged.insert(edged.end(), list.begin(), list.begin() + 20);
        for (const NodeID id : edged) {
            const Rect b = Geometry::renderBounds(id, d);
            if (b.isNull())
                continue;
            for (const double x : {b.minX() - tol, b.maxX() + tol})
                for (const double to : {x, -1e300, 1e300})
                    out.push_back({std::nextafter(x, to), b.midY()});
            for (const double y : {b.minY() - tol, b.maxY() + tol})
                for (const double to : {y, -1e300, 1e300})
                    out.push_back({b.midX(), std::nextafter(y, to)});
        }
        return out;
    }

    // Counts the probes whose paths differ; reports the first.
    int differences(hits::HitIndex& index, double step, const std::set<NodeID>& ignoring = {}) const {
        const double tol = 3 / editor->viewport().zoom;
        int differ = 0;
        for (const Point p : probes(tol, step)) {
            const std::vector<NodeID> plain = hits::hitPath(*editor, p, std::nullopt, ignoring);
            const std::vector<NodeID> indexed = hits::hitPath(*editor, p, std::nullopt, ignoring, &index);
            if (plain != indexed && differ++ == 0)
                ADD_FAILURE() << "paths differ at (" << p.x << ", " << p.y << ")";
        }
        return differ;
    }
};

TEST(HitIndexTest, PathsEqualThePlainWalk) {
    Generated g;
    hits::HitIndex index;
    for (const double zoom : {1.0, 0.25, 4.0}) {
        g.editor->setViewport({zoom, {0, 0}});
        EXPECT_EQ(g.differences(index, 53), 0) << "zoom " << zoom;
    }
    EXPECT_EQ(g.differences(index, 53, {g.top[40], g.holder}), 0) << "ignoring";
    EXPECT_EQ(index.entryCount(), 2u); // the page and the large nested frame
}

TEST(HitIndexTest, EditsKeepThePathsEqualAndReMeasureOnlyWhatChanged) {
    struct Case {
        std::string name;
        std::function<void(Generated&)> edit;
        std::optional<std::int64_t> measured; // children measured again, when it is known
    };
    const std::vector<Case> cases{
        {"move one layer",
         [](Generated& g) {
             // The topmost generated layer, moved clear of every other.
             g.editor->update("Move", std::vector<NodeID>{g.top[160]}, [](Node& n) { n.setY(n.y() + 1700); });
         },
         1},
        {"move a hundred layers: the grid is built again",
         [](Generated& g) {
             const std::vector<NodeID> some(g.top.begin() + 1, g.top.begin() + 101);
             g.editor->update("Move", some, [](Node& n) { n.setY(n.y() + 70); });
         },
         100},
        {"hide one and lock another",
         [](Generated& g) {
             g.editor->update("Hide", std::vector<NodeID>{g.top[20]}, [](Node& n) { n.visible = false; });
             g.editor->update("Lock", std::vector<NodeID>{g.top[21]}, [](Node& n) { n.locked = true; });
         },
         2},
        {"move a child of the nested frame",
         [](Generated& g) {
             g.editor->update("Move", std::vector<NodeID>{g.list.back()},
                              [](Node& n) { n.setX(n.x() - 600); });
         },
         2}, // the child, and its top-level ancestor on the page
        {"turn the frame around the nested one: every nested child moves",
         [](Generated& g) {
             g.editor->update("Rotate", std::vector<NodeID>{g.rotatedParent},
                              [](Node& n) { n.setRotation(0.5); });
         },
         121},
        {"delete, add and bring to front",
         [](Generated& g) {
             g.editor->perform("Edit", [&](Document& d) {
                 d.remove(g.top[50]);
                 d.create(NodeKind::rectangle, std::nullopt, g.page, std::nullopt, [](Node& n) {
                     n.setX(500);
                     n.setY(500);
                     n.size = {300, 300};
                 });
                 d.move(g.top[60], g.page, std::nullopt, Document::Placement::keepAbsolute);
             });
         },
         std::nullopt},
        {"duplicate one layer in the middle of the list",
         [](Generated& g) {
             g.editor->perform("Duplicate", [&](Document& d) {
                 (void)d.cloneSubtree(g.top[80], nullptr, g.page, *d.index(g.top[80]) + 1);
             });
         },
         1},
        {"delete one layer",
         [](Generated& g) { g.editor->perform("Delete", [&](Document& d) { d.remove(g.top[90]); }); }, 0},
        {"delete one layer, undo and redo",
         [](Generated& g) {
             g.editor->perform("Delete", [&](Document& d) { d.remove(g.top[95]); });
             g.editor->undo();
             g.editor->redo();
         },
         0},
        {"move and undo",
         [](Generated& g) {
             g.editor->update("Move", std::vector<NodeID>{g.top[70]}, [](Node& n) { n.setX(n.x() - 90); });
             g.editor->undo();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Generated g;
        hits::HitIndex index;
        // Builds the entries of the page and of the nested frame, as a hover over the frame would.
        (void)hits::hitPath(*g.editor, g.editor->document().absoluteBounds(g.list[0]).center(), std::nullopt,
                            {}, &index);
        ASSERT_EQ(index.entryCount(), 2u);
        const std::int64_t before = index.measuredChildren();
        c.edit(g);
        EXPECT_EQ(g.differences(index, 120), 0) << c.name;
        if (c.measured) {
            EXPECT_EQ(index.measuredChildren() - before, *c.measured) << c.name;
        }
    }
}

// One layer added or removed at a time, the index asked after each: every change is spliced in, past
// the number of changes the grid takes before it is built again, and only the children whose subtree
// changed (the copies, and siblings the document wrote to make room in the order) are measured.
TEST(HitIndexTest, OneLayerAtATimeIsSplicedInAndOut) {
    Generated g;
    hits::HitIndex index;
    const Point probe = g.editor->document().absoluteBounds(g.top[10]).center();
    (void)hits::hitPath(*g.editor, probe, std::nullopt, {}, &index);
    const std::int64_t before = index.measuredChildren();
    std::int64_t changed = 0;
    for (int step = 0; step < 90; ++step) {
        const NodeID near = g.top[static_cast<std::size_t>(1 + (step * 37) % 150)];
        std::map<NodeID, std::uint64_t> stamps;
        for (const NodeID id : g.editor->document().children(g.page))
            stamps[id] = g.editor->document().subtreeStamp(id);
        g.editor->perform("Edit", [&](Document& d) {
            if (!d.contains(near))
                return;
            if (step % 3 == 2) {
                d.remove(near);
            } else if (const auto clone = d.cloneSubtree(near, nullptr, g.page, *d.index(near) + 1)) {
                d.mutate(clone->root, [&](Node& n) { n.setX(n.x() + 7 * (step % 5)); });
            }
        });
        for (const NodeID id : g.editor->document().children(g.page))
            if (const auto was = stamps.find(id);
                was == stamps.end() || was->second != g.editor->document().subtreeStamp(id))
                ++changed;
        // Asked after every change (two changes apart are spliced as one, which measures what lies
        // between them), where the last one was, as a hover there would.
        const Point at =
            g.editor->document().contains(near) ? g.editor->document().absoluteBounds(near).center() : probe;
        (void)hits::hitPath(*g.editor, at, std::nullopt, {}, &index);
    }
    EXPECT_EQ(index.measuredChildren() - before, changed);
    EXPECT_EQ(g.differences(index, 60), 0);
}

// A page's layers measured on a thread of their own when it is opened: the first query takes them,
// brought up to date by the edits made meanwhile, and measures only what those changed.
TEST(HitIndexTest, APreparedEntryIsTakenUpToDate) {
    Generated g;
    hits::HitIndex index;
    const std::size_t onPage = g.editor->document().children(g.page).size();
    index.prepare(g.editor->document(), g.page);
    index.prepare(g.editor->document(), g.page); // already under way: not started twice
    g.editor->update("Move", std::vector<NodeID>{g.top[30]}, [](Node& n) { n.setY(n.y() + 900); });
    g.editor->perform("Delete", [&](Document& d) { d.remove(g.top[31]); });
    (void)hits::hitPath(*g.editor, {5, 5}, std::nullopt, {}, &index);
    EXPECT_EQ(index.measuredChildren(), static_cast<std::int64_t>(onPage) + 1)
        << "every child once, and the moved one again";
    EXPECT_EQ(g.differences(index, 60), 0);
}

} // namespace hitindextest
