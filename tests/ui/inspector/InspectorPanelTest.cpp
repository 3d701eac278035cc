// The inspector column on a real editor: which sections show for a selection, tool and tab; the tab
// and the prototype mode following each other; view-only input; the snapshot throttle; redraws of
// changed records only; present requests; the variables window.

#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorHeader.h"
#include "ui/inspector/PageSection.h"
#include "ui/inspector/ThemeModeControls.h"
#include "ui/inspector/VariablesWindow.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/ShownInitialCases.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/PrototypeCenter.h"
#include "ui/paint/PaintEditor.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace inspectortest {

using namespace pelto;
using D = DesignSection;

struct Column {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    InspectorPanel* panel;

    Column() {
        window.setGeometry(0, 0, 800, 900);
        panel = new InspectorPanel(editor, clock, {}, &window);
        panel->setGeometry(560, 0, 240, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    NodeID add(NodeKind kind, const std::function<void(Node&)>& configure = {}) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id = d.create(kind, std::nullopt, editor.currentPage(), std::nullopt, configure);
        });
        return id;
    }
    void settle() { clock->advance(0.3); }
};

TEST(InspectorColumn, SectionsFollowSelectionToolAndTab) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle);
    const NodeID text =
        c.add(NodeKind::text, [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle{})); });
    NodeID group;
    c.editor.perform("Group", [&](Document& d) {
        group = d.create(NodeKind::group, std::nullopt, c.editor.currentPage());
        d.create(NodeKind::rectangle, std::nullopt, group);
    });
    struct Case {
        const char* label;
        std::vector<NodeID> selection;
        Tool tool;
        std::vector<D> shown;
    };
    const Case cases[] = {
        {"nothing", {}, Tool::move, {D::page, D::briefing, D::agents}},
        {"rectangle",
         {rect},
         Tool::move,
         {D::header, D::moodboard, D::position, D::layout, D::appearance, D::shaders, D::fill, D::stroke,
          D::effects, D::exportSettings}},
        {"text",
         {text},
         Tool::move,
         {D::header, D::moodboard, D::position, D::layout, D::appearance, D::text, D::shaders, D::fill,
          D::stroke, D::effects, D::exportSettings}},
        {"group",
         {group},
         Tool::move,
         {D::header, D::moodboard, D::position, D::layout, D::appearance, D::shaders, D::effects,
          D::selectionColors, D::exportSettings}},
        {"scale tool", {rect}, Tool::scale, {D::header, D::moodboard, D::position, D::layout, D::scale}},
    };
    for (const Case& k : cases) {
        c.editor.setTool(k.tool);
        c.editor.select(k.selection);
        c.settle();
        EXPECT_EQ(c.panel->designTab().shownSections(), k.shown) << k.label;
        EXPECT_TRUE(c.panel->designTab().isVisible()) << k.label;
    }
    c.editor.setTool(Tool::frame);
    c.settle();
    EXPECT_TRUE(c.panel->framePresets().isVisible());
    EXPECT_FALSE(c.panel->designTab().isVisible());
    c.editor.setTool(Tool::move);
    c.settle();
    EXPECT_TRUE(c.panel->designTab().isVisible());
}

TEST(InspectorColumn, TabAndPrototypeModeFollowEachOther) {
    Column c;
    QTest::mouseClick(&c.panel->tabButton(InspectorPanel::Tab::prototype), Qt::LeftButton);
    EXPECT_TRUE(c.editor.prototypeMode());
    EXPECT_TRUE(c.panel->prototypeTab().isVisible());
    c.editor.setPrototypeMode(false);
    EXPECT_EQ(c.panel->tab(), InspectorPanel::Tab::design);
    EXPECT_FALSE(c.panel->prototypeTab().isVisible());
    c.editor.setPrototypeMode(true);
    EXPECT_EQ(c.panel->tab(), InspectorPanel::Tab::prototype);
    QTest::mouseClick(&c.panel->tabButton(InspectorPanel::Tab::design), Qt::LeftButton);
    EXPECT_FALSE(c.editor.prototypeMode());
}

