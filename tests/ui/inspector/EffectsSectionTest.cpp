// The effects section and its settings overlay in a real inspector column: adding, the overlay left
// of the column (one at a time, a second click closing it), the rows of each kind, typed values,
// the kind menu, the blur pad's live steps as one undo step, the colour row, and the overlay of a
// selection whose first layer holds no effects.

#include "ui/inspector/EffectsSection.h"

#include "InspectorColumn.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintField.h"
#include "ui/foundation/DSColor.h"
#include "ui/inspector/BlurDirectionPad.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectSettings.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/StackRows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace effectssectiontest {

using namespace pelto;

struct Column : test::InspectorColumn {
    EffectsSection& effects() const {
        return *static_cast<EffectsSection*>(panel->designTab().slot(DesignSection::effects).content());
    }
    void choose(MenuFieldBase& field, const QString& title) {
        QTest::mouseClick(&field, Qt::LeftButton, {}, field.rect().center());
        ASSERT_NE(field.lastMenu(), nullptr);
        for (QAction* a : field.lastMenu()->actions()) {
            if (a->text() == title) {
                a->trigger();
            }
        }
        panel->menus().closeAll();
        settle();
    }
    void type(QWidget* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        FieldTextField& t = static_cast<NumberField*>(field)->textField();
        QTest::mouseClick(&t, Qt::LeftButton);
        t.selectAll();
        QTest::keyClicks(&t, text);
        QTest::keyClick(&t, Qt::Key_Return);
        settle();
    }
};

TEST(EffectsSection, AddOpenEditAndRetype) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) {
        n.effects.write().clear();
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
    });
    c.editor.select(rect);
    c.settle();
    EffectsSection& s = c.effects();
    QTest::mouseClick(&s.section().header(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Add effect"));
    ASSERT_NE(s.rows(), nullptr);
    ASSERT_EQ(s.rows()->count(), 1u);
    EXPECT_EQ(s.kindMenu(0).title(), QStringLiteral("Drop shadow"));

    QTest::mouseClick(&s.settingsButton(0), Qt::LeftButton);
    c.settle();
    EffectSettings* settings = s.settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_LE(settings->mapToGlobal(QPoint(settings->width(), 0)).x(),
              c.panel->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_NE(settings->row(QStringLiteral("Show behind transparent areas")), nullptr);
    EXPECT_EQ(settings->colorField()->opacityField() != nullptr, true);

    c.type(settings->field(QStringLiteral("Blur")), QStringLiteral("12"));
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Blur"));
    EXPECT_DOUBLE_EQ(c.node(rect).effects->front().radius, 12);
    ASSERT_EQ(s.settings(), settings) << "the overlay survives its own edit";

    // The colour row: opacity 25 shows; typing 40 keeps the colour.
    EXPECT_EQ(settings->colorField()->opacityField()->shownText(), QStringLiteral("25"));
    settings->colorField()->opacityField()->commit(QStringLiteral("40"));
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Effect color"));
    EXPECT_DOUBLE_EQ(c.node(rect).effects->front().color.a, 0.4);

    c.choose(*settings->kindMenu(), QStringLiteral("Liquid glass"));
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Effect type"));
    EXPECT_EQ(c.node(rect).effects->front().kind, EffectKind::glass);
    EXPECT_DOUBLE_EQ(c.node(rect).fills->front().opacity, 0.1);
    EXPECT_NE(settings->row(QStringLiteral("Tint")), nullptr);
    EXPECT_EQ(settings->row(QStringLiteral("Show behind transparent areas")), nullptr);
    EXPECT_EQ(s.kindMenu(0).title(), QStringLiteral("Liquid glass"));

    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/effects-section.png"));

    QTest::mouseClick(&s.settingsButton(0), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(s.open(), std::nullopt);
    EXPECT_EQ(s.settings(), nullptr);
}

TEST(EffectsSection, ProgressiveBlurPadScrubIsOneStep) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) {
        Effect blur = Effect::layerBlur(4);
        blur.blurKind = BlurKind::progressive;
        n.effects.write() = {blur};
    });
    c.editor.select(rect);
    c.settle();
    c.effects().toggle(0);
    c.settle();
    EffectSettings* settings = c.effects().settings();
    ASSERT_NE(settings, nullptr);
    BlurDirectionPad* pad = settings->pad();
    ASSERT_NE(pad, nullptr);
    const std::size_t steps = c.editor.undoStack().size();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(44, 84));
    for (int y = 84; y >= 50; y -= 5) {
        QTest::mouseMove(pad, QPoint(44, y));
        c.settle();
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(44, 50));
    c.settle();
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Blur direction"));
    EXPECT_NEAR(c.node(rect).effects->front().endPoint.y, 50.0 / 88, 1e-9);
    EXPECT_EQ(c.effects().settings(), settings);
    ASSERT_NE(settings->row(QStringLiteral("Left to right")), nullptr);
}

