// Frame labels on the canvas follow the page however it changes, although the canvas reads the
// page's frames again only when something on the page changed: a nudge by key, a rename by an agent,
// an undo, a frame added inside a section, a pan, and another document opened in the same editor.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "editor/Editor.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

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

} // namespace
} // namespace pelto
