// The export section in a real inspector column: adding settings, typing and choosing sizes, the
// button's title and its run through a fake chooser, and the preview behind the disclosure.

#include "ui/inspector/ExportSection.h"

#include "InspectorColumn.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuPanel.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace exportsectiontest {

using namespace pelto;

struct Chooser final : ExportChooser {
    std::optional<std::filesystem::path> answer;
    int asked = 0;
    std::optional<std::filesystem::path> saveFile(const QString&, const QString&) override {
        ++asked;
        return answer;
    }
    std::optional<std::filesystem::path> folder(const QString&) override {
        ++asked;
        return answer;
    }
    void alert(const QString&, const QString&) override {}
};

struct Column : test::InspectorColumn {
    NodeID add(const std::string& name) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id = d.create(NodeKind::rectangle, std::nullopt, editor.currentPage(), std::nullopt,
                          [&](Node& n) { n.name = name; });
        });
        return id;
    }
    ExportSection& section() const {
        return *static_cast<ExportSection*>(panel->designTab().slot(DesignSection::exportSettings).content());
    }
};

TEST(ExportSection, EveryRowShowsAboveTheExportButton) {
    Column c;
    const NodeID card = c.add("Card");
    c.editor.select(card);
    c.settle();
    ExportSection& s = c.section();
    QTest::mouseClick(&s.section().header(), Qt::LeftButton);
    c.settle();
    for (int i = 1; i < 5; ++i) {
        QTest::mouseClick(s.section().addButton(), Qt::LeftButton);
        c.settle();
    }
    ASSERT_EQ(s.rows().size(), 5u);
    ASSERT_NE(s.exportButton(), nullptr);
    const int buttonTop = s.exportButton()->mapTo(&s, QPoint(0, 0)).y();
    int last = -1;
    for (std::size_t i = 0; i < s.rows().size(); ++i) {
        QWidget* row = s.rows()[i].size->parentWidget();
        ASSERT_TRUE(row->isVisible()) << i;
        const QRect r(row->mapTo(&s, QPoint(0, 0)), row->size());
        EXPECT_GT(r.height(), 0) << i;
        EXPECT_LE(r.bottom(), buttonTop) << i;
        EXPECT_GT(r.top(), last) << i;
        last = r.bottom();
    }
    EXPECT_EQ(s.section().height(), s.section().heightForWidth(s.section().width()));
}

TEST(ExportSection, AddSizeAndExportThroughTheColumn) {
    Column c;
    const NodeID card = c.add("Card");
    c.editor.select(card);
    c.settle();
    ExportSection& s = c.section();
    EXPECT_TRUE(s.section().isAddMode()) << "no settings: only the header";
    QTest::mouseClick(&s.section().header(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Add export"));
    ASSERT_EQ(s.rows().size(), 1u);
    QTest::mouseClick(s.section().addButton(), Qt::LeftButton);
    c.settle();
    ASSERT_EQ(s.rows().size(), 2u);
    EXPECT_EQ(c.node(card).exportSettings->back().suffix, "@2x");
    EXPECT_EQ(s.rows()[1].size->text().text(), QStringLiteral("2x"));
    EXPECT_EQ(s.exportButton()->title(), QStringLiteral("Export Card"));

    FieldTextField& size = s.rows()[0].size->text();
    QTest::mouseClick(&size, Qt::LeftButton);
    size.selectAll();
    QTest::keyClicks(&size, QStringLiteral("512w"));
    QTest::keyClick(&size, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Export size"));
    EXPECT_EQ(c.node(card).exportSettings->front().constraint, ExportConstraint::width);

    s.rows()[1].size->openMenu();
    ASSERT_NE(s.rows()[1].size->lastMenu(), nullptr);
    std::vector<QString> checked;
    for (QAction* a : s.rows()[1].size->lastMenu()->actions()) {
        if (a->isChecked()) {
            checked.push_back(a->text());
        }
        if (a->text() == QStringLiteral("3x")) {
            a->trigger();
        }
    }
    c.panel->menus().closeAll();
    c.settle();
    EXPECT_EQ(checked, std::vector<QString>{QStringLiteral("2x")});
    EXPECT_DOUBLE_EQ(c.node(card).exportSettings->back().value, 3);

    QTemporaryDir dir;
    auto chooser = std::make_shared<Chooser>();
    chooser->answer = std::filesystem::path(dir.path().toStdString());
    s.setChooser(chooser);
    QTest::mouseClick(s.exportButton(), Qt::LeftButton);
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_TRUE(QDir(dir.path()).exists(QStringLiteral("Card.png")));
    EXPECT_TRUE(QDir(dir.path()).exists(QStringLiteral("Card@2x.png")));

    QTest::mouseClick(s.disclosure(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(s.preview(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.preview()->pending() == 0; }));
    c.settle();
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/export-section.png"));
    QTest::mouseClick(s.disclosure(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(s.preview(), nullptr);
}

} // namespace exportsectiontest
