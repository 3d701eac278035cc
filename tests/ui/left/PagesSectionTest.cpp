// The Pages tab: the snapshot, drag targets, clicks, renames, reordering and the menus.

#include "LeftFixture.h"

#include "commands/PageCommands.h"
#include "ui/controls/MenuPanel.h"
#include "ui/left/PagesSection.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

namespace pelto::test {
namespace {

struct PagesFixture : LeftFixture {
    MenuPanel::Session menus{clock};
    std::vector<NodeID> pages;
    std::unique_ptr<PagesSection> section;

    explicit PagesFixture(int count = 5) {
        doc.mutate(page, [](Node& n) { n.name = "P1"; });
        pages.push_back(page);
        for (int i = 2; i <= count; ++i) {
            pages.push_back(doc.addPage("P" + std::to_string(i)));
        }
        start();
        section = std::make_unique<PagesSection>(editor(), menus);
        section->resize(280, 400);
        section->show();
        turn();
    }
    /// The centre of page row `index`.
    static QPoint row(int index) {
        return QPoint(100, static_cast<int>(PagesSection::headerH) + index * 32 + 16);
    }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const NodeID id : ed->document().pages()) {
            names.push_back(ed->document().find(id)->name);
        }
        return names;
    }
    void refresh() { section->setSnapshot(PagesSnapshot::make(editor())); }
};

std::vector<std::string> pageMenuTitles(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu.actions()) {
        out.push_back(a->isSeparator() ? "—" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    }
    return out;
}

TEST(PagesSectionTest, DragTargets) {
    struct Case {
        int from;
        double rows;
        int target;
    };
    const Case cases[] = {{2, 1.4, 3},  {2, 1.6, 4}, {2, -10, 0}, {2, 0.4, 2},
                          {2, -0.5, 1}, {2, 0.5, 3}, {4, 3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(PagesSection::targetIndex(c.from, c.rows * 32, 32, 5), c.target)
            << c.from << " by " << c.rows;
    }
    EXPECT_EQ(PagesSection::targetIndex(0, 100, 32, 0), 0) << "no pages";
}

TEST(PagesSectionTest, DraggingAPageReordersIt) {
    struct Case {
        double rows;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {1.4, {"P1", "P2", "P4", "P3", "P5"}},
        {1.6, {"P1", "P2", "P4", "P5", "P3"}},
        {-10, {"P3", "P1", "P2", "P4", "P5"}},
        {0.3, {"P1", "P2", "P3", "P4", "P5"}},
    };
    for (const Case& c : cases) {
        PagesFixture f;
        const QPoint start = PagesFixture::row(2);
        const QPoint end = start + QPoint(0, static_cast<int>(std::lround(c.rows * 32)));
        QTest::mousePress(f.section.get(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.section.get(), start + QPoint(0, c.rows > 0 ? 8 : -8));
        QTest::mouseMove(f.section.get(), end);
        QTest::mouseRelease(f.section.get(), Qt::LeftButton, {}, end);
        turn();
        EXPECT_EQ(f.order(), c.order) << c.rows;
    }
}

TEST(PagesSectionTest, ClickSwitchesAndDoubleClickRenames) {
    PagesFixture f;
    QTest::mouseClick(f.section.get(), Qt::LeftButton, {}, PagesFixture::row(1));
    EXPECT_EQ(f.editor().currentPage(), f.pages[1]);
    QTest::mouseDClick(f.section.get(), Qt::LeftButton, {}, PagesFixture::row(3));
    EXPECT_EQ(f.editor().currentPage(), f.pages[3]);
    ASSERT_TRUE(f.section->renameField());
    EXPECT_EQ(f.section->renaming(), f.pages[3]);
    f.section->renameField()->setText(QStringLiteral("  Home\t"));
    QTest::keyClick(f.section->renameField(), Qt::Key_Return);
    EXPECT_EQ(f.editor().document().find(f.pages[3])->name, "Home");
    EXPECT_FALSE(f.section->renaming());
    // Empty and unchanged names keep the page as it was.
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral("Home")}) {
        const std::size_t steps = f.steps();
        f.section->beginRename(3);
        f.section->renameField()->setText(typed);
        QTest::keyClick(f.section->renameField(), Qt::Key_Return);
        EXPECT_EQ(f.steps(), steps);
        EXPECT_EQ(f.editor().document().find(f.pages[3])->name, "Home");
    }
    f.section->beginRename(0);
    f.section->renameField()->setText(QStringLiteral("Gone"));
    QTest::keyClick(f.section->renameField(), Qt::Key_Escape);
    EXPECT_EQ(f.editor().document().find(f.pages[0])->name, "P1");
    f.editor().setCanEdit(false);
    f.section->beginRename(0);
    EXPECT_FALSE(f.section->renameField()) << "view-only";
}

