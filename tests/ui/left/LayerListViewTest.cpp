// The layer list as a person uses it: real widgets offscreen, real event routing, a real editor on a
// fake clock. Clicks with modifiers, the chevron, the toggles, drags into frames, keys, renaming, and
// grabs at device-pixel ratios 1 and 2.

#include "LeftFixture.h"
#include "ui/TextRecorder.h"

#include "commands/DeleteDuplicate.h"
#include "commands/PageCommands.h"
#include "commands/Renaming.h"
#include "core/document/sync/SyncChange.h"
#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace pelto::test {
namespace {

/// Rows (front-most first): 0 B, 1 A, 2 Frame (collapsed, holding Inner > Deep); a second page with
/// "Far".
struct ListFixture : LeftFixture {
    NodeID frame, inner, deep, a, b, other, far;
    std::unique_ptr<LayerTreeModel> model;
    std::unique_ptr<LayersList> list;

    ListFixture() {
        frame = add(NodeKind::frame, page, "Frame");
        inner = add(NodeKind::frame, frame, "Inner");
        deep = add(NodeKind::rectangle, inner, "Deep");
        a = add(NodeKind::rectangle, page, "A");
        b = add(NodeKind::rectangle, page, "B");
        other = doc.addPage("Other");
        far = add(NodeKind::rectangle, other, "Far");
        start();
        model = std::make_unique<LayerTreeModel>(editor());
        list = std::make_unique<LayersList>(*model);
        list->resize(240, 400);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        turn();
    }
    LayerListView& view() const { return list->list(); }
    static QPoint at(int row, int x = 120) { return QPoint(x, row * 32 + 16); }
    void click(int row, Qt::KeyboardModifiers mods = {}, int x = 120) {
        QTest::mouseClick(&view(), Qt::LeftButton, mods, at(row, x));
        turn();
    }
    std::vector<NodeID> selection() const { return ed->selection(); }
};

TEST(LayerListViewTest, NamesDrawOnOneLineWithTheirControlsVisible) {
    ListFixture f;
    f.ed->perform("Rename", [&](Document& d) {
        d.mutate(f.a, [](Node& n) { n.name = "rtl\u202Etxt.exe"; });
        d.mutate(f.b, [](Node& n) { n.name = "two\nlines"; });
    });
    turn();
    TextRecorder recorder(f.view().size());
    f.view().render(&recorder);
    const QString drawn = recorder.joined();
    EXPECT_TRUE(drawn.contains(QStringLiteral("rtl<U+202E>txt.exe"))) << drawn.toStdString();
    // The tree already turns a line break into a space; either way the name keeps to one line.
    EXPECT_TRUE(drawn.contains(QStringLiteral("two lines")) ||
                drawn.contains(QStringLiteral("two\u240Alines")))
        << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(QChar(0x202E)));
    EXPECT_FALSE(drawn.contains(QChar(u'\n')));
}

TEST(LayerListViewTest, ClicksWithModifiers) {
    ListFixture f;
    f.click(1);
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.a});
    f.click(0, Qt::ControlModifier);
    EXPECT_EQ(f.selection(), (std::vector<NodeID>{f.a, f.b}));
    f.click(0, Qt::ControlModifier);
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.a});
    // The anchor is the last Ctrl-clicked row (B); the range runs from it to Frame.
    f.click(2, Qt::ShiftModifier);
    EXPECT_EQ(f.selection(), (std::vector<NodeID>{f.b, f.a, f.frame}));
    EXPECT_TRUE(f.model->expanded().empty()) << "a selection in the list opens nothing";
    // A press on an empty area clears.
    QTest::mouseClick(&f.view(), Qt::LeftButton, {}, QPoint(120, 300));
    turn();
    EXPECT_TRUE(f.selection().empty());
}

TEST(LayerListViewTest, PressInAMultipleSelectionSelectsAloneOnRelease) {
    ListFixture f;
    f.editor().select(std::vector<NodeID>{f.a, f.b});
    turn();
    QTest::mousePress(&f.view(), Qt::LeftButton, {}, f.at(1));
    EXPECT_EQ(f.selection().size(), 2u) << "kept while the mouse is down";
    QTest::mouseRelease(&f.view(), Qt::LeftButton, {}, f.at(1));
    turn();
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.a});
}

