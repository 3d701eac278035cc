// Choice cards, notice cards and overlay tags: looks by state, wrapping, and what clicks run.

#include "ui/controls/Cards.h"
#include "ui/controls/CodeBlock.h"
#include "ui/controls/InspectorSection.h"

#include "ui/foundation/DSColor.h"
#include "ui/foundation/DisplayName.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace cardstest {

using namespace pelto;

struct Window {
    QWidget window;
    Window() {
        window.setGeometry(0, 0, 500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(ChoiceCard, LooksFollowSelectionHoverAndEnabling) {
    struct Case {
        bool selected;
        bool enabled;
        bool hover;
        QColor fill;
        QColor border;
        int runs;
    };
    const Case cases[] = {
        {false, true, true, DS::Color::field.light(), DS::Color::border.light(), 1},
        {false, false, true, Qt::transparent, DS::Color::border.light(), 0},
        {true, false, true, DS::Color::selection.light(), DS::Color::accent.light(), 0},
        {true, true, false, DS::Color::selection.light(), DS::Color::accent.light(), 1},
        {false, true, false, Qt::transparent, DS::Color::border.light(), 1},
    };
    for (const Case& c : cases) {
        Window w;
        int runs = 0;
        auto* card = new ChoiceCard({.title = QStringLiteral("On this computer"),
                                     .detail = QStringLiteral("Files stay in a folder you choose."),
                                     .note = QStringLiteral("Recommended"),
                                     .selected = c.selected,
                                     .enabled = c.enabled,
                                     .action = [&] { ++runs; }},
                                    &w.window);
        card->setGeometry(10, 10, 300, card->heightForWidth(300));
        card->show();
        QTest::mouseMove(c.hover ? static_cast<QWidget*>(card) : &w.window,
                         c.hover ? QPoint(20, 20) : QPoint(450, 350));
        EXPECT_EQ(card->fillColor(), c.fill) << c.selected << c.enabled << c.hover;
        EXPECT_EQ(card->borderColor(), c.border);
        EXPECT_DOUBLE_EQ(card->textOpacity(), c.enabled ? 1.0 : 0.45);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, 2)); // the padding is part of the card
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(ChoiceCard, LongDetailsWrapAndGrowTheCard) {
    ChoiceCard card({.title = QStringLiteral("Cloud"),
                     .detail = QString(QStringLiteral("Synced everywhere. ")).repeated(10)});
    EXPECT_GT(card.heightForWidth(200), card.heightForWidth(600));
    ChoiceCard noted({.title = QStringLiteral("Cloud"),
                      .detail = QStringLiteral("Synced."),
                      .note = QStringLiteral("Beta")});
    ChoiceCard bare({.title = QStringLiteral("Cloud"), .detail = QStringLiteral("Synced.")});
    EXPECT_GT(noted.heightForWidth(300), bare.heightForWidth(300));
}

TEST(NoticeCard, ButtonsRunTheNoticesCallbacksAndTheActionKeepsItsWidth) {
    Window w;
    std::vector<QString> calls;
    auto* card = new NoticeCard(
        {.id = QStringLiteral("email-updates"),
         .title = QStringLiteral("Stay in the loop"),
         .detail = QString(QStringLiteral("Get an e-mail when something new ships. ")).repeated(6),
         .actionTitle = QStringLiteral("Subscribe"),
         .dismissTitle = QStringLiteral("Not now"),
         .onAction = [&] { calls.push_back(QStringLiteral("action")); },
         .onDismiss = [&] { calls.push_back(QStringLiteral("dismiss")); }},
        &w.window);
    card->setGeometry(0, 0, 460, card->sizeHint().height());
    card->show();
    EXPECT_EQ(card->actionButton().width(), card->actionButton().sizeHint().width());
    QTest::mouseClick(&card->dismissButton(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(&card->actionButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("dismiss"), QStringLiteral("action")}));
    EXPECT_TRUE(card->isVisible()) << "the producer decides whether the notice goes";
}

TEST(OverlayTag, DarkInEitherAppearanceWithTheTitleAsDefaultTip) {
    OverlayTag tag(QStringLiteral("<b>Drafts</b>"));
    EXPECT_EQ(tag.size().height(), OverlayTag::height);
    EXPECT_FALSE(tag.toolTip().contains(QStringLiteral("<b>Drafts</b>"))) << "escaped, shown as written";
    EXPECT_TRUE(tag.toolTip().contains(QStringLiteral("&lt;b&gt;")));
    OverlayTag plain(QStringLiteral("Drafts"), QStringLiteral("folder-1"),
                     QStringLiteral("Stored in Drafts"));
    EXPECT_EQ(plain.toolTip(), QStringLiteral("Stored in Drafts"));
    EXPECT_GT(plain.width(), OverlayTag(QStringLiteral("Drafts")).width()) << "room for the icon";
    const QImage shot = plain.grab().toImage();
    EXPECT_LT(shot.pixelColor(2, 8).lightness(), 128) << "a dark capsule on a light window";
    EXPECT_EQ(OverlayTag::textColor(), DS::Color::text.dark());
}

} // namespace cardstest

namespace cardstest {

TEST(PersonRow, TheNameGivesWayAndTheNoteStaysWhole) {
    Window w;
    auto* trailing = new QWidget;
    trailing->setFixedSize(60, 24);
    auto* row = new PersonRow({.initial = QStringLiteral("M"),
                               .name = QString(QStringLiteral("Maria Long-Surname ")).repeated(5),
                               .note = QStringLiteral("Can edit")},
                              trailing, &w.window);
    row->setGeometry(0, 0, 240, PersonRow::rowHeight);
    row->show();
    ASSERT_NE(row->noteLabel(), nullptr);
    EXPECT_EQ(row->noteLabel()->width(), row->noteLabel()->sizeHint().width()) << "the note is never cut";
    EXPECT_LT(row->nameLabel().width(), row->nameLabel().sizeHint().width()) << "the name is";
    EXPECT_EQ(row->nameLabel().toolTip(),
              DisplayName::shown(QString(QStringLiteral("Maria Long-Surname ")).repeated(5)))
        << "the whole name, as names from elsewhere are shown";
    EXPECT_EQ(trailing->width(), 60);
    const QImage avatar = row->avatar().grab().toImage();
    EXPECT_EQ(avatar.pixelColor(12, 2), DS::Color::field.light()) << "no colour: the field-coloured disc";
}

} // namespace cardstest
