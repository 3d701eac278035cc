// The prototype gallery: the self-test passes all 29 checks, sizes follow their table, and every
// sample this build has renders at its size with something drawn.

#include "ui/gallery/PrototypeGallery.h"

#include "commands/ThemeCommands.h"
#include "core/document/tree/Document.h"
#include "core/model/VariableCollection.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/TextInput.h"
#include "ui/home/HomeProfileRow.h"
#include "ui/sharing/ShareRequest.h"
#include "ui/tokens/ThemeList.h"
#include "ui/tokens/ThemePanel.h"
#include "ui/tokens/TokenEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(PrototypeGallery, SelfTestRunsTwentyNineChecksAndPasses) {
    const PrototypeGallery::Report report = PrototypeGallery::selfTest();
    EXPECT_EQ(report.run, 29);
    for (const std::string& failure : report.failures)
        ADD_FAILURE() << failure;
}

TEST(PrototypeGallery, NamesAndSizes) {
    EXPECT_EQ(PrototypeGallery::names().size(), 47u);
    const std::pair<const char*, QSize> sizes[] = {
        {"share-owner", {320, 376}},        {"share-owner-many", {320, 456}}, {"notifications-bell", {320, 64}},
        {"proto-frame", {240, 520}},        {"easing", {256, 440}},           {"onboarding-welcome", {480, 416}},
        {"avatars-photo", {320, 248}},      {"search-all", {592, 512}},       {"interaction-slide", {280, 600}},
        {"no such sample", {280, 600}},
    };
    for (const auto& [name, expected] : sizes)
        EXPECT_EQ(PrototypeGallery::size(name), expected) << name;
    EXPECT_EQ(PrototypeGallery::view("no such sample"), nullptr);
    EXPECT_EQ(PrototypeGallery::symbols().size(), 28u + 15u);
}

TEST(PrototypeGallery, TheSampleIsOneStep) {
    PrototypeGallery::Sample s = PrototypeGallery::sample();
    EXPECT_EQ(s.editor->undoName(), "Sample");
    EXPECT_EQ(s.editor->node(s.source)->flowName, std::optional<std::string>("Flow 1"));
}

TEST(PrototypeGallery, EverySampleShownRendersAtItsSize) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    int shown = 0;
    for (const std::string& name : PrototypeGallery::names()) {
        std::unique_ptr<QWidget> sample = PrototypeGallery::view(name);
        if (!sample)
            continue; // a panel family this build does not have
        ++shown;
        const QSize size = PrototypeGallery::size(name);
        sample->resize(size);
        sample->show();
        for (int round = 0; round < 4; ++round) // nested layouts and the share samples' next-turn texts
            QCoreApplication::processEvents();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        sample->render(&image);
        EXPECT_EQ(image.size(), size) << name;
        // Nothing is cut off at the sides: cards and padding fit the width. (Heights are the panels'
        // own; a taller panel runs past the bottom.)
        for (QWidget* part : sample->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (part->isVisible()) {
                EXPECT_GE(part->x(), 0) << name;
                EXPECT_LE(part->x() + part->width(), size.width()) << name << ": " << part->metaObject()->className();
            }
        }
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 3)
            for (int x = 0; x < image.width() && !varied; x += 3)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << name << " is blank";
        image.save(QStringLiteral(PELTO_UI_PICTURES "/gallery-") + QString::fromStdString(name) + QStringLiteral(".png"));
    }
    EXPECT_EQ(shown, 47);
}