TEST(InspectorColumn, ViewOnlyIgnoresClicksButForExport) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle);
    int positionClicks = 0;
    int exportClicks = 0;
    c.panel->designTab().slot(D::position).setContent(new SecondaryButton(QStringLiteral("Align"), [&] {
        ++positionClicks;
    }));
    c.panel->designTab()
        .slot(D::exportSettings)
        .setContent(new SecondaryButton(QStringLiteral("Export"), [&] { ++exportClicks; }));
    c.editor.select(rect);
    c.settle();
    c.editor.setCanEdit(false);
    c.settle();
    QWidget* align = c.panel->designTab().slot(D::position).content();
    QWidget* exporter = c.panel->designTab().slot(D::exportSettings).content();
    ASSERT_TRUE(align->isVisible());
    QTest::mouseClick(align, Qt::LeftButton);
    QTest::mouseClick(exporter, Qt::LeftButton);
    EXPECT_EQ(positionClicks, 0);
    EXPECT_EQ(exportClicks, 1);
    EXPECT_TRUE(align->isEnabled()) << "nothing is dimmed";
    c.editor.setCanEdit(true);
    c.settle();
    QTest::mouseClick(align, Qt::LeftButton);
    EXPECT_EQ(positionClicks, 1);
}

TEST(InspectorColumn, SnapshotThrottledAbove400Selected) {
    for (const std::size_t count : {std::size_t{400}, std::size_t{401}}) {
        Column c;
        std::vector<NodeID> ids;
        c.editor.perform("Add", [&](Document& d) {
            for (std::size_t i = 0; i < count; ++i) {
                ids.push_back(d.create(NodeKind::rectangle, std::nullopt, c.editor.currentPage()));
            }
        });
        c.editor.select(ids);
        c.settle();
        const auto edit = [&] {
            c.editor.update("Opacity", std::vector<NodeID>{ids[0]},
                            [](Node& n) { n.opacity = n.opacity / 2; });
            c.clock->advance(Editor::publishInterval + 0.01);
        };
        const int before = c.panel->design().computeCount();
        edit();
        edit();
        const int soon = c.panel->design().computeCount() - before;
        if (count == 400) {
            EXPECT_EQ(soon, 2) << count;
        } else {
            EXPECT_EQ(soon, 1) << "the second rebuild waits for 0.25 s after the first, " << count;
            c.clock->advance(0.25);
            EXPECT_EQ(c.panel->design().computeCount() - before, 2) << count;
        }
    }
}

TEST(InspectorColumn, OnlyChangedRecordsRedraw) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle);
    SectionSlot& position = c.panel->designTab().slot(D::position);
    position.update = recordUpdate<DesignSnapshot::Position>(
        position, [](const DesignSnapshot& s) -> const DesignSnapshot::Position& { return s.position; }, {});
    SectionSlot& fill = c.panel->designTab().slot(D::fill);
    c.editor.select(rect);
    c.settle();
    const int positionBefore = position.redraws();
    const int fillBefore = fill.redraws();
    c.editor.update("Fill", std::nullopt, [](Node& n) { n.fills.write() = {Paint::solid({0, 0, 1, 1}, 1)}; });
    c.settle();
    EXPECT_EQ(position.redraws(), positionBefore);
    EXPECT_EQ(fill.redraws(), fillBefore + 1);
}

TEST(InspectorColumn, TheFillRowOpensThePaintEditorOnTheRealFill) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
    });
    c.editor.select(rect);
    c.settle();
    c.panel->editFill(0);
    PaintEditor* pe = c.panel->openPaintEditor();
    ASSERT_NE(pe, nullptr);
    const std::size_t steps = c.editor.undoStack().size();
    pe->applyDocumentColor({0, 1, 0, 1});
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(c.editor.undoName(), std::optional<std::string>("Fill"));
    EXPECT_EQ(c.editor.document().find(rect)->fills->front().color, (RGBA{0, 1, 0, 1}));
}

TEST(InspectorHeader, PresentRequestsCarryTheirOwnEditor) {
    Column a;
    Column b;
    std::vector<std::pair<Editor*, FlowRequest>> posted;
    QObject receiver;
    QObject::connect(
        &PrototypeCenter::instance(), &PrototypeCenter::presentFlow, &receiver,
        [&](Editor* editor, const FlowRequest& request) { posted.emplace_back(editor, request); });
    QTest::mouseClick(&a.panel->header().playButton(), Qt::LeftButton);
    a.panel->header().openPresentMenu();
    QMenu* menu = a.panel->header().lastMenu();
    ASSERT_NE(menu, nullptr);
    QAction* preview = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QStringLiteral("Preview"))) {
            preview = action;
        }
    }
    ASSERT_NE(preview, nullptr);
    preview->trigger();
    a.clock->runDue();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, &a.editor);
    EXPECT_EQ(posted[1].first, &a.editor);
    EXPECT_EQ(posted[0].second.mode, "present");
    EXPECT_EQ(posted[1].second.mode, "preview");
    EXPECT_FALSE(posted[1].second.frame.has_value());
}