TEST(LayerListViewTest, ChevronOpensAndAltOpensTheSubtree) {
    ListFixture f;
    f.click(2, {}, 24);
    EXPECT_EQ(f.model->rows().size(), 4u);
    EXPECT_FALSE(f.model->expanded().contains(f.inner));
    f.click(2, {}, 24);
    EXPECT_EQ(f.model->rows().size(), 3u);
    f.click(2, Qt::AltModifier, 24);
    EXPECT_EQ(f.model->rows().size(), 5u);
    EXPECT_TRUE(f.model->expanded().contains(f.inner));
    EXPECT_TRUE(f.selection().empty()) << "the chevron does not select";
}

TEST(LayerListViewTest, EyeAndLockActOnTheSelectionAsOneStep) {
    ListFixture f;
    const int eye = 240 - 16;
    const int lock = 240 - 40;
    struct Case {
        const char* what;
        std::vector<NodeID> selected;
        int row;
        int x;
        const char* step;
        std::function<bool(const ListFixture&)> holds;
    };
    const Case cases[] = {
        {"eye of a selected row",
         {f.a, f.b},
         1,
         eye,
         "Hide",
         [](const ListFixture& g) { return !g.n(g.a).visible && !g.n(g.b).visible && g.n(g.frame).visible; }},
        {"eye of an unselected row",
         {f.a},
         0,
         eye,
         "Hide",
         [](const ListFixture& g) { return g.n(g.a).visible && !g.n(g.b).visible; }},
        {"lock of a selected row",
         {f.a, f.frame},
         2,
         lock,
         "Lock",
         [](const ListFixture& g) { return g.n(g.a).locked && g.n(g.frame).locked && !g.n(g.b).locked; }},
    };
    for (const Case& c : cases) {
        ListFixture g;
        std::vector<NodeID> ids;
        for (const NodeID id : c.selected) {
            ids.push_back(id == f.a ? g.a : id == f.b ? g.b : g.frame);
        }
        g.editor().select(ids);
        turn();
        const std::size_t before = g.steps();
        g.click(c.row, {}, c.x);
        EXPECT_EQ(g.steps(), before + 1) << c.what;
        EXPECT_EQ(g.lastStep(), c.step) << c.what;
        EXPECT_TRUE(c.holds(g)) << c.what;
        EXPECT_EQ(g.selection(), ids) << c.what;
    }
    // The step is named after the clicked row: a hidden row shows.
    ListFixture g;
    g.editor().update("Hide", std::vector<NodeID>{g.a}, [](Node& n) { n.visible = false; });
    turn();
    g.editor().select(std::vector<NodeID>{g.a, g.b});
    turn();
    g.click(1, {}, eye);
    EXPECT_EQ(g.lastStep(), "Show");
    EXPECT_TRUE(g.n(g.a).visible && g.n(g.b).visible);
}

TEST(LayerListViewTest, DragPastFourPointsIntoACollapsedFrame) {
    ListFixture f;
    f.editor().select(std::vector<NodeID>{f.a, f.b});
    turn();
    const std::size_t before = f.steps();
    QTest::mousePress(&f.view(), Qt::LeftButton, {}, f.at(0));
    QTest::mouseMove(&f.view(), f.at(0) + QPoint(0, 3));
    EXPECT_FALSE(f.view().dragging()) << "3 points is still a click";
    QTest::mouseMove(&f.view(), f.at(2));
    ASSERT_TRUE(f.view().dragging());
    ASSERT_TRUE(f.view().currentDrop());
    EXPECT_EQ(*f.view().currentDrop(), (LayerDrop{f.frame, std::nullopt, 2, 1, true}));
    QTest::mouseRelease(&f.view(), Qt::LeftButton, {}, f.at(2));
    turn();
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(f.lastStep(), "Move layers");
    EXPECT_EQ(f.editor().document().children(f.frame), (std::vector<NodeID>{f.inner, f.a, f.b}))
        << "document order kept, in front of the frame's children";
    EXPECT_TRUE(f.model->expanded().contains(f.frame)) << "the frame opens";
    EXPECT_EQ(f.model->rows().size(), 4u);
    EXPECT_FALSE(f.view().currentDrop());
}

TEST(LayerListViewTest, DragInsideAnInstanceNeverStarts) {
    LeftFixture f;
    const NodeID inst = f.add(NodeKind::instance, f.page, "I");
    f.add(NodeKind::rectangle, inst, "Inside");
    f.start();
    LayerTreeModel model(f.editor());
    model.setExpanded(inst, true, false);
    LayersList list(model);
    list.resize(240, 300);
    list.show();
    turn();
    QTest::mousePress(&list.list(), Qt::LeftButton, {}, ListFixture::at(1));
    QTest::mouseMove(&list.list(), ListFixture::at(1) + QPoint(0, 40));
    EXPECT_FALSE(list.list().dragging());
    QTest::mouseRelease(&list.list(), Qt::LeftButton, {}, ListFixture::at(1) + QPoint(0, 40));
}