TEST(PrototypeGallery, TheAvatarsSampleEndsWithHomesProfileRow) {
    std::unique_ptr<QWidget> sample = PrototypeGallery::view("avatars-photo");
    ASSERT_NE(sample, nullptr);
    const QSize size = PrototypeGallery::size("avatars-photo");
    sample->resize(size);
    sample->show();
    QCoreApplication::processEvents();
    auto* row = sample->findChild<HomeProfileRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    const QRect shown(row->mapTo(sample.get(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(shown)) << "the row fits the sample";
    EXPECT_EQ(shown.width(), 284);
    // The avatar shows Halvard's photo, not a letter on a plain disc: its middle varies.
    const QImage face = row->grab(QRect(4, 4, 24, 24)).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            colours.insert(face.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

TEST(PrototypeGallery, ALongMemberNameLeavesRoomForTheRoleButton) {
    std::unique_ptr<QWidget> sample = PrototypeGallery::view("share-owner");
    ASSERT_NE(sample, nullptr);
    sample->resize(PrototypeGallery::size("share-owner"));
    sample->show();
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    auto* role = sample->findChild<QWidget*>(QStringLiteral("role:viewer"));
    ASSERT_NE(role, nullptr);
    EXPECT_TRUE(role->isVisibleTo(sample.get()));
    const QRect inSample(role->mapTo(sample.get(), QPoint()), role->size());
    EXPECT_LE(inSample.right(), sample->width() - 16) << "the button stays inside the card";
    EXPECT_GE(role->width(), role->sizeHint().width()) << "the button keeps its size";
    EXPECT_GE(inSample.left(), sample->width() / 2) << "the button keeps its place at the row's end";
}

TEST(PrototypeGallery, ShareSamplesShowTheirProblemAndNoticeFromTheNextTurn) {
    const std::pair<const char*, const char*> cases[] = {
        {"share-problem", "Your sharing service has no account for nobody@example.org. Nobody was invited."},
        {"share-invited", "Invitation sent to sofie@example.org. If it lands in a spam folder"},
    };
    for (const auto& [name, start] : cases) {
        std::unique_ptr<QWidget> sample = PrototypeGallery::view(name);
        ASSERT_NE(sample, nullptr) << name;
        QCoreApplication::processEvents();
        bool found = false;
        for (QLabel* label : sample->findChildren<QLabel*>())
            found = found || (label->isVisibleTo(sample.get()) && label->text().startsWith(QString::fromUtf8(start)));
        EXPECT_TRUE(found) << name;
    }
}

TEST(PrototypeGallery, TheStarterThemeSampleShowsAFolderInsideAFolder) {
    std::unique_ptr<QWidget> sample = PrototypeGallery::view("theme-starter");
    ASSERT_NE(sample, nullptr);
    sample->resize(PrototypeGallery::size("theme-starter"));
    sample->show();
    QCoreApplication::processEvents();
    // Neither panel declares its own meta-object: they are found by name.
    auto* panel = dynamic_cast<ThemePanel*>(sample->findChild<QWidget*>(QStringLiteral("ThemePanel")));
    ASSERT_NE(panel, nullptr);
    // The first two tokens of the theme, renamed into "Button" and "Button/Primary".
    const VariableCollection theme = commands::themeCollection(panel->editor()).value();
    ASSERT_GE(theme.variableIDs.size(), 2u);
    const auto& variables = panel->editor().document().variables.get();
    EXPECT_EQ(variables.at(theme.variableIDs[0]).name, "Button/color-gray-50");
    EXPECT_EQ(variables.at(theme.variableIDs[1]).name, "Button/Primary/color-gray-100");
    std::vector<std::pair<std::string, int>> folders;
    for (const ThemeList::Line& line : panel->list().lines())
        if (line.kind == ThemeList::Line::Kind::group)
            folders.emplace_back(line.title, line.depth);
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::pair<std::string, int>("Button", 0)),
              folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::pair<std::string, int>("Primary", 1)),
              folders.end());
}

TEST(PrototypeGallery, TheTokenEditorSampleEditsTheThemesFirstToken) {
    std::unique_ptr<QWidget> sample = PrototypeGallery::view("token-editor");
    ASSERT_NE(sample, nullptr);
    sample->show();
    QCoreApplication::processEvents();
    auto* tokenEditor =
        dynamic_cast<TokenEditor*>(sample->findChild<QWidget*>(QStringLiteral("TokenEditor")));
    ASSERT_NE(tokenEditor, nullptr);
    auto* name = dynamic_cast<TextInput*>(tokenEditor->nameField());
    ASSERT_NE(name, nullptr);
    // The theme's first token in its own order, whatever ids the starter theme drew.
    Editor fresh(Document{}, std::make_shared<FakeClock>());
    commands::applyStarterTheme(fresh);
    const VariableCollection theme = commands::themeCollection(fresh).value();
    ASSERT_FALSE(theme.variableIDs.empty());
    EXPECT_EQ(name->field().text().toStdString(),
              fresh.document().variables->at(theme.variableIDs.front()).name);
}

TEST(PrototypeGallery, TheInvitedSampleLinksToTheInvitationServiceInUse) {
    qputenv("PELTO_INVITE_SERVER", "https://invites.example.test/team/");
    std::unique_ptr<QWidget> sample = PrototypeGallery::view("share-invited");
    qunsetenv("PELTO_INVITE_SERVER");
    ASSERT_NE(sample, nullptr);
    sample->resize(PrototypeGallery::size("share-invited"));
    sample->show();
    QCoreApplication::processEvents();
    std::vector<std::string> copied;
    const QMetaObject::Connection watch = QObject::connect(
        &ShareRequestCenter::instance(), &ShareRequestCenter::requested,
        [&copied](Editor*, const ShareRequest& request) { copied.push_back(request.link.value_or("")); });
    SecondaryButton* copy = nullptr;
    // The buttons declare no meta-object of their own: findChildren would take any widget for one.
    for (QWidget* child : sample->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<SecondaryButton*>(child); button &&
            button->title() == QStringLiteral("Copy invite link") && button->isVisibleTo(sample.get()))
            copy = button;
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    QObject::disconnect(watch);
    EXPECT_EQ(copied, std::vector<std::string>{"https://invites.example.test/team/i/sample"});
}

} // namespace
} // namespace pelto