TEST(InspectorHeader, TheOwnAvatarShowsAndFollowsTheProfile) {
    Column c;
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")).toStdString());
    UserProfile profile(settings, std::nullopt);
    ASSERT_TRUE(profile.update("Ada", std::nullopt));
    InspectorHeader& header = c.panel->header();
    header.setProfile(&profile);
    ASSERT_NE(header.ownAvatar(), nullptr);
    const auto own = [&] { return header.ownAvatar()->avatars().front(); };
    EXPECT_EQ(own().text, QStringLiteral("A"));
    EXPECT_EQ(own().help, QStringLiteral("Ada (you)"));
    EXPECT_FALSE(own().photo.has_value()) << "no photo: the initial";

    // A new name and a photo, as the profile editor stores them: the header shows both at once.
    QImage green(32, 32, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "JPG", 95));
    ASSERT_TRUE(profile.update("Grace", jpeg.toStdString()));
    EXPECT_EQ(own().text, QStringLiteral("G"));
    EXPECT_EQ(own().help, QStringLiteral("Grace (you)"));
    ASSERT_TRUE(own().photo.has_value());
    auto& avatar = const_cast<AvatarRow&>(*header.ownAvatar());
    const QImage picture = avatar.grab().toImage();
    const QColor middle = picture.pixelColor(AvatarRow::margin + AvatarRow::halo / 2, picture.height() / 2);
    EXPECT_GT(middle.green(), 150) << "the photo is drawn, not the initial on the profile colour";
    EXPECT_LT(middle.red(), 80);

    header.openOwnMenu();
    ASSERT_NE(header.lastMenu(), nullptr);
    EXPECT_EQ(header.lastMenu()->actions().front()->text(), QStringLiteral("Grace"));
    header.lastMenu()->close();
}

TEST(InspectorHeader, CollaboratorsShowTheirPhotosFromThePeopleDirectory) {
    Column c;
    ProfileDirectory people(std::nullopt);
    InspectorHeader& header = c.panel->header();
    header.setPeople(&people);
    Peer bea;
    bea.id = 7;
    bea.state.name = "Bea";
    bea.state.user = "_bea";
    c.editor.presence().update({bea});
    QApplication::processEvents();
    const PeerAvatars& row = header.peerAvatars();
    ASSERT_EQ(row.avatars().size(), 1u);
    EXPECT_FALSE(row.avatars().front().photo.has_value()) << "nobody known yet: the initial";

    // Her profile arrives: the avatar shows it at once.
    QImage green(32, 32, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "JPG", 95));
    people.store("_bea", {.name = "Bea", .photo = jpeg.toStdString(), .version = 1, .fetched = 1});
    ASSERT_EQ(row.avatars().size(), 1u);
    ASSERT_TRUE(row.avatars().front().photo.has_value());
    const QImage picture = const_cast<PeerAvatars&>(row).grab().toImage();
    const QColor middle = picture.pixelColor(AvatarRow::margin + AvatarRow::halo / 2, picture.height() / 2);
    EXPECT_GT(middle.green(), 150) << "the photo is drawn, not the initial on her colour";
    EXPECT_LT(middle.red(), 80);
}

// The header's own avatar and a collaborator's show the first character of the name that draws
// something, as the inbox does for the same names.
TEST(InspectorHeader, AvatarsShowTheFirstCharacterOfTheNameThatShows) {
    Column c;
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")).toStdString());
    UserProfile profile(settings, std::nullopt);
    InspectorHeader& header = c.panel->header();
    header.setProfile(&profile);
    for (const test::ShownInitialCase& row : test::shownInitialCases()) {
        SCOPED_TRACE(row.name);
        const QString initial = QString::fromStdString(row.initial);
        Peer peer;
        peer.id = 7;
        peer.state.name = row.typed;
        peer.state.user = "_peer";
        c.editor.presence().update({peer});
        QApplication::processEvents();
        const PeerAvatars& peers = header.peerAvatars();
        ASSERT_EQ(peers.avatars().size(), 1u);
        EXPECT_EQ(peers.avatars().front().text, initial) << "a collaborator's avatar";
        // A name the profile takes at all: one with more than white space.
        if (UserProfile::clean(row.typed)) {
            ASSERT_TRUE(profile.update(row.typed, std::nullopt));
            ASSERT_NE(header.ownAvatar(), nullptr);
            EXPECT_EQ(header.ownAvatar()->avatars().front().text, initial) << "the own avatar";
        }
    }
}