TEST(LayerListViewTest, ADragPastTheViewportScrollsOnTheClock) {
    LeftFixture f;
    std::vector<NodeID> ids;
    for (int i = 0; i < 60; ++i) {
        ids.push_back(f.add(NodeKind::rectangle, f.page, "R" + std::to_string(i)));
    }
    f.start();
    LayerTreeModel model(f.editor());
    LayersList list(model);
    list.resize(240, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    turn();
    LayerListView& view = list.list();
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(120, 16));
    QTest::mouseMove(&view, QPoint(120, 100));
    ASSERT_TRUE(view.dragging());
    QTest::mouseMove(&view, QPoint(120, 240)); // 40 below the visible rows
    EXPECT_EQ(bar->value(), 0) << "nothing before the clock ticks";
    f.clock->advance(LayerListView::autoscrollInterval);
    const int first = bar->value();
    EXPECT_GT(first, 0);
    f.clock->advance(LayerListView::autoscrollInterval * 5);
    EXPECT_GT(bar->value(), first);
    ASSERT_TRUE(view.currentDrop());
    EXPECT_GT(view.currentDrop()->line, 7) << "the drop follows the rows scrolled in";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(120, 240 + bar->value()));
    const int stopped = bar->value();
    f.clock->advance(1);
    EXPECT_EQ(bar->value(), stopped) << "the scrolling ends with the drag";
}

TEST(LayerListViewTest, ArrowKeys) {
    ListFixture f;
    f.view().setFocus();
    QTest::keyClick(&f.view(), Qt::Key_Up);
    turn();
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.frame}) << "up from nothing: the last row";
    f.editor().clearSelection();
    turn();
    QTest::keyClick(&f.view(), Qt::Key_Down);
    turn();
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.b}) << "down from nothing: the first row";
    QTest::keyClick(&f.view(), Qt::Key_Down);
    QTest::keyClick(&f.view(), Qt::Key_Down);
    QTest::keyClick(&f.view(), Qt::Key_Down);
    turn();
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.frame}) << "clamped at the last row";
    QTest::keyClick(&f.view(), Qt::Key_Right);
    EXPECT_TRUE(f.model->expanded().contains(f.frame));
    QTest::keyClick(&f.view(), Qt::Key_Right);
    EXPECT_TRUE(f.model->expanded().contains(f.frame)) << "right on an open row keeps it open";
    QTest::keyClick(&f.view(), Qt::Key_Left);
    EXPECT_FALSE(f.model->expanded().contains(f.frame));
    QTest::keyClick(&f.view(), Qt::Key_Left);
    EXPECT_FALSE(f.model->expanded().contains(f.frame));
}

TEST(LayerListViewTest, RenameWithReturnAndEscape) {
    struct Case {
        Qt::Key key;
        const char* name;
    };
    for (const Case c : {Case{Qt::Key_Return, "Renamed"}, Case{Qt::Key_Escape, "A"}}) {
        ListFixture f;
        QTest::mouseDClick(&f.view(), Qt::LeftButton, {}, f.at(1));
        turn();
        ASSERT_TRUE(f.view().renameField());
        EXPECT_EQ(f.view().renameField()->text(), QStringLiteral("A"));
        QTest::keyClicks(f.view().renameField(), "Renamed");
        QTest::keyClick(f.view().renameField(), c.key);
        turn();
        EXPECT_FALSE(f.view().renameField());
        EXPECT_EQ(f.n(f.a).name, c.name);
    }
}

TEST(LayerListViewTest, ComponentRowsRenameTheirFullName) {
    LeftFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, "Buttons/Primary");
    f.start();
    LayerTreeModel model(f.editor());
    LayersList list(model);
    list.resize(240, 300);
    list.show();
    turn();
    list.list().beginRename(0);
    ASSERT_TRUE(list.list().renameField());
    EXPECT_EQ(list.list().renameField()->text(), QStringLiteral("Buttons/Primary"));
    list.list().renameField()->setText(QStringLiteral("Buttons/Secondary"));
    // A press elsewhere in the list is the user's act: it writes the name.
    QTest::mouseClick(&list.list(), Qt::LeftButton, {}, QPoint(120, 200));
    turn();
    EXPECT_EQ(f.n(component).name, "Buttons/Secondary");
    EXPECT_EQ(f.lastStep(), "Rename");
}

