// What the canvas takes from outside the document: the view switches (outlines, layout guides), the
// appearance behind the page, the pointer it shows to collaborators and the label rename field that
// rides on the canvas.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasTestSupport.h"
#include "app/canvas/CanvasView.h"

#include "core/model/TextData.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/Presence.h"
#include "interaction/Interaction.h"
#include "ui/controls/InlineTextFields.h"

#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::canvasoptionstest {

using namespace canvastest;

struct OptionsFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<CanvasView> view;
    NodeID frame;

    OptionsFixture() {
        Document doc;
        const NodeID page = doc.pages().front();
        frame = doc.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 80);
            n.size = {300, 200};
            n.fills.write() = {Paint::solid({0.9, 0.2, 0.1, 1}, 1)};
            n.layoutGrids.write() = {
                LayoutGrid{.pattern = LayoutGridPattern::grid, .color = {0, 0, 1, 1}, .sectionSize = 10}};
        });
        editor = std::make_unique<Editor>(std::move(doc), clock);
        editor->setViewport({1, {0, 0}});
        view = std::make_unique<CanvasView>(*editor, makeSceneTileRenderer(nullptr), threadExecutor());
        view->resize(800, 500);
        view->show();
        settle();
    }
    void settle() {
        view->layoutNow();
        drain(view->tiles());
    }
    QImage grab() {
        settle();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

bool near(QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 2 && std::abs(qGreen(p) - g) <= 2 && std::abs(qBlue(p) - b) <= 2;
}

TEST(CanvasViewOptions, OutlinesAndLayoutGuidesReachTheTiles) {
    OptionsFixture f;
    // Inside the frame, between two grid lines (every 10 points from its corner).
    const QPoint fill(105, 85);
    const QPoint line(110, 85);
    const QImage plain = f.grab();
    EXPECT_TRUE(near(plain.pixel(fill), 230, 51, 26)) << std::hex << plain.pixel(fill);
    EXPECT_FALSE(near(plain.pixel(line), 230, 51, 26)) << "a grid line";

    f.editor->setShowLayoutGrids(false);
    const QImage noGuides = f.grab();
    EXPECT_TRUE(near(noGuides.pixel(line), 230, 51, 26)) << std::hex << noGuides.pixel(line);

    f.editor->setOutlineMode(true);
    const QImage outlines = f.grab();
    EXPECT_FALSE(near(outlines.pixel(fill), 230, 51, 26)) << "no fills in outline mode";
    EXPECT_TRUE(near(outlines.pixel(fill), 0xF7, 0xF7, 0xF7)) << std::hex << outlines.pixel(fill);
}

TEST(CanvasViewOptions, ThePageBackgroundFollowsTheAppearance) {
    OptionsFixture f;
    const QPoint empty(700, 450);
    EXPECT_TRUE(near(f.grab().pixel(empty), 0xF7, 0xF7, 0xF7));

    QPalette dark = f.view->palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::WindowText, Qt::white);
    f.view->setPalette(dark);
    EXPECT_TRUE(near(f.grab().pixel(empty), 0x1A, 0x1A, 0x1A)) << std::hex << f.grab().pixel(empty);

    // A page of its own colour keeps it in either appearance.
    f.editor->edit([&](Document& d) {
        d.mutate(f.editor->currentPage(), [](Node& n) {
            n.background = RGBA{0.2, 0.4, 0.6, 1};
            n.customBackground = true;
        });
    });
    EXPECT_TRUE(near(f.grab().pixel(empty), 51, 102, 153)) << std::hex << f.grab().pixel(empty);
}

TEST(CanvasViewOptions, ThePointerIsWithdrawnWhenItLeavesOrTheViewHides) {
    OptionsFixture f;
    const Presence& presence = f.editor->presence();
    QTest::mouseMove(f.view.get(), QPoint(300, 200));
    ASSERT_TRUE(presence.pointer());
    EXPECT_EQ(*presence.pointer(), (Point{300, 200}));

    // Panning moves the page point under the resting pointer.
    f.editor->setViewport({1, {50, 0}});
    ASSERT_TRUE(presence.pointer());
    EXPECT_EQ(*presence.pointer(), (Point{350, 200}));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.view.get(), &leave);
    EXPECT_FALSE(presence.pointer());

    QTest::mouseMove(f.view.get(), QPoint(310, 210));
    ASSERT_TRUE(presence.pointer());
    f.view->hide();
    EXPECT_FALSE(presence.pointer());
}

TEST(CanvasViewOptions, TheLabelRenameFieldFollowsPanAndZoom) {
    OptionsFixture f;
    f.view->beginLabelRename(f.frame);
    InlineEditTextField* field = f.view->renameField();
    ASSERT_NE(field, nullptr);
    const QPoint before = field->pos();
    f.editor->setViewport({1, {-40, -30}});
    f.settle();
    ASSERT_EQ(f.view->renameField(), field);
    EXPECT_EQ(field->pos() - before, QPoint(40, 30));
    f.editor->setViewport({2, {0, 0}});
    f.settle();
    EXPECT_NEAR(field->pos().x() - before.x(), 100, 2) << "the label's corner moves from 100 to 200";
}

TEST(CanvasViewOptions, TheTextCaretBlinks) {
    auto clock = std::make_shared<FakeClock>();
    Document doc;
    const NodeID label = doc.create(NodeKind::text, "Label", doc.pages().front(), std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(50, 50);
        n.size = {200, 30};
        n.text = Cow<TextData>(TextData(u"Hello", {}));
    });
    Editor editor(std::move(doc), clock);
    Interaction interaction(editor);
    CanvasView view(editor, makeSceneTileRenderer(nullptr), threadExecutor());
    view.resize(400, 300);
    view.show();
    interaction.beginTextEditing(label, std::nullopt, false, false);
    interaction.moveCaret(CaretMove::documentStart, false);
    view.overlayNeedsUpdate();
    view.layoutNow();
    const CanvasOverlay& overlay = view.overlay();
    ASSERT_FALSE(overlay.layers()[static_cast<std::size_t>(OverlayLayerId::caret)].hidden);
    EXPECT_DOUBLE_EQ(overlay.caretOpacity, 1);
    clock->advance(CanvasOverlay::caretBlinkHalf + 0.01);
    EXPECT_LT(overlay.caretOpacity, 0.05) << "faded out";
    clock->advance(CanvasOverlay::caretBlinkHalf);
    EXPECT_GT(overlay.caretOpacity, 0.95) << "and back";
    interaction.endTextEditing(true);
    view.layoutNow();
    EXPECT_DOUBLE_EQ(overlay.caretOpacity, 1);
}

} // namespace pelto::canvasoptionstest