TEST(InspectorHeader, ShareKeepsItsSizeAndOpensItsPanel) {
    Column c;
    const QSize share = c.panel->header().shareButton().size();
    EXPECT_GE(share.width(), 72);
    EXPECT_EQ(share.height(), 32);
    c.panel->header().toggleShare();
    EXPECT_TRUE(c.panel->header().isShareOpen());
    c.panel->header().toggleShare();
    EXPECT_FALSE(c.panel->header().isShareOpen());
}

TEST(VariablesWindow, OnePerEditor) {
    Column a;
    Column b;
    QWidget* first = VariablesWindow::show(a.editor, &a.window);
    EXPECT_EQ(VariablesWindow::show(a.editor, &a.window), first);
    VariablesWindow::show(b.editor, &b.window);
    EXPECT_EQ(VariablesWindow::openCount(), 2u);
    VariablesWindow::close(a.editor);
    QApplication::processEvents();
    EXPECT_EQ(VariablesWindow::window(a.editor), nullptr);
    EXPECT_NE(VariablesWindow::show(a.editor, &a.window), nullptr);
    VariablesWindow::close(a.editor);
    VariablesWindow::close(b.editor);
    EXPECT_EQ(VariablesWindow::openCount(), 0u);
}

TEST(VariablesWindow, ThePageSectionOpensItWithNothingSelected) {
    Column c;
    c.settle();
    auto* page = static_cast<PageSection*>(c.panel->designTab().slot(DesignSection::page).content());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    IconButton* button = page->variablesButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Variables…"));
    // Whole inside the section's header, as the person sees it, and the one hit where it shows.
    const auto wholeInside = [&](QWidget* w) {
        const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
        return page->rect().contains(inPage) && w->visibleRegion().boundingRect() == w->rect();
    };
    EXPECT_TRUE(wholeInside(button));
    const QPoint centre = button->mapTo(&c.window, button->rect().center());
    EXPECT_EQ(c.window.childAt(centre), button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QWidget* window = VariablesWindow::window(c.editor);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // A second click brings the same window forward.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(VariablesWindow::window(c.editor), window);
    VariablesWindow::close(c.editor);

    // A collection with two modes brings the theme-mode button beside it; both show whole.
    c.editor.perform("Modes", [](Document& d) {
        const std::string theme = addCollection(d, "Theme");
        addMode(d, theme, "Dark");
    });
    c.settle();
    QWidget& moon = page->themeModeButton();
    ASSERT_TRUE(moon.isVisible());
    EXPECT_TRUE(wholeInside(button));
    EXPECT_TRUE(wholeInside(&moon));
    EXPECT_FALSE(QRect(button->mapTo(page, QPoint(0, 0)), button->size())
                     .intersects(QRect(moon.mapTo(page, QPoint(0, 0)), moon.size())));
}

TEST(WindowTitleBar, ButtonsAreCentredOnTheStrip) {
    WindowTitleBar bar(QStringLiteral("Theme"));
    bar.resize(864, WindowTitleBar::height);
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar.buttonRect(i);
        EXPECT_EQ(r.top() + r.height() / 2, WindowTitleBar::height / 2) << i;
        EXPECT_EQ(r.left(), 14 + i * (r.width() + 6)) << i;
    }
}

} // namespace inspectortest

#include "ui/controls/OverlayFormRow.h"
#include "ui/inspector/InspectorForms.h"

#include <QLabel>

namespace inspectortest {

TEST(InspectorForms, RowsLineUpAndLinksClickWhole) {
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    auto* a =
        new OverlayFormRow(QStringLiteral("A very long title that does not fit"), 80, new QWidget, &window);
    auto* tall = new QWidget;
    tall->setMinimumHeight(60);
    auto* b = new OverlayFormRow(QStringLiteral("Short"), 80, tall, &window);
    a->setGeometry(0, 0, 300, a->sizeHint().height());
    b->setGeometry(0, 40, 300, b->sizeHint().height());
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(a->label().width(), 80);
    EXPECT_TRUE(a->label().text().endsWith(QChar(0x2026))) << "cut to one line";
    EXPECT_GE(a->sizeHint().height(), OverlayFormRow::minimumHeight);
    EXPECT_GE(b->sizeHint().height(), 60) << "a taller content makes the row taller";
    int clicks = 0;
    auto* link = new LinkButton(
        QStringLiteral("Reset all changes"), [&] { ++clicks; }, &window);
    link->move(10, 200);
    link->show();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->width() - 1, link->height() - 1));
    EXPECT_EQ(clicks, 1);
}

} // namespace inspectortest
