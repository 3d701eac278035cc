// The panel gallery: every panel renders on a document that gives it something to show, panels with
// nothing to show give none, the self-test passes all its checks and the timings are sane.

#include "ui/gallery/PanelGallery.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Styles.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/paint/PaintEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto {
namespace {

std::unique_ptr<Editor> emptyEditor() {
    return std::make_unique<Editor>(Document{}, std::make_shared<FakeClock>());
}

/// A frame with a solid and a gradient fill and a shadow, selected; a component, a text style and
/// the starter theme's variables.
std::unique_ptr<Editor> fullEditor() {
    auto editor = emptyEditor();
    const NodeID page = editor->document().pages().front();
    NodeID frame;
    editor->perform("Sample", [&](Document& d) {
        frame = d.create(NodeKind::frame, std::string("Card"), page, std::nullopt, [](Node& n) {
            n.size = Size{200, 120};
            n.fills.write() = {Paint::solid(RGBA{0.2, 0.5, 0.9, 1}, 1),
                               Paint::gradient(PaintKind::linearGradient,
                                               {GradientStop{0, RGBA::black()}, GradientStop{1, RGBA::white()}})};
            n.effects.write() = {Effect::dropShadow(RGBA{0, 0, 0, 0.25}, Point{0, 4}, 8, 0)};
        });
        (void)d.create(NodeKind::component, std::string("Button"), page, std::nullopt, [](Node& n) {
            n.setX(300);
            n.size = Size{80, 32};
            n.fills.write() = {Paint::solid(RGBA{0.9, 0.3, 0.2, 1}, 1)};
        });
        Style heading(makeUID("S"), StyleKind::text, "Heading/Large");
        heading.text.fontSize = 24;
        (void)addStyle(d, std::move(heading));
    });
    commands::applyStarterTheme(*editor);
    editor->select(std::vector{frame});
    return editor;
}

/// Nested layouts pass their requests up one level a round.
void settle() {
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
}

bool varied(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

/// The first descendant of class T; the panels carry no meta-object of their own, so findChild
/// would take any widget for one.
template <typename T> T* descendant(QWidget& root) {
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(w))
            return found;
    return nullptr;
}

TEST(PanelGallery, NamesInOrder) {
    const std::vector<std::string> expected{"prototype",  "assets",       "paint-solid", "paint-gradient",
                                            "paint-image", "effect",      "type-details", "tool-flyout",
                                            "variable-details", "style-editor"};
    EXPECT_EQ(PanelGallery::names(), expected);
}

TEST(PanelGallery, EveryPanelRendersAtItsSize) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    auto editor = fullEditor();
    const QSize size(320, 640);
    for (const std::string& name : PanelGallery::names()) {
        std::unique_ptr<QWidget> panel = PanelGallery::view(name, *editor);
        ASSERT_NE(panel, nullptr) << name;
        panel->resize(size);
        panel->show();
        settle();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel->render(&image);
        EXPECT_TRUE(varied(image)) << name << " is blank";
        // The panel background reaches under every edge.
        EXPECT_EQ(qAlpha(image.pixel(size.width() - 1, size.height() - 1)), 255) << name;
        image.save(QStringLiteral(PELTO_UI_PICTURES "/panel-") + QString::fromStdString(name) +
                   QStringLiteral(".png"));
    }
}

TEST(PanelGallery, PanelsWithNothingToShow) {
    auto editor = emptyEditor();
    for (const char* name : {"variable-details", "style-editor", "inspector", ""})
        EXPECT_EQ(PanelGallery::view(name, *editor), nullptr) << name;
}

TEST(PanelGallery, PaintPanelsShowNoPaintWithoutTheFill) {
    struct Case {
        const char* name;
        bool select;
        bool missing;
    };
    const Case cases[] = {{"paint-solid", false, true},
                          {"paint-gradient", false, true},
                          {"paint-solid", true, false},
                          {"paint-gradient", true, true},
                          {"paint-image", false, false}};
    for (const Case& c : cases) {
        auto editor = emptyEditor();
        const NodeID page = editor->document().pages().front();
        NodeID frame;
        editor->perform("One fill", [&](Document& d) {
            frame = d.create(NodeKind::frame, std::string("F"), page, std::nullopt, [](Node& n) {
                n.size = Size{10, 10};
                n.fills.write() = {Paint::solid(RGBA::white(), 1)};
            });
        });
        if (c.select)
            editor->select(std::vector{frame});
        std::unique_ptr<QWidget> panel = PanelGallery::view(c.name, *editor);
        ASSERT_NE(panel, nullptr) << c.name;
        auto* paint = descendant<PaintEditor>(*panel);
        ASSERT_NE(paint, nullptr) << c.name;
        EXPECT_EQ(paint->isMissing(), c.missing) << c.name << (c.select ? " selected" : "");
    }
}

TEST(PanelGallery, EditsOfTheSolidFillAreOneFillStep) {
    auto editor = fullEditor();
    std::unique_ptr<QWidget> panel = PanelGallery::view("paint-solid", *editor);
    auto* paint = descendant<PaintEditor>(*panel);
    ASSERT_NE(paint, nullptr);
    const NodeID frame = editor->selection().front();
    paint->applyDocumentColor(RGBA{1, 0, 0, 1});
    EXPECT_EQ(editor->undoName(), "Fill");
    const Node* node = editor->document().find(frame);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((*node->fills)[0].color, (RGBA{1, 0, 0, 1}));
    EXPECT_EQ((*node->fills)[1].kind, PaintKind::linearGradient);
}

TEST(PanelGallery, TheSampleImagePaintIgnoresEdits) {
    auto editor = fullEditor();
    std::unique_ptr<QWidget> panel = PanelGallery::view("paint-image", *editor);
    auto* paint = descendant<PaintEditor>(*panel);
    ASSERT_NE(paint, nullptr);
    const std::int64_t revision = editor->revision();
    const std::optional<std::string> step = editor->undoName();
    paint->applyDocumentColor(RGBA{1, 0, 0, 1});
    paint->refresh();
    EXPECT_EQ(editor->revision(), revision);
    EXPECT_EQ(editor->undoName(), step);
    EXPECT_FALSE(paint->isMissing());
}

TEST(PanelGallery, SelfTestRunsTwentyNineChecksAndPasses) {
    const PanelGallery::Report report = PanelGallery::selfTest();
    EXPECT_EQ(report.run, 29);
    for (const std::string& failure : report.failures)
        ADD_FAILURE() << failure;
}

TEST(PanelGallery, BenchmarkGivesThreeSaneDurations) {
    auto editor = fullEditor();
    const PanelGallery::Timings t = PanelGallery::benchmark(*editor);
    for (const double seconds : {t.designSnapshot, t.selectionColors, t.toolbar}) {
        EXPECT_TRUE(std::isfinite(seconds));
        EXPECT_GE(seconds, 0);
    }
}

} // namespace
} // namespace pelto
