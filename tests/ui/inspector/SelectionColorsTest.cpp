// The selection colour scan on real documents (the 4,000-layer budget, the 24-colour list, masks,
// hidden, gradient and zero-weight paints, shared and mixed tokens) and the section in a real column:
// rows, "See all", hex and opacity entries as one "Selection color" step, selecting the users.

#include "ui/inspector/SelectionColorsSection.h"

#include "InspectorColumn.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace selectioncolorstest {

using namespace pelto;

RGBA grey(int i) {
    return {double(i) / 64, 0.5, 0.25, 1};
}

struct Flat {
    Document doc;
    std::vector<NodeID> add(std::size_t count, const std::function<void(Node&, std::size_t)>& configure) {
        std::vector<NodeID> ids;
        for (std::size_t i = 0; i < count; ++i) {
            ids.push_back(doc.create(NodeKind::rectangle, std::nullopt, doc.pages().front(), std::nullopt,
                                     [&](Node& n) { configure(n, i); }));
        }
        return ids;
    }
};

TEST(SelectionColorsScan, BudgetAndListLimits) {
    struct Case {
        std::size_t layers;
        bool truncated;
    };
    for (const Case c : {Case{5000, true}, Case{4000, false}}) {
        Flat f;
        const auto ids = f.add(c.layers, [](Node& n, std::size_t i) {
            n.fills.write() = {Paint::solid(grey(int(i % 30)), 1)};
            n.strokes.write().clear();
        });
        const SelectionColorsSnapshot s = SelectionColorsSnapshot::make(f.doc, ids);
        EXPECT_EQ(s.truncated, c.truncated) << c.layers;
        EXPECT_EQ(s.ids.size(), 4000u) << c.layers;
        EXPECT_EQ(s.colors.size(), 24u) << "30 colours, the first 24 listed";
        EXPECT_EQ(s.colors.front(), grey(int((c.layers - 1) % 30))) << "the last selected layer first";
    }
}

TEST(SelectionColorsScan, WhatCountsAndTokens) {
    Flat f;
    const RGBA red{1, 0, 0, 1};
    const RGBA halfRed{1, 0, 0, 0.5};
    std::string token;
    const std::string page = "";
    {
        const std::string c = addCollection(f.doc, "Colors");
        token = *addVariable(f.doc, "brand/red", c, VariableType::color, VariableValue::makeColor(red));
    }
    std::vector<NodeID> ids;
    auto layer = [&](auto configure) {
        ids.push_back(f.doc.create(NodeKind::rectangle, std::nullopt, f.doc.pages().front(), std::nullopt,
                                   [&](Node& n) {
                                       n.fills.write().clear();
                                       n.strokes.write().clear();
                                       configure(n);
                                   }));
    };
    layer([&](Node& n) {
        Paint p = Paint::solid(red, 1);
        p.colorVariable = token;
        n.fills.write() = {p, p};
    });
    layer([&](Node& n) { n.fills.write() = {Paint::solid(halfRed, 1)}; });
    layer([&](Node& n) {
        Paint hidden = Paint::solid({0, 1, 0, 1}, 1);
        hidden.visible = false;
        n.fills.write() = {hidden, Paint::gradient(PaintKind::linearGradient, {})};
        n.stroke.weight = 0;
        n.strokes.write() = {Paint::solid({0, 0, 1, 1}, 1)};
    });
    NodeID mask;
    f.doc.create(NodeKind::frame, std::nullopt, f.doc.pages().front(), std::nullopt, [&](Node& n) {
        mask = n.id;
        n.isMask = true;
        n.fills.write().clear();
    });
    f.doc.create(NodeKind::rectangle, std::nullopt, mask, std::nullopt, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 1, 0, 1}, 1)};
    });
    ids.push_back(mask);
    SelectionColorsSnapshot s = SelectionColorsSnapshot::make(f.doc, ids);
    EXPECT_EQ(s.colors.size(), 2u)
        << "hidden, gradient, zero-weight strokes and masked children count nothing";
    EXPECT_EQ(s.tokenNames.at(red), QStringLiteral("red")) << "every use bound to one token";
    EXPECT_EQ(s.tokenNames.count(halfRed), 0u);

    layer([&](Node& n) { n.fills.write() = {Paint::solid(red, 1)}; });
    s = SelectionColorsSnapshot::make(f.doc, ids);
    EXPECT_EQ(s.tokenNames.count(red), 0u) << "an unbound use of the colour shows its hex";
}

struct Column : test::InspectorColumn {
    SelectionColorsSection& colors() const {
        return *static_cast<SelectionColorsSection*>(
            panel->designTab().slot(DesignSection::selectionColors).content());
    }
};

TEST(SelectionColorsSection, RowsEditEveryUseInOneStep) {
    Column c;
    std::vector<NodeID> ids;
    c.editor.perform("Add", [&](Document& d) {
        for (int i = 0; i < 7; ++i) {
            ids.push_back(d.create(
                NodeKind::rectangle, std::nullopt, c.editor.currentPage(), std::nullopt, [&](Node& n) {
                    n.fills.write() = {Paint::solid(i < 2 ? RGBA{1, 0, 0, 0.5} : grey(i), 1)};
                    n.strokes.write().clear();
                }));
        }
    });
    c.editor.select(ids);
    c.settle();
    SelectionColorsSection& s = c.colors();
    ASSERT_TRUE(s.section().isVisible());
    EXPECT_EQ(s.rowCount(), 5u);
    ASSERT_NE(s.moreLink(), nullptr);
    EXPECT_EQ(s.moreLink()->title(), QStringLiteral("See all 6 colors"));
    QTest::mouseClick(s.moreLink(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(s.rowCount(), 6u);
    EXPECT_EQ(s.moreLink()->title(), QStringLiteral("Show fewer"));

    // The half-transparent red is the last row (found first from the end? no: found last).
    std::size_t redRow = 0;
    for (std::size_t i = 0; i < s.snapshot().colors.size(); ++i) {
        if (s.snapshot().colors[i] == RGBA{1, 0, 0, 0.5}) {
            redRow = i;
        }
    }
    EXPECT_EQ(s.field(redRow).opacityField()->shownText(), QStringLiteral("50"));
    FieldTextField& hex = *s.field(redRow).hexField();
    QTest::mouseClick(&hex, Qt::LeftButton);
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("00FF0080"));
    QTest::keyClick(&hex, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Selection color"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c.editor.document().find(ids[std::size_t(i)])->fills->front().color, (RGBA{0, 1, 0, 0.5}))
            << "every use turns green, the typed alpha ignored";
    }

    // A live opacity gesture: several steps, one undo step.
    const std::size_t steps = c.editor.undoStack().size();
    for (const double v : {40.0, 30.0}) {
        s.replace(redRow, {0, 1, 0, v / 100}, NumberEdit::Phase::live);
    }
    s.replace(redRow, {0, 1, 0, 0.2}, NumberEdit::Phase::commit);
    c.settle();
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(c.editor.document().find(ids[0])->fills->front().color, (RGBA{0, 1, 0, 0.2}));

    QTest::mouseClick(&s.targetButton(0), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.selection().size(), 1u);
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/selection-colors.png"));
}

} // namespace selectioncolorstest