TEST(PagesSectionTest, Menus) {
    {
        PagesFixture f(1);
        EXPECT_EQ(pageMenuTitles(*f.section->contextMenu(0)),
                  (std::vector<std::string>{"Rename", "Duplicate page", "Use as briefing page", "—",
                                            "Delete page (off)"}));
        EXPECT_EQ(pageMenuTitles(*f.section->addMenu()), (std::vector<std::string>{"Page", "Briefing page"}));
    }
    PagesFixture f(3);
    f.editor().makeBriefingPage(f.pages[1]);
    turn();
    f.refresh();
    EXPECT_EQ(pageMenuTitles(*f.section->contextMenu(1)),
              (std::vector<std::string>{"Rename", "Duplicate page", "Turn into ordinary page", "—",
                                        "Delete page"}));
    EXPECT_EQ(pageMenuTitles(*f.section->contextMenu(0)),
              (std::vector<std::string>{"Rename", "Duplicate page", "—", "Delete page"}));
    EXPECT_EQ(pageMenuTitles(*f.section->addMenu()), (std::vector<std::string>{"Page", "Open briefing"}));
    const auto menu = f.section->contextMenu(2);
    menu->actions().back()->trigger();
    EXPECT_EQ(f.editor().document().pages().size(), 2u);
}

TEST(PagesSectionTest, HoverFollowsThePointer) {
    PagesFixture f;
    QTest::mouseMove(f.section.get(), PagesFixture::row(1));
    EXPECT_EQ(f.section->hovered(), f.pages[1]);
    QTest::mouseMove(f.section.get(), PagesFixture::row(2));
    EXPECT_EQ(f.section->hovered(), f.pages[2]);
    QTest::mouseMove(f.section.get(), QPoint(100, 380));
    EXPECT_FALSE(f.section->hovered());
}

TEST(PagesSectionTest, ManyPagesScrollUnderTheHeader) {
    PagesFixture f(30);
    EXPECT_DOUBLE_EQ(f.section->maxScroll(), 30 * 32 + 8 - (400 - PagesSection::headerH));
    EXPECT_EQ(f.section->rowAt(PagesFixture::row(0).y()), 0);
    QWheelEvent down(QPointF(100, 200), f.section->mapToGlobal(QPointF(100, 200)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.section.get(), &down);
    EXPECT_DOUBLE_EQ(f.section->scroll(), 32);
    EXPECT_EQ(f.section->rowAt(PagesFixture::row(0).y()), 1) << "the rows moved up by one";
    EXPECT_FALSE(f.section->rowAt(PagesSection::headerH - 1)) << "the header stays";
    f.section->setScroll(1e9);
    EXPECT_DOUBLE_EQ(f.section->scroll(), f.section->maxScroll());
    QTest::mouseClick(f.section.get(), Qt::LeftButton, {}, QPoint(100, 400 - 16 - 8));
    EXPECT_EQ(f.editor().currentPage(), f.pages[29]) << "the last page is reachable";
}

TEST(PagesSectionTest, SnapshotListsMissingPagesAsPage) {
    PagesFixture f(2);
    const PagesSnapshot snapshot = PagesSnapshot::make(f.editor());
    ASSERT_EQ(snapshot.pages.size(), 2u);
    EXPECT_EQ(snapshot.pages[1].name, "P2");
    EXPECT_EQ(snapshot.current, f.page);
    EXPECT_FALSE(snapshot.viewOnly);
    EXPECT_EQ(snapshot.fileName, f.editor().document().name);
}

} // namespace
} // namespace pelto::test