TEST(LayerListViewTest, ReloadsKeepAnOpenRenameUnwritten) {
    ListFixture f;
    f.view().beginRename(1);
    ASSERT_TRUE(f.view().renameField());
    f.view().renameField()->setText(QStringLiteral("Half-ty"));
    const std::size_t steps = f.steps();
    // A collaborator's batch (it rebuilds every row), then an agent's edit of another layer.
    LocalSyncHub hub;
    CollaborationSession session(f.editor(), hub.connect(f.editor().document().clientID()));
    session.start();
    session.receive({ReceivedBatch{9, SyncBatch{{5, 9}, {SyncChange::documentName("Theirs")}}}});
    ASSERT_EQ(f.editor().document().name, "Theirs");
    f.editor().update("Rename", std::vector<NodeID>{f.b}, [](Node& n) { n.name = "B2"; });
    turn();
    ASSERT_TRUE(f.view().renameField()) << "the field stays open";
    EXPECT_EQ(f.view().renamingID(), f.a);
    EXPECT_EQ(f.view().renameField()->text(), QStringLiteral("Half-ty"));
    EXPECT_EQ(f.n(f.a).name, "A") << "nothing half-typed is written";
    EXPECT_EQ(f.view().renameField()->geometry().top(), 1 * 32 + 2) << "on its layer's row";
    // The row goes away under it: the rename ends unwritten.
    f.editor().select(f.a);
    commands::deleteSelection(f.editor());
    turn();
    EXPECT_FALSE(f.view().renameField());
    EXPECT_EQ(f.steps(), steps + 2) << "the agent's rename and the delete, nothing else";
}

TEST(LayerListViewTest, RenameRequestsRenameTheSelectedRowInPlace) {
    ListFixture f;
    ListFixture other;
    f.editor().select(f.b);
    turn();
    commands::RenameRequests::shared().request(other.editor());
    turn();
    EXPECT_FALSE(f.view().renameField()) << "another editor's request";
    commands::RenameRequests::shared().request(f.editor());
    turn();
    ASSERT_TRUE(f.view().renameField());
    EXPECT_EQ(f.view().renamingID(), f.b);
}

TEST(LayerListViewTest, RenameNeedsEditRights) {
    ListFixture f;
    f.editor().setCanEdit(false);
    f.view().beginRename(0);
    EXPECT_FALSE(f.view().renameField());
}

TEST(LayerListViewTest, IconDoubleClickOnAnotherPagesFindRow) {
    ListFixture f;
    f.model->setSearchAllPages(true);
    f.model->setQuery("Far");
    ASSERT_EQ(f.model->rows().size(), 1u);
    EXPECT_EQ(f.model->rows()[0].name, QStringLiteral("Far  \u00B7  Other"));
    QTest::mouseDClick(&f.view(), Qt::LeftButton, {}, f.at(0, 40));
    turn();
    EXPECT_EQ(f.editor().currentPage(), f.other);
    EXPECT_EQ(f.selection(), std::vector<NodeID>{f.far});
    EXPECT_FALSE(f.view().renameField());
}

/// The widget drawn into an image at `ratio`.
QImage grabAt(QWidget& widget, double ratio) {
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QColor pixel(const QImage& image, double x, double y) {
    const double r = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r));
}

bool anyPixel(const QImage& image, const QRectF& area, const std::function<bool(QColor)>& test) {
    const double r = image.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * r, area.size() * r).toAlignedRect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

void save(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    image.save(QStringLiteral(PELTO_UI_PICTURES "/") + name);
}

