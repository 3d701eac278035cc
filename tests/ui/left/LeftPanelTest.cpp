// The left panel shell with a real editor: the shared tab setting, the selection rule, the collapse
// and find requests, the find bar's results area and Replace all.

#include "LeftFixture.h"

#include "core/model/TextData.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/left/FindBar.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/left/LeftPanel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>

namespace pelto::test {
namespace {

struct PanelFixture : LeftFixture {
    MenuPanel::Session menus{clock};
    NodeID frame, logo, title, other;
    std::unique_ptr<LeftPanel> panel;

    PanelFixture() {
        frame = add(NodeKind::frame, page, "Card");
        logo = add(NodeKind::rectangle, frame, "Logo");
        title = add(NodeKind::text, frame, "Title",
                    [](Node& n) { n.text = TextData(u"Hello world", TextStyle{}); });
        other = doc.addPage("Second");
        for (const char* name : {"Logo mark", "Logo big", "Logo small"}) {
            add(NodeKind::rectangle, other, name);
        }
        start();
        panel = std::make_unique<LeftPanel>(editor(), menus, LeftPanel::Options{});
        panel->resize(280, 600);
        panel->show();
        turn();
    }
};

/// Every test starts from the default tab, whatever an earlier one stored.
class LeftPanelTest : public ::testing::Test {
protected:
    void SetUp() override { LeftPanel::storeTab(LeftPanel::Tab::layers); }
};

TEST_F(LeftPanelTest, TheTabIsOneStoredSettingAllPanelsFollow) {
    PanelFixture one;
    PanelFixture two;
    auto* pages = one.panel->findChild<QWidget*>(QStringLiteral("PeltoLeftTabPages"));
    ASSERT_TRUE(pages);
    QTest::mouseClick(pages, Qt::LeftButton);
    EXPECT_EQ(one.panel->tab(), LeftPanel::Tab::pages);
    EXPECT_EQ(two.panel->tab(), LeftPanel::Tab::pages);
    EXPECT_EQ(QSettings().value(QStringLiteral("leftPanel.tab")).toString(), QStringLiteral("pages"));
    EXPECT_EQ(LeftPanel::storedTab(), LeftPanel::Tab::pages);
    const std::pair<const char*, LeftPanel::Tab> stored[] = {
        {"assets", LeftPanel::Tab::assets}, {"theme", LeftPanel::Tab::theme},
        {"Layers", LeftPanel::Tab::layers}, {"", LeftPanel::Tab::layers},
        {"bogus", LeftPanel::Tab::layers},
    };
    for (const auto& [raw, tab] : stored) {
        QSettings().setValue(QStringLiteral("leftPanel.tab"), QString::fromLatin1(raw));
        EXPECT_EQ(LeftPanel::storedTab(), tab) << raw;
    }
}

TEST_F(LeftPanelTest, SelectionRule) {
    struct Case {
        LeftPanel::Tab from;
        bool canvasPick;
        bool empty;
        LeftPanel::Tab to;
    };
    const Case cases[] = {
        {LeftPanel::Tab::pages, false, false, LeftPanel::Tab::layers},
        {LeftPanel::Tab::assets, false, false, LeftPanel::Tab::assets},
        {LeftPanel::Tab::assets, true, false, LeftPanel::Tab::layers},
        {LeftPanel::Tab::theme, true, false, LeftPanel::Tab::layers},
        {LeftPanel::Tab::pages, false, true, LeftPanel::Tab::pages},
    };
    for (const Case& c : cases) {
        PanelFixture f;
        f.editor().select(f.logo);
        turn();
        LeftPanel::storeTab(c.from);
        CanvasPick::inProgress = c.canvasPick;
        if (c.empty) {
            f.editor().clearSelection();
        } else {
            f.editor().select(f.frame);
        }
        CanvasPick::inProgress = false;
        EXPECT_EQ(f.panel->tab(), c.to) << static_cast<int>(c.from) << c.canvasPick << c.empty;
    }
}

TEST_F(LeftPanelTest, CollapseRequestsAreForTheirOwnEditor) {
    PanelFixture f;
    PanelFixture other;
    f.editor().select(f.logo);
    turn();
    ASSERT_TRUE(f.panel->tree().expanded().contains(f.frame));
    commands::requestCollapseLayers(other.editor());
    EXPECT_TRUE(f.panel->tree().expanded().contains(f.frame));
    commands::requestCollapseLayers(f.editor());
    EXPECT_TRUE(f.panel->tree().expanded().empty());
    EXPECT_EQ(f.panel->tree().rows().size(), 1u);
}

TEST_F(LeftPanelTest, FindRequestsOpenWithAQueryAndClose) {
    PanelFixture f;
    PanelFixture other;
    LeftPanel::storeTab(LeftPanel::Tab::assets);
    commands::requestFind(other.editor(), {.query = std::string("Logo")});
    EXPECT_FALSE(f.panel->searching());
    commands::requestFind(f.editor(), {.query = std::string("Logo")});
    turn();
    EXPECT_EQ(f.panel->tab(), LeftPanel::Tab::layers);
    EXPECT_TRUE(f.panel->searching());
    EXPECT_EQ(f.panel->findBar().field().text(), QStringLiteral("Logo"));
    EXPECT_EQ(f.panel->tree().query(), "Logo");
    ASSERT_EQ(f.panel->tree().rows().size(), 1u);
    EXPECT_EQ(f.panel->tree().rows()[0].id, f.logo);
    EXPECT_EQ(commands::viewOptions(f.editor()).findQuery(), "Logo");
    commands::requestFind(f.editor(), {.query = std::nullopt, .close = true});
    EXPECT_FALSE(f.panel->searching());
    EXPECT_TRUE(f.panel->findBar().field().text().isEmpty());
    EXPECT_EQ(f.panel->tree().query(), "");
}

TEST_F(LeftPanelTest, ResultsOnOtherPages) {
    PanelFixture f;
    f.panel->openSearch();
    f.panel->findBar().setQuery(QStringLiteral("Logo "));
    ASSERT_EQ(f.panel->tree().rows().size(), 1u);
    EXPECT_FALSE(f.panel->findResults().isVisibleTo(f.panel.get())) << "matches here: only the list";
    f.panel->findBar().setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(f.panel->tree().rows().empty());
    EXPECT_EQ(f.panel->findResults().emptyText().text(), QStringLiteral("No results on this page"));
    EXPECT_FALSE(f.panel->layersList().isVisibleTo(f.panel.get()));
    EXPECT_FALSE(f.panel->findResults().otherPagesLink().isVisibleTo(f.panel.get()))
        << "none elsewhere either";
    // Three on the other page only.
    f.editor().update("Rename", std::vector<NodeID>{f.logo}, [](Node& n) { n.name = "Brand"; });
    turn();
    f.panel->findBar().setQuery(QStringLiteral("Logo"));
    EXPECT_TRUE(f.panel->tree().rows().empty());
    LinkButton& link = f.panel->findResults().otherPagesLink();
    ASSERT_TRUE(link.isVisibleTo(f.panel.get()));
    EXPECT_EQ(link.title(), QStringLiteral("See results on other pages (3)"));
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_TRUE(f.panel->tree().searchAllPages());
    EXPECT_EQ(f.panel->tree().rows().size(), 3u);
    EXPECT_TRUE(f.panel->tree().rows()[0].name.endsWith(QStringLiteral("  \u00B7  Second")));
    EXPECT_TRUE(f.panel->layersList().isVisibleTo(f.panel.get()));
    ASSERT_TRUE(f.panel->findResults().thisPageLink().isVisibleTo(f.panel.get()));
    QTest::mouseClick(&f.panel->findResults().thisPageLink(), Qt::LeftButton);
    EXPECT_FALSE(f.panel->tree().searchAllPages());
    EXPECT_EQ(f.panel->findResults().emptyText().text(), QStringLiteral("No results on this page"));
    f.panel->closeSearch();
    EXPECT_FALSE(f.panel->tree().searchAllPages());
}

TEST_F(LeftPanelTest, NoResultsInTheFile) {
    PanelFixture f;
    f.panel->openSearch();
    f.panel->tree().setSearchAllPages(true);
    f.panel->findBar().setQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(f.panel->findResults().emptyText().text(), QStringLiteral("No results in this file"));
    EXPECT_FALSE(f.panel->findResults().otherPagesLink().isVisibleTo(f.panel.get()));
}

TEST_F(LeftPanelTest, ReturnSelectsTheListedRowsAndBlanksListEverything) {
    PanelFixture f;
    f.panel->openSearch();
    f.panel->findBar().setQuery(QStringLiteral("   "));
    EXPECT_EQ(f.panel->tree().rows().size(), 1u) << "blanks show the page";
    QTest::keyClick(&f.panel->findBar().field(), Qt::Key_Return);
    EXPECT_EQ(f.editor().selection(), std::vector<NodeID>{f.frame});
}

TEST_F(LeftPanelTest, ReplaceAllIsOneStepOverTexts) {
    PanelFixture f;
    f.panel->openSearch();
    FindBar& bar = f.panel->findBar();
    std::unique_ptr<QMenu> menu = bar.optionsMenu();
    bar.setReplacing(true);
    EXPECT_TRUE(bar.optionsChanged()) << "the replace row counts as a changed option";
    bar.replacementField().setText(QStringLiteral("there"));
    QTest::keyClick(&bar.replacementField(), Qt::Key_Return);
    EXPECT_EQ(f.steps(), 0u) << "an empty find text replaces nothing";
    bar.setQuery(QStringLiteral("WORLD"));
    QTest::keyClick(&bar.replacementField(), Qt::Key_Return);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Replace");
    EXPECT_EQ(f.n(f.title).text->get().characters, u"Hello there");
    EXPECT_EQ(f.n(f.title).name, "Title") << "names are never changed here";
    f.editor().undo();
    EXPECT_EQ(f.n(f.title).text->get().characters, u"Hello world");
}

TEST_F(LeftPanelTest, ViewOnlyNoteFollowsEditRights) {
    PanelFixture f;
    EXPECT_FALSE(f.panel->viewOnlyNote().isVisibleTo(f.panel.get()));
    f.editor().setCanEdit(false);
    turn();
    EXPECT_TRUE(f.panel->viewOnlyNote().isVisibleTo(f.panel.get()));
    f.editor().setCanEdit(true);
    turn();
    EXPECT_FALSE(f.panel->viewOnlyNote().isVisibleTo(f.panel.get()));
}

TEST_F(LeftPanelTest, MainMenuButtonAsksTheApplication) {
    LeftFixture f;
    f.add(NodeKind::frame, f.page, "Card");
    f.start();
    MenuPanel::Session menus(f.clock);
    QWidget* anchor = nullptr;
    LeftPanel panel(f.editor(), menus, {.showMainMenu = [&](QWidget& at) { anchor = &at; }});
    panel.resize(280, 600);
    panel.show();
    turn();
    auto* button = panel.findChild<QWidget*>(QStringLiteral("PeltoMainMenuButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(anchor, button);
}

TEST_F(LeftPanelTest, PanelPicture) {
    PanelFixture f;
    f.editor().select(f.logo);
    turn();
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    f.panel->grab().save(QStringLiteral(PELTO_UI_PICTURES "/left-panel.png"));
    f.panel->openSearch();
    f.panel->findBar().setQuery(QStringLiteral("Logo"));
    f.panel->tree().setQuery("mark");
    f.panel->grab().save(QStringLiteral(PELTO_UI_PICTURES "/left-panel-find.png"));
}

} // namespace
} // namespace pelto::test
