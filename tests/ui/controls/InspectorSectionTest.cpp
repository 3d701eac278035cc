// Inspector sections and two-column rows: what the header shows and does in each mode, the insets, and
// the column widths.

#include "ui/controls/InspectorSection.h"
#include "ui/controls/IconButton.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace inspectorsectiontest {

using namespace pelto;

struct Fixture {
    QWidget window;
    InspectorSection* section;
    int adds = 0;
    int contentBuilds = 0;

    Fixture(bool empty, bool withAdd) {
        window.setGeometry(0, 0, 300, 300);
        section = new InspectorSection(
            {.title = QStringLiteral("Layout guide"),
             .isEmpty = empty,
             .addHelp = QStringLiteral("Add layout guide"),
             .onAdd = withAdd ? std::function<void()>([this] { ++adds; }) : std::function<void()>()},
            [this]() -> QWidget* {
                ++contentBuilds;
                auto* content = new QWidget;
                content->setFixedHeight(64);
                return content;
            },
            []() -> QWidget* {
                auto* accessory = new QWidget;
                accessory->setFixedSize(24, 24);
                return accessory;
            },
            &window);
        section->setGeometry(0, 0, 280, section->heightForWidth(280));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void clickHeader(int x) { QTest::mouseClick(&section->header(), Qt::LeftButton, {}, QPoint(x, 20)); }
};

TEST(InspectorSection, EachModeShowsItsOwnRightHandElement) {
    struct Case {
        bool empty;
        bool withAdd;
        bool addMode;
        bool addButton;
        bool accessory;
        int clicksAdd; // clicks on the header's empty middle that add
        int bottom;
    };
    const Case cases[] = {
        {true, true, true, false, false, 1, 4},
        {true, false, false, false, true, 0, 4},
        {false, true, false, true, false, 0, 12},
        {false, false, false, false, true, 0, 12},
    };
    for (const Case& c : cases) {
        Fixture f(c.empty, c.withAdd);
        const char* what =
            c.empty ? (c.withAdd ? "empty, add" : "empty") : (c.withAdd ? "content, add" : "content");
        EXPECT_EQ(f.section->isAddMode(), c.addMode) << what;
        EXPECT_EQ(f.section->addButton() != nullptr, c.addButton) << what;
        EXPECT_EQ(f.section->accessory() != nullptr, c.accessory) << what;
        EXPECT_EQ(f.section->content() != nullptr, !c.empty) << what;
        EXPECT_EQ(f.contentBuilds, c.empty ? 0 : 1) << "content is built only when shown: " << what;
        EXPECT_EQ(f.section->bottomInset(), c.bottom) << what;
        EXPECT_EQ(f.section->header().toolTip(), c.addMode ? QStringLiteral("Add layout guide") : QString())
            << what;
        f.clickHeader(100);
        EXPECT_EQ(f.adds, c.clicksAdd) << what;
        EXPECT_EQ(f.section->heightForWidth(280), 4 + 40 + (c.empty ? 0 : 8 + 64) + c.bottom) << what;
    }
}

TEST(InspectorSection, TheAddButtonAddsAndAddingBringsBackTheContent) {
    Fixture f(true, true);
    QTest::mouseMove(&f.section->header(), QPoint(20, 20));
    f.clickHeader(20);
    EXPECT_EQ(f.adds, 1);
    f.section->setOptions({.title = QStringLiteral("Layout guide"),
                           .isEmpty = false,
                           .addHelp = QStringLiteral("Add layout guide"),
                           .onAdd = [&f] { ++f.adds; }});
    ASSERT_NE(f.section->addButton(), nullptr);
    EXPECT_NE(f.section->content(), nullptr);
    EXPECT_EQ(f.section->addButton()->toolTip(), QStringLiteral("Add layout guide"));
    QTest::mouseClick(f.section->addButton(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(f.adds, 2);
}

TEST(Row2, ColumnsShareTheWidthLeftOfTheButtonCell) {
    QWidget window;
    const auto field = [] {
        auto* w = new QWidget;
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return w;
    };
    auto* both = new Row2({std::nullopt, std::nullopt}, field(), field(), nullptr, &window);
    both->resize(248, both->height());
    EXPECT_FALSE(both->hasCaptionRow());
    EXPECT_EQ(both->height(), 32);
    EXPECT_EQ(both->column(0), QRect(0, 0, 100, 32));
    EXPECT_EQ(both->column(1), QRect(108, 0, 100, 32));

    auto* second = new Row2({std::nullopt, QStringLiteral("Height")}, field(), field(), new QWidget, &window);
    second->resize(248, second->height());
    ASSERT_TRUE(second->hasCaptionRow());
    EXPECT_EQ(second->height(), 16 + 4 + 32);
    EXPECT_EQ(second->captionRect(1), QRect(108, 0, 100, 16)) << "over the second column";
    EXPECT_EQ(second->captionRect(0).width(), 100);
    EXPECT_EQ(second->column(1).y(), 20);
}

TEST(PushButton, RunsOnlyWhenEnabled) {
    QWidget window;
    window.setGeometry(0, 0, 200, 100);
    int runs = 0;
    auto* primary = new PrimaryButton(
        QStringLiteral("Save"), false, [&] { ++runs; }, &window);
    primary->resize(primary->sizeHint());
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(primary, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(runs, 0);
    primary->setButtonEnabled(true);
    QTest::mouseClick(primary, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(runs, 1);
}

TEST(PushButton, PrimaryHugsItsTitleAndSecondaryIsAnOutline) {
    QWidget window;
    window.setGeometry(0, 0, 300, 100);
    window.setAutoFillBackground(true);
    auto* primary = new PrimaryButton(
        QStringLiteral("Save"), true, [] {}, &window);
    auto* secondary = new SecondaryButton(
        QStringLiteral("Cancel"), [] {}, &window);
    const QFontMetrics metrics(DS::Font::bodyMedium().font());
    EXPECT_EQ(primary->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Save")) + 16);
    secondary->setGeometry(10, 10, 200, 32);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hovered or not, the secondary button's middle is the window behind it (no fill); its edge
    // carries the border colour.
    QTest::mouseMove(secondary, QPoint(30, 16));
    const QImage picture = secondary->grab().toImage();
    const QColor behind = window.palette().color(QPalette::Window);
    EXPECT_EQ(picture.pixelColor(4, 16).rgb(), behind.rgb()) << "no fill inside the outline";
    EXPECT_NE(picture.pixelColor(0, 16).rgb(), behind.rgb()) << "the outline at the edge";
}

} // namespace inspectorsectiontest
