// The stroke section in a real inspector column: the weight field, the position menu of lines, the
// sides block, and the settings overlay opening left of the column, choosing a dashed style and
// closing on a second click.

#include "ui/inspector/StrokeSection.h"

#include "InspectorColumn.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace strokesectiontest {

using namespace pelto;

struct Column : test::InspectorColumn {
    StrokeSection& stroke() const {
        return *static_cast<StrokeSection*>(panel->designTab().slot(DesignSection::stroke).content());
    }
    /// Clicks the field and picks the menu entry titled `title`.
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
};

NodeID stroked(Column& c, std::function<void(Node&)> more = {}) {
    return c.add(NodeKind::rectangle, [more](Node& n) {
        n.strokes.write() = {Paint::solid(RGBA::black(), 1)};
        n.stroke.weight = 2;
        if (more) {
            more(n);
        }
    });
}

TEST(StrokeSection, WeightAndSidesThroughTheFields) {
    Column c;
    const NodeID rect = stroked(c);
    c.editor.select(rect);
    c.settle();
    StrokeContent* content = c.stroke().content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->weightField().shownText(), QStringLiteral("2"));
    EXPECT_TRUE(content->sidesMenu().isVisible()) << "rectangles take per-side weights";
    EXPECT_FALSE(content->sideFieldsShown());

    FieldTextField& weight = content->weightField().textField();
    QTest::mouseClick(&weight, Qt::LeftButton);
    weight.selectAll();
    QTest::keyClicks(&weight, QStringLiteral("-3"));
    QTest::keyClick(&weight, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Stroke weight"));
    EXPECT_DOUBLE_EQ(c.node(rect).stroke.weight, 0) << "the field keeps the range; nothing negative";

    c.choose(content->sidesMenu(), QStringLiteral("Top"));
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Strokes per side"));
    ASSERT_TRUE(c.node(rect).stroke.sides);
    EXPECT_EQ(*c.node(rect).stroke.sides, (EdgeInsets4{1, 0, 0, 0}));
    EXPECT_TRUE(content->sideFieldsShown());
    EXPECT_EQ(content->weightField().options().placeholder, QStringLiteral("Custom"));
    EXPECT_EQ(content->sidesMenu().title(), QStringLiteral("Top"));
}

TEST(StrokeSection, LinesShowACenterPositionThatCannotChange) {
    Column c;
    const NodeID line =
        c.add(NodeKind::line, [](Node& n) { n.strokes.write() = {Paint::solid(RGBA::black(), 1)}; });
    c.editor.select(line);
    c.settle();
    StrokeContent* content = c.stroke().content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->alignMenu().title(), QStringLiteral("Center"));
    EXPECT_FALSE(content->alignMenu().isFieldEnabled());
    EXPECT_FALSE(content->sidesMenu().isVisible());
}

TEST(StrokeSection, SettingsOverlayOpensLeftOfTheColumnAndClosesOnASecondClick) {
    Column c;
    const NodeID rect = stroked(c);
    c.editor.select(rect);
    c.settle();
    IconButton& button = c.stroke().content()->settingsButton();
    QTest::mouseClick(&button, Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(c.stroke().advancedOpen());
    StrokeSettings* settings = c.stroke().settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_LE(settings->mapToGlobal(QPoint(settings->width(), 0)).x(),
              c.panel->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(settings->row(QStringLiteral("Dash")), nullptr) << "solid: no dash rows";
    EXPECT_NE(settings->row(QStringLiteral("Miter angle")), nullptr);
    EXPECT_EQ(settings->row(QStringLiteral("Start point")), nullptr) << "no open path selected";

    c.choose(settings->styleMenu(), QStringLiteral("Dashed"));
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Stroke style"));
    EXPECT_EQ(c.node(rect).stroke.dashes, (std::vector<double>{8, 8}));
    ASSERT_EQ(c.stroke().settings(), settings) << "the overlay survives the refresh";
    EXPECT_NE(settings->row(QStringLiteral("Dash")), nullptr);

    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    settings->window()->grab().save(QStringLiteral(PELTO_UI_PICTURES "/stroke-settings.png"));
    c.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/stroke-section.png"));

    QTest::mouseClick(&button, Qt::LeftButton);
    c.settle();
    EXPECT_FALSE(c.stroke().advancedOpen());
    EXPECT_EQ(c.stroke().settings(), nullptr);
}

} // namespace strokesectiontest