TEST(EffectsSection, TheDirectionPadsHandlesShowWholeOnTheEdges) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) {
        Effect blur = Effect::layerBlur(4);
        blur.blurKind = BlurKind::progressive;
        n.effects.write() = {blur};
    });
    c.editor.select(rect);
    c.settle();
    c.effects().toggle(0);
    c.settle();
    EffectSettings* settings = c.effects().settings();
    ASSERT_NE(settings, nullptr);
    BlurDirectionPad* pad = settings->pad();
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(pad->start(), (Point{0.5, 0}));
    QWidget* frame = pad->parentWidget();
    const QImage picture = frame->grab().toImage();
    const QPoint top = pad->mapTo(frame, pad->place(pad->start()).toPoint());
    const QPoint bottom = pad->mapTo(frame, pad->place(pad->end()).toPoint());
    const Appearance look = appearanceOf(frame->palette());
    // The outer ring of each handle, on the side beyond the pad's own square.
    EXPECT_EQ(picture.pixelColor(top.x(), top.y() - 4), DS::Color::accent.resolve(look))
        << "start handle, above";
    EXPECT_EQ(picture.pixelColor(bottom.x(), bottom.y() + 1), DS::Color::accent.resolve(look))
        << "end handle, below";
}

TEST(EffectsSection, OverlayReadsTheFirstLayerThatHoldsEffects) {
    Column c;
    const NodeID slice = c.add(NodeKind::slice);
    const NodeID rect =
        c.add(NodeKind::rectangle, [](Node& n) { n.effects.write() = {Effect::layerBlur(7)}; });
    c.editor.select(std::vector<NodeID>{slice, rect});
    c.settle();
    ASSERT_NE(c.effects().rows(), nullptr);
    c.effects().toggle(0);
    c.settle();
    EffectSettings* settings = c.effects().settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isMissing()) << "the slice first in the selection does not hide the blur";
    c.editor.update("Remove effect", std::vector<NodeID>{rect}, [](Node& n) { n.effects.write().clear(); });
    c.settle();
    if (c.effects().settings() != nullptr) {
        EXPECT_TRUE(c.effects().settings()->isMissing());
    }
}

} // namespace effectssectiontest

namespace effectssectiontest {

TEST(EffectSettings, ColourRowTokensKeepTheAlpha) {
    Column c;
    std::string blue;
    c.editor.perform("Token", [&](Document& d) {
        const std::string col = addCollection(d, "Colors");
        blue = *addVariable(d, "brand/blue", col, VariableType::color, VariableValue::makeColor({0, 0, 1, 1}));
    });
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) { n.effects.write() = {Effect()}; });
    c.editor.select(rect);
    c.settle();
    c.effects().toggle(0);
    c.settle();
    EffectSettings* settings = c.effects().settings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->tokenButton(), nullptr) << "the document has a colour token";
    settings->linkToken(blue);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Apply token"));
    const Effect bound = c.node(rect).effects->front();
    EXPECT_EQ(bound.color, (RGBA{0, 0, 1, 0.25})) << "the token's colour, the effect's alpha";
    EXPECT_EQ(bound.colorVariable, std::optional<std::string>(blue));
    ASSERT_NE(settings->colorField()->textLabel(), nullptr);
    settings->linkToken(std::nullopt);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Detach token"));
    EXPECT_EQ(c.node(rect).effects->front().color, (RGBA{0, 0, 1, 0.25})) << "detaching keeps the colour";
    EXPECT_FALSE(c.node(rect).effects->front().colorVariable);
    ASSERT_NE(settings->colorField()->hexField(), nullptr);
    EXPECT_EQ(settings->colorField()->hexField()->text(), QStringLiteral("0000FF"));
}

} // namespace effectssectiontest