TEST(LayerListViewTest, GrabsAtRatiosOneAndTwo) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ListFixture f;
        f.editor().update("Hide", std::vector<NodeID>{f.a}, [](Node& n) { n.visible = false; });
        f.model->setExpanded(f.frame, true, true);
        f.model->selectFromList([&] { f.editor().select(std::vector<NodeID>{f.b, f.frame}); });
        turn();
        // rows: 0 B (selected), 1 A (hidden), 2 Frame (selected) > 3 Inner > 4 Deep
        QTest::mouseMove(&f.view(), f.at(4));
        QTest::mouseMove(&f.view(), f.at(1));
        turn();
        ASSERT_EQ(f.view().hoverRow(), 1);
        EXPECT_EQ(f.editor().hovered(), f.a) << "the canvas highlights the hovered row's layer";
        const QImage image = grabAt(f.view(), ratio);
        save(image, QStringLiteral("layer-list@%1x.png").arg(ratio));
        const QColor panel = DS::Color::panel.resolve(Appearance::light);
        const QColor field = DS::Color::field.resolve(Appearance::light);
        EXPECT_EQ(pixel(image, 12, 16), field) << "selected row";
        EXPECT_EQ(pixel(image, 4, 16), panel) << "outside the block's inset";
        for (const int row : {3, 4}) {
            EXPECT_EQ(pixel(image, 12, row * 32 + 16), field) << "under the selected frame: row " << row;
        }
        EXPECT_EQ(pixel(image, 12, 3 * 32), field) << "one block: no gap between rows 2 and 3";
        EXPECT_EQ(pixel(image, 12, 32 + 16), panel) << "the hovered row has no fill";
        EXPECT_TRUE(anyPixel(image, QRectF(8, 33, 2, 30), [&](QColor c) { return c != panel; }))
            << "the hovered row's outline";
        // The hidden row's eye-slash, and its name faded to 0.4.
        EXPECT_TRUE(anyPixel(image, QRectF(240 - 32, 40, 16, 16), [&](QColor c) { return c != panel; }));
        const auto darkest = [&](int row) {
            int least = 255;
            const double r = image.devicePixelRatio();
            for (int y = static_cast<int>((row * 32 + 8) * r); y < static_cast<int>((row * 32 + 24) * r);
                 ++y) {
                for (int x = static_cast<int>(52 * r); x < static_cast<int>(70 * r); ++x) {
                    least = std::min(least, qGray(image.pixel(x, y)));
                }
            }
            return least;
        };
        EXPECT_GT(darkest(1), darkest(0) + 60) << "the hidden row's name is faded";
        // The frame's icon is AppIcons' own picture, in the accent colour.
        const QImage icon = *AppIcons::image("hashtag", DS::Icon::md().size(), ratio,
                                             DS::Color::accent.resolve(Appearance::light));
        const QSizeF side = icon.deviceIndependentSize();
        QImage reference((QSizeF(240, 32) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        reference.setDevicePixelRatio(ratio);
        reference.fill(field);
        {
            QPainter p(&reference);
            p.drawImage(QPointF(std::round(16 + 24 - side.width() / 2), std::round(16 - side.height() / 2)),
                        icon);
        }
        const QRect iconPixels = QRectF(QPointF(32, 64 + 8) * ratio, QSizeF(16, 16) * ratio).toRect();
        QImage drawn = image.copy(iconPixels);
        QImage expected = reference.copy(iconPixels.translated(0, static_cast<int>(-64 * ratio)));
        drawn.setDevicePixelRatio(1);
        expected.setDevicePixelRatio(1);
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << "the frame icon differs from AppIcons' picture";
    }
}

TEST(LayerListViewTest, GrabsOfDropMarkersAndTheEmptyList) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ListFixture f;
        const QColor accent = DS::Color::accent.resolve(Appearance::light);
        const auto isAccent = [&](QColor c) { return c == accent; };
        f.editor().select(f.b);
        turn();
        QTest::mousePress(&f.view(), Qt::LeftButton, {}, f.at(0));
        QTest::mouseMove(&f.view(), QPoint(60, 32 + 28)); // the gap under A
        ASSERT_TRUE(f.view().currentDrop());
        EXPECT_FALSE(f.view().currentDrop()->into);
        QImage image = grabAt(f.view(), ratio);
        save(image, QStringLiteral("layer-list-gap@%1x.png").arg(ratio));
        EXPECT_TRUE(anyPixel(image, QRectF(60, 63, 100, 2), isAccent)) << "the gap bar";
        QTest::mouseMove(&f.view(), f.at(2));
        ASSERT_TRUE(f.view().currentDrop());
        EXPECT_TRUE(f.view().currentDrop()->into);
        image = grabAt(f.view(), ratio);
        save(image, QStringLiteral("layer-list-into@%1x.png").arg(ratio));
        EXPECT_TRUE(anyPixel(image, QRectF(100, 64, 40, 2), isAccent)) << "the frame around the row";
        EXPECT_FALSE(anyPixel(image, QRectF(60, 63, 100, 1), isAccent)) << "no gap bar any more";
        QTest::mouseRelease(&f.view(), Qt::LeftButton, {}, f.at(2));
        turn();

        f.editor().setCurrentPage(commands::addPage(f.editor()).value());
        turn();
        image = grabAt(f.view(), ratio);
        save(image, QStringLiteral("layer-list-empty@%1x.png").arg(ratio));
        const QColor panel = DS::Color::panel.resolve(Appearance::light);
        EXPECT_TRUE(anyPixel(image, QRectF(8, 24, 224, 16), [&](QColor c) { return c != panel; }));
        EXPECT_FALSE(anyPixel(image, QRectF(8, 48, 224, 100), [&](QColor c) { return c != panel; }));
    }
}

} // namespace
} // namespace pelto::test
