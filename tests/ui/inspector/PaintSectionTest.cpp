// The fill section in a real inspector column, through real event routing: hex entry with Return,
// opacity, the eye and remove buttons, a drag reorder, the paint editor left of the column (one at a
// time, a second click closing it), the token list below its button, and a picture of the section.

#include "ui/inspector/PaintSection.h"

#include "InspectorColumn.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/StackRows.h"
#include "ui/paint/PaintEditor.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace paintsectiontest {

using namespace pelto;

struct Column : test::InspectorColumn {
    PaintSection& fill() const {
        return *static_cast<PaintSection*>(panel->designTab().slot(DesignSection::fill).content());
    }
    PaintStackView& stack() const { return *fill().stack(); }
    static QRect global(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }
};

NodeID threeFills(Column& c) {
    return c.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1), Paint::solid({0, 1, 0, 1}, 1),
                           Paint::solid({0, 0, 1, 1}, 1)};
    });
}

TEST(PaintSection, RowsShowTheStackTopFirstAndTakeHexAndOpacity) {
    Column c;
    const NodeID rect = threeFills(c);
    c.editor.select(rect);
    c.settle();
    PaintStackView& stack = c.stack();
    ASSERT_EQ(stack.rows().count(), 3u);
    EXPECT_EQ(stack.field(0).hexField()->text(), QStringLiteral("0000FF")) << "the last stored paint on top";
    EXPECT_NE(stack.rows().row(0).handle(), nullptr) << "three rows: handles";

    FieldTextField& hex = *stack.field(0).hexField();
    QTest::mouseClick(&hex, Qt::LeftButton, {}, QPoint(10, 16));
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("FF000080"));
    QTest::keyClick(&hex, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Fill"));
    const Paint top = c.node(rect).fills->back();
    EXPECT_EQ(top.color, (RGBA{1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(top.opacity, 128.0 / 255);
    EXPECT_EQ(stack.field(0).opacityField()->shownText(), QStringLiteral("50"));

    // Esc in the hex text leaves the paint alone.
    QTest::mouseClick(&hex, Qt::LeftButton, {}, QPoint(10, 16));
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("00FF00"));
    QTest::keyClick(&hex, Qt::Key_Escape);
    c.settle();
    EXPECT_EQ(c.node(rect).fills->back().color, (RGBA{1, 0, 0, 1}));

    // The eye hides the paint; the row stays.
    QTest::mouseClick(&c.stack().rows().row(1).eye(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Hide paint"));
    EXPECT_FALSE((*c.node(rect).fills)[1].visible);
    QTest::mouseClick(&c.stack().rows().row(2).removeButton(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Remove fill"));
    EXPECT_EQ(c.node(rect).fills->size(), 2u);
    EXPECT_EQ(c.stack().rows().count(), 2u);
}

TEST(PaintSection, DraggingTheTopRowDownReordersOnePlace) {
    Column c;
    const NodeID rect = threeFills(c);
    c.editor.select(rect);
    c.settle();
    ReorderHandle* handle = c.stack().rows().row(0).handle();
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->mapTo(&c.window, QPoint(8, 16));
    const QPoint to = from + QPoint(0, 50);
    QTest::mouseMove(&c.window, from);
    QTest::mousePress(&c.window, Qt::LeftButton, {}, from);
    for (int y = 1; y <= 50; ++y) {
        QTest::mouseMove(&c.window, from + QPoint(0, y));
    }
    QTest::mouseRelease(&c.window, Qt::LeftButton, {}, to);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Reorder"));
    EXPECT_EQ((*c.node(rect).fills)[1].color, (RGBA{0, 0, 1, 1})) << "round(50 / 40) = one place";
    EXPECT_EQ(c.stack().field(1).hexField()->text(), QStringLiteral("0000FF"));
}

TEST(PaintSection, OverlaysOpenLeftOfTheColumnAndBelowTheTokenButton) {
    Column c;
    c.editor.perform("Token", [](Document& d) {
        const std::string col = addCollection(d, "Colors");
        addVariable(d, "brand/blue", col, VariableType::color, VariableValue::makeColor({0, 0, 1, 1}));
    });
    const NodeID rect = threeFills(c);
    c.editor.select(rect);
    c.settle();
    PaintStackView& stack = c.stack();

    QTest::mouseClick(&stack.field(0).swatch(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(c.panel->openPaintEditor(), nullptr);
    const QRect editor = Column::global(*c.panel->openPaintEditor());
    EXPECT_LE(editor.right(), Column::global(*c.panel).left()) << "left of the inspector column";
    EXPECT_TRUE(stack.field(0).options().swatchActive);
    PaintEditor* open = c.panel->openPaintEditor();
    open->applyDocumentColor({1, 1, 0, 1});
    c.settle();
    EXPECT_EQ(c.panel->openPaintEditor(), open) << "the editor's own edit does not rebuild it";
    EXPECT_EQ(stack.field(0).hexField()->text(), QStringLiteral("FFFF00"));

    // Another row's swatch moves the one editor there; a second click closes it.
    QTest::mouseClick(&stack.field(1).swatch(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(stack.openPaint(), std::optional<std::size_t>(1));
    EXPECT_FALSE(stack.field(0).options().swatchActive);
    QTest::mouseClick(&stack.field(1).swatch(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(stack.openPaint(), std::nullopt);
    EXPECT_EQ(c.panel->openPaintEditor(), nullptr);

    QWidget& token = stack.tokenButton(0);
    ASSERT_TRUE(token.isVisible()) << "the document has a colour token";
    QTest::mouseClick(&token, Qt::LeftButton);
    c.settle();
    ASSERT_NE(stack.tokenList(), nullptr);
    EXPECT_GE(Column::global(*stack.tokenList()).top(), Column::global(token).bottom()) << "below the button";
    const std::optional<QRect> row = stack.tokenList()->rowRect(
        QString::fromStdString(c.editor.document().collections->front().variableIDs.front()));
    ASSERT_TRUE(row);
    QTest::mouseClick(const_cast<QWidget*>(&stack.tokenList()->rowsView()), Qt::LeftButton, {},
                      row->center());
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Fill"));
    EXPECT_TRUE(c.node(rect).fills->back().colorVariable);
    EXPECT_EQ(c.node(rect).fills->back().color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(stack.openTokens(), std::nullopt) << "picking closes the list";
    EXPECT_EQ(stack.field(0).textLabel() != nullptr, true) << "a bound paint shows its token's name";

    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/fill-section.png"));
}

TEST(PaintSection, TheEditorClosesWhenTheSelectionMovesToOtherLayers) {
    Column c;
    NodeID frame;
    NodeID rect;
    c.editor.perform("Add", [&](Document& d) {
        frame = d.create(NodeKind::frame, "Frame", c.editor.currentPage(), std::nullopt, [](Node& n) {
            n.size = {100, 100};
            n.fills.write() = {Paint::solid({1, 1, 1, 1}, 1)};
        });
        rect = d.create(NodeKind::rectangle, "Rect", frame, std::nullopt, [](Node& n) {
            n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
        });
    });
    const struct {
        const char* label;
        std::vector<NodeID> next;
    } cases[] = {{"the parent", {frame}}, {"nothing", {}}};
    for (const auto& k : cases) {
        c.editor.select(rect);
        c.settle();
        QTest::mouseClick(&c.stack().field(0).swatch(), Qt::LeftButton);
        c.settle();
        ASSERT_NE(c.panel->openPaintEditor(), nullptr) << k.label;
        c.editor.select(k.next);
        c.settle();
        EXPECT_EQ(c.panel->openPaintEditor(), nullptr) << k.label;
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* editor = dynamic_cast<PaintEditor*>(w)) {
                EXPECT_FALSE(editor->isVisible()) << k.label;
            }
        }
    }
    EXPECT_EQ(c.node(frame).fills->at(0).color, (RGBA{1, 1, 1, 1}));
    EXPECT_EQ(c.node(rect).fills->at(0).color, (RGBA{1, 0, 0, 1}));
    // The same layer selected again keeps an open editor.
    c.editor.select(rect);
    c.settle();
    QTest::mouseClick(&c.stack().field(0).swatch(), Qt::LeftButton);
    c.settle();
    c.editor.select(rect);
    c.settle();
    EXPECT_NE(c.panel->openPaintEditor(), nullptr);
}

TEST(PaintSection, AnEditorWhosePaintIsRemovedSaysItNoLongerExists) {
    Column c;
    const NodeID rect = threeFills(c);
    c.editor.select(rect);
    c.settle();
    PaintStackView& stack = c.stack();
    // The top row's editor is open when its paint goes by another road (a collaborator, an agent, an
    // undo): a click on the row's own remove button would close it as any click outside does.
    QTest::mouseClick(&stack.field(0).swatch(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(c.panel->openPaintEditor(), nullptr);
    ASSERT_EQ(stack.openPaint(), std::optional<std::size_t>(2));
    const auto setFills = [&](std::vector<Paint> fills) {
        c.editor.update("Fills", std::vector<NodeID>{rect}, [&](Node& n) { n.fills.write() = fills; });
        c.settle();
    };
    setFills({Paint::solid({1, 0, 0, 1}, 1), Paint::solid({0, 1, 0, 1}, 1)});
    const auto saysGone = [&] {
        PaintEditor* open = c.panel->openPaintEditor();
        if (open == nullptr || !open->isVisible())
            return false;
        for (QLabel* label : open->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("This paint no longer exists"))
                return true;
        return false;
    };
    EXPECT_EQ(stack.openPaint(), std::optional<std::size_t>(2)) << "the editor stays with its index";
    EXPECT_TRUE(saysGone());
    for (std::size_t row = 0; row < 2; ++row)
        EXPECT_FALSE(stack.field(row).options().swatchActive) << row;
    // A third paint puts the index back in the list: its row's editor edits it.
    setFills({Paint::solid({1, 0, 0, 1}, 1), Paint::solid({0, 1, 0, 1}, 1), Paint::solid({1, 1, 0, 1}, 1)});
    EXPECT_TRUE(stack.field(0).options().swatchActive);
    ASSERT_NE(c.panel->openPaintEditor(), nullptr);
    EXPECT_FALSE(saysGone());
    // Gone again, then closed from outside: it ends.
    setFills({Paint::solid({1, 0, 0, 1}, 1)});
    EXPECT_TRUE(saysGone());
    c.panel->overlays().closeAll();
    c.settle();
    EXPECT_EQ(stack.openPaint(), std::nullopt);
    EXPECT_EQ(c.panel->openPaintEditor(), nullptr);
    // With no paint left the section lists nothing to stand beside: the editor closes.
    QTest::mouseClick(&stack.field(0).swatch(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(c.panel->openPaintEditor(), nullptr);
    setFills({});
    EXPECT_EQ(c.panel->openPaintEditor(), nullptr);
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* editor = dynamic_cast<PaintEditor*>(w)) {
            EXPECT_FALSE(editor->isVisible());
        }
    }
}

TEST(PaintSection, MixedListsOfferReplacing) {
    Column c;
    const NodeID a = threeFills(c);
    const NodeID b = c.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 1, 1, 1}, 1)};
    });
    c.editor.select(std::vector<NodeID>{a, b});
    c.settle();
    EXPECT_TRUE(c.stack().mixedText().isVisible());
    IconButton* add = c.fill().section().addButton();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Add fill"));
    EXPECT_EQ(c.node(a).fills->size(), 1u);
    EXPECT_EQ(c.node(b).fills->size(), 1u);
    EXPECT_EQ(c.node(a).fills->front().color, *RGBA::fromHex("D9D9D9"));
}

} // namespace paintsectiontest

namespace paintsectiontest {

TEST(PaintSection, AnImageRowShowsThePictureInItsSwatch) {
    Column c;
    QImage magenta(48, 32, QImage::Format_RGB32);
    magenta.fill(QColor(255, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(magenta.save(&buffer, "PNG"));
    std::string hash;
    c.editor.perform("Image", [&](Document& d) {
        hash = d.addImage(std::vector<std::uint8_t>(png.begin(), png.end()))->hash();
    });
    const NodeID rect = c.add(NodeKind::rectangle,
                              [&](Node& n) { n.fills.write() = {Paint::image(hash, ImageScaleMode::fill)}; });
    c.editor.select(rect);
    c.settle();
    PaintField& field = c.stack().field(0);
    ASSERT_TRUE(field.options().image.has_value()) << "the row has the picture, not a placeholder";
    QWidget& swatch = field.swatch();
    const QImage shown = swatch.grab().toImage();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.green(), 60) << "the swatch draws the image";
}

} // namespace paintsectiontest
