// Frame labels on the canvas follow the page however it changes, although the canvas reads the
// page's frames again only when something on the page changed: a nudge by key, a rename by an agent,
// an undo, a frame added inside a section, a pan, and another document opened in the same editor. The
// size of a selection stays readable over the label of the frame below.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "editor/Editor.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto {
namespace {

using namespace canvastest;

/// Each label as its text and the view point of its hit rectangle's lower left corner.
std::vector<std::pair<std::string, Point>> shownLabels(CanvasView& view) {
    view.layoutNow();
    std::vector<std::pair<std::string, Point>> out;
    const auto& labels = view.overlay().labels();
    const auto& hits = view.overlay().labelHits();
    for (std::size_t i = 0; i < labels.size() && i < hits.size(); ++i)
        out.emplace_back(labels[i].text, Point{hits[i].rect.minX(), hits[i].rect.maxY()});
    return out;
}

Document twoFrames(const char* first, const char* second) {
    Document doc;
    const NodeID page = doc.pages().front();
    doc.create(NodeKind::frame, first, page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(40, 60);
        n.size = {200, 120};
    });
    doc.create(NodeKind::section, second, page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(300, 60);
        n.size = {300, 300};
    });
    return doc;
}

using Labels = std::vector<std::pair<std::string, Point>>;

TEST(CanvasLabels, LabelsFollowEveryChangeOfThePageAndTheView) {
    CanvasSession s;
    s.open(twoFrames("Alpha", "Beta"), std::make_shared<RecordingRenderer>(), {.width = 800, .height = 600});
    const NodeID page = s.editor->currentPage();
    const NodeID alpha = s.editor->document().children(page)[0];
    const NodeID beta = s.editor->document().children(page)[1];
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Alpha", {40, 60}}, {"Beta", {300, 60}}}));

    s.editor->select(alpha);
    QTest::keyClick(s.view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Alpha", {50, 60}}, {"Beta", {300, 60}}})) << "nudged";

    s.editor->edit([&](Document& d) { d.mutate(beta, [](Node& n) { n.name = "Gamma"; }); });
    (void)s.editor->commit("Rename", false);
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Alpha", {50, 60}}, {"Gamma", {300, 60}}})) << "renamed";

    s.editor->undo();
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Alpha", {50, 60}}, {"Beta", {300, 60}}})) << "undone";

    s.editor->edit([&](Document& d) {
        d.create(NodeKind::frame, "Inside", beta, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(20, 100);
            n.size = {100, 100};
        });
    });
    (void)s.editor->commit("Add", false);
    EXPECT_EQ(shownLabels(*s.view),
              (Labels{{"Alpha", {50, 60}}, {"Beta", {300, 60}}, {"Inside", {320, 160}}}))
        << "a frame added in the section";

    QWheelEvent wheel(QPointF(400, 300), s.view->mapToGlobal(QPointF(400, 300)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.view.get(), &wheel);
    const Point shift = s.editor->viewport().toView(Point{0, 0});
    ASSERT_NE(shift, (Point{0, 0})) << "the wheel panned";
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Alpha", {50 + shift.x, 60 + shift.y}},
                                            {"Beta", {300 + shift.x, 60 + shift.y}},
                                            {"Inside", {320 + shift.x, 160 + shift.y}}}))
        << "panned";

    // Another document in the same editor: its page may even have the same id.
    s.editor->load(twoFrames("Delta", "Epsilon"), std::nullopt);
    s.editor->setViewport({1, {0, 0}});
    EXPECT_EQ(shownLabels(*s.view), (Labels{{"Delta", {40, 60}}, {"Epsilon", {300, 60}}}));
}

/// The canvas as the window shows it, at the view's backing scale.
QImage shownCanvas(CanvasView& view, double ratio) {
    QImage shown(int(std::lround(view.width() * ratio)), int(std::lround(view.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(ratio);
    view.render(&shown);
    return shown;
}

TEST(CanvasLabels, TheSizeOfTheSelectionStaysReadableOverTheLabelOfAFrameBelow) {
    // The size pill under a clicked frame reaches down over the name of the next frame: the name may
    // run under the pill, but the pill's own text stays whole on top of it.
    for (const double ratio : {1.0, 2.0}) {
        const auto shownWithNeighbourAt = [ratio](double neighbourY) {
            Document doc;
            const NodeID page = doc.pages().front();
            doc.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 40);
                n.size = {200, 60};
            });
            doc.create(NodeKind::frame, "Caf\u00e9 \U0001F680 ba\u0301ckground frame with a long name", page,
                       std::nullopt, [neighbourY](Node& n) {
                           n.transform = AffineTransform::translation(40, neighbourY);
                           n.size = {300, 100};
                       });
            CanvasSession s;
            s.open(std::move(doc), std::make_shared<RecordingRenderer>(),
                   {.width = 480, .height = 360, .backingScale = ratio});
            s.editor->setViewport({1, {0, 0}});
            s.settle();
            QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(140, 70));
            s.settle();
            EXPECT_EQ(s.editor->selection().size(), 1u);
            std::optional<OverlayText> pill = s.view->overlay().sizeText();
            return std::pair{shownCanvas(*s.view, ratio), pill};
        };
        const auto [alone, pill] = shownWithNeighbourAt(300);       // the neighbour's name far below the pill
        const auto [crowded, samePill] = shownWithNeighbourAt(135); // its name right under the pill
        ASSERT_TRUE(pill && samePill && pill->frame == samePill->frame) << ratio;
        int white = 0;
        int lost = 0;
        for (int y = int(pill->frame.minY() * ratio); y < int(pill->frame.maxY() * ratio); ++y) {
            for (int x = int(pill->frame.minX() * ratio); x < int(pill->frame.maxX() * ratio); ++x) {
                if (alone.pixel(x, y) == qRgb(255, 255, 255)) {
                    ++white;
                    lost += crowded.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(white, 10 * ratio * ratio) << ratio << ": the pill has white text";
        EXPECT_EQ(lost, 0) << "at ratio " << ratio << ", pixels of the size text covered by the name below";
    }
}

} // namespace
} // namespace pelto
