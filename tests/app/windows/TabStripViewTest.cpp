#include "app/windows/TabStripView.h"

#include "WindowTestSupport.h"
#include "app/windows/TabWindowHost.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto {
namespace {

using windowtest::FakeTab;
using windowtest::Journal;

TEST(TabStripGeometryTest, Measurements) {
    const TabStripGeometry none = TabStripView::measure(40, {}, 1440);
    EXPECT_EQ(none.home, QRectF(TabStripView::leadingInset, 4, 82, 32));
    EXPECT_EQ(none.separator, QRectF(none.home.right() + 8, 8, 1, 24));
    EXPECT_EQ(none.plus.left(), none.home.right() + 21) << "\"+\" sits 21 pt right of Home";
    EXPECT_EQ(none.largestWidth, 250);

    struct Case {
        const char* label;
        std::vector<double> labels;
        double rightLimit;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {"a short title: ceil(label) + 66", {30.2}, 1440, {97}},
        {"a long title stops at 250", {400}, 1440, {250}},
        {"many tabs share the width", std::vector<double>(10, 200), 1000,
         std::vector<double>(10, (1000 - 48 - (8 + 82 + 17)) / 10.0 - 4)},
        {"never below 48", std::vector<double>(40, 200), 1000, std::vector<double>(40, 48)},
    };
    for (const Case& c : cases) {
        const TabStripGeometry g = TabStripView::measure(40, c.labels, c.rightLimit);
        ASSERT_EQ(g.tabs.size(), c.widths.size()) << c.label;
        double x = g.home.right() + 17;
        for (std::size_t i = 0; i < g.tabs.size(); ++i) {
            EXPECT_NEAR(g.tabs[i].rect.width(), c.widths[i], 1e-9) << c.label;
            EXPECT_EQ(g.tabs[i].rect.left(), x) << c.label;
            EXPECT_EQ(g.tabs[i].close, QRectF(g.tabs[i].rect.right() - 26, 11, 18, 18)) << c.label;
            EXPECT_EQ(g.tabs[i].labelMaxWidth, g.tabs[i].close.left() - 8 - g.tabs[i].labelX) << c.label;
            x = g.tabs[i].rect.right() + 4;
        }
        EXPECT_EQ(g.plus, QRectF(x + 4, 4, 32, 32)) << c.label;
    }
}

struct StripFixture : ::testing::Test {
    Journal journal;
    TabWindowHost host;
    StripFixture() {
        host.showHome();
        host.resize(1000, 600);
    }
    FakeTab& add(const std::string& name) {
        return static_cast<FakeTab&>(host.addTab(std::make_unique<FakeTab>(name, journal)));
    }
    QImage grab(double ratio) {
        TabStripView& strip = host.strip();
        strip.resize(1000, 40);
        QImage image(QSize(static_cast<int>(1000 * ratio), static_cast<int>(40 * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        strip.render(&image);
        return image;
    }
    static QColor at(const QImage& image, QPointF point) {
        const double r = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(point.x() * r), static_cast<int>(point.y() * r));
    }
};

TEST_F(StripFixture, GrabShowsChipsTabsAndMarks) {
    FakeTab& a = add("Alpha");
    FakeTab& b = add("Beta");
    b.edited = true;
    host.activate(&a);
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = grab(ratio);
        const TabStripGeometry& g = host.strip().lastGeometry();
        ASSERT_EQ(g.tabs.size(), 2u);
        const QColor field = DS::Color::field.light();
        const QColor panel = DS::Color::panel.light();
        const QColor secondary = DS::Color::textSecondary.light();
        // The active tab is filled, the inactive one and Home are not.
        EXPECT_EQ(at(image, g.tabs[0].rect.topLeft() + QPointF(12, 2)), field) << ratio;
        EXPECT_EQ(at(image, g.tabs[1].rect.topLeft() + QPointF(12, 2)), panel) << ratio;
        EXPECT_EQ(at(image, g.home.topLeft() + QPointF(12, 2)), panel) << ratio;
        // The edited inactive tab shows the unsaved dot in the close square's centre.
        EXPECT_EQ(at(image, g.tabs[1].close.center()), secondary) << ratio;
        // The bottom line.
        EXPECT_EQ(at(image, QPointF(500, 39.5)), DS::Color::border.light()) << ratio;
        // Below the strip's parts, past the "+", only panel colour.
        EXPECT_EQ(at(image, QPointF(g.plus.right() + 20, 20)), panel) << ratio;
    }
}

TEST_F(StripFixture, HomeIsActiveWithNoDocuments) {
    const QImage image = grab(1);
    const TabStripGeometry& g = host.strip().lastGeometry();
    EXPECT_EQ(at(image, g.home.topLeft() + QPointF(12, 2)), DS::Color::field.light());
    EXPECT_EQ(g.plus.left(), g.home.right() + 21);
}

TEST_F(StripFixture, ClicksActivateCloseAndGoHome) {
    FakeTab& a = add("Alpha");
    add("Beta");
    host.show();
    (void)grab(1);
    const TabStripGeometry g = host.strip().lastGeometry();
    QTest::mouseClick(&host.strip(), Qt::LeftButton, {}, g.tabs[0].rect.center().toPoint() - QPoint(20, 0));
    EXPECT_EQ(host.active(), &a);
    QTest::mouseClick(&host.strip(), Qt::LeftButton, {}, g.home.center().toPoint());
    EXPECT_EQ(host.active(), nullptr);
    a.answer = false;
    QTest::mouseClick(&host.strip(), Qt::LeftButton, {}, g.tabs[0].close.center().toPoint());
    EXPECT_EQ(host.tabs().size(), 2u) << "a refused close keeps the tab";
    a.answer = true;
    QTest::mouseClick(&host.strip(), Qt::LeftButton, {}, g.tabs[0].close.center().toPoint());
    EXPECT_EQ(host.tabs().size(), 1u);
    int made = 0;
    host.newDocument = [&] { ++made; };
    (void)grab(1);
    QTest::mouseClick(&host.strip(), Qt::LeftButton, {}, host.strip().lastGeometry().plus.center().toPoint());
    EXPECT_EQ(made, 1);
}

TEST_F(StripFixture, InlineRenameCommitsOrCancels) {
    FakeTab& a = add("Alpha");
    host.show();
    std::vector<std::string> names;
    host.setFileName = [&](TabController& tab, const std::string& name) {
        EXPECT_EQ(&tab, &a);
        names.push_back(name);
    };
    (void)grab(1);
    const QPoint title = host.strip().lastGeometry().tabs[0].rect.center().toPoint() - QPoint(20, 0);
    QTest::mouseDClick(&host.strip(), Qt::LeftButton, {}, title);
    ASSERT_NE(host.strip().renameField(), nullptr);
    EXPECT_EQ(host.strip().renameField()->selectedText(), QStringLiteral("Alpha"));
    QTest::keyClicks(host.strip().renameField(), QStringLiteral("Logo"));
    QTest::keyClick(host.strip().renameField(), Qt::Key_Escape);
    EXPECT_EQ(host.strip().renameField(), nullptr);
    EXPECT_TRUE(names.empty()) << "Escape leaves the name";

    host.strip().beginRename(a);
    QTest::keyClicks(host.strip().renameField(), QStringLiteral("Logo"));
    QTest::keyClick(host.strip().renameField(), Qt::Key_Return);
    EXPECT_EQ(names, std::vector<std::string>{"Logo"});
}

TEST_F(StripFixture, ClosingTheTabUnderRenameDropsTheRename) {
    FakeTab& a = add("Alpha");
    host.show();
    int renamed = 0;
    host.setFileName = [&](TabController&, const std::string&) { ++renamed; };
    host.strip().beginRename(a);
    host.remove(&a);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.strip().renameField(), nullptr);
    EXPECT_EQ(renamed, 0);
}

struct FileMenuCall {
    QWidget* view;
    QRect anchor;
};

TEST_F(StripFixture, AClickOnTheNameOfTheTabInFrontAsksForItsFileMenuUnderTheTab) {
    FakeTab& a = add("Alpha");
    FakeTab& b = add("Beta");
    host.show();
    std::vector<FileMenuCall> calls;
    host.showFileMenu = [&](QWidget& view, const QRect& anchor) { calls.push_back({&view, anchor}); };
    host.setFileName = [](TabController&, const std::string&) {};
    TabStripView& strip = host.strip();
    // The menu waits out the double-click interval; here it opens on the next turn of the loop.
    strip.setFileMenuDelay(0);
    (void)grab(1);
    const TabStripGeometry g = strip.lastGeometry();
    const QPoint nameOfA = g.tabs[0].rect.center().toPoint() - QPoint(20, 0);
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };

    QTest::mouseClick(&strip, Qt::LeftButton, {}, nameOfA);
    settle();
    EXPECT_EQ(host.active(), &a);
    EXPECT_TRUE(calls.empty()) << "a click on a tab behind brings it to the front, no menu";

    QTest::mouseClick(&strip, Qt::LeftButton, {}, nameOfA);
    settle();
    ASSERT_EQ(calls.size(), 1u) << "a click on the name of the tab in front opens its menu";
    EXPECT_EQ(calls[0].view, &strip);
    EXPECT_EQ(calls[0].anchor, g.tabs[0].rect.toAlignedRect()) << "the menu hangs under the tab";

    QTest::mouseDClick(&strip, Qt::LeftButton, {}, nameOfA);
    settle();
    EXPECT_NE(strip.renameField(), nullptr) << "a double click renames";
    EXPECT_EQ(calls.size(), 1u) << "and takes back the menu its first click asked for";
    strip.endRename(false);

    QTest::mouseClick(&strip, Qt::LeftButton, {}, nameOfA);
    host.remove(&a);
    settle();
    EXPECT_EQ(calls.size(), 1u) << "a tab closed before the menu opened gets none";

    ASSERT_EQ(host.active(), &b);
    (void)grab(1);
    b.answer = false;
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.lastGeometry().tabs[0].close.center().toPoint());
    settle();
    EXPECT_EQ(calls.size(), 1u) << "the close button is not the name";
}

TEST_F(StripFixture, TheUpdateButtonSitsAtTheRightEndAndTheTabsMakeRoomForIt) {
    for (int i = 0; i < 10; ++i)
        add("A document with a long name " + std::to_string(i));
    TabStripView& strip = host.strip();
    const QImage without = grab(1);
    const TabStripGeometry plain = strip.lastGeometry();
    EXPECT_TRUE(plain.update.isEmpty());
    const QColor panel = DS::Color::panel.light();

    struct Case {
        TabStripView::UpdateButton button;
        QColor fill;
        QColor ink;
    };
    const Case cases[] = {
        {{QStringLiteral("Update"), true, QStringLiteral("Pelto 2.0 is available")},
         DS::Color::primaryButton.light(),
         DS::Color::textOnPrimary.light()},
        {{QStringLiteral("What's New"), false, {}}, DS::Color::field.light(), DS::Color::text.light()},
    };
    for (const Case& c : cases) {
        const std::string label = c.button.text.toStdString();
        strip.setUpdateButton(c.button);
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = grab(ratio);
            const TabStripGeometry& g = strip.lastGeometry();
            const QFontMetricsF metrics(DS::Font::bodyMedium().font());
            EXPECT_EQ(g.update,
                      TabStripView::updateButtonRect(1000, metrics.horizontalAdvance(c.button.text)))
                << label;
            EXPECT_EQ(g.update.right(), 1000 - 8) << label;
            EXPECT_EQ(g.update.height(), 24) << label;
            EXPECT_EQ(g.update.top(), 8) << label;
            // The right end of the button: past the "+" of a strip without one.
            const QPointF end(g.update.right() - 4, g.update.center().y());
            EXPECT_EQ(at(image, end), c.fill) << label << " at " << ratio;
            EXPECT_EQ(at(without, end), panel) << "no button, only the strip";
            // The text is drawn in the button's ink from 16 points in.
            bool inked = false;
            for (double x = g.update.left() + 16; x < g.update.right() - 16 && !inked; x += 0.5)
                for (double y = g.update.top() + 4; y < g.update.bottom() - 4 && !inked; y += 0.5)
                    inked = at(image, QPointF(x, y)) == c.ink;
            EXPECT_TRUE(inked) << label << " at " << ratio;
            EXPECT_LE(g.plus.right(), g.update.left()) << "the tabs and \"+\" stay left of the button";
            EXPECT_LT(g.largestWidth, plain.largestWidth) << label;
        }
    }
    strip.setUpdateButton(std::nullopt);
    (void)grab(1);
    EXPECT_TRUE(strip.lastGeometry().update.isEmpty());
    EXPECT_EQ(strip.lastGeometry().largestWidth, plain.largestWidth);
}

TEST_F(StripFixture, AClickOnTheUpdateButtonIsOneRequestAndItsTipIsTheUpdatersWord) {
    add("Alpha");
    host.show();
    TabStripView& strip = host.strip();
    int clicks = 0;
    strip.updateClicked = [&] { ++clicks; };
    strip.setUpdateButton(
        TabStripView::UpdateButton{QStringLiteral("Update"), true, QStringLiteral("Install it")});
    (void)grab(1);
    const QPoint button = strip.lastGeometry().update.center().toPoint();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, button);
    EXPECT_EQ(clicks, 1);
    // A double click arrives as a press, then a double-click event in place of the second press.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, button);
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(button), strip.mapToGlobal(QPointF(button)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &second);
    EXPECT_EQ(clicks, 2) << "a double click is one request, not two";

    QHelpEvent help(QEvent::ToolTip, button, strip.mapToGlobal(button));
    QCoreApplication::sendEvent(&strip, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Install it"));
    QToolTip::hideText();

    strip.setUpdateButton(std::nullopt);
    (void)grab(1);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, button);
    EXPECT_EQ(clicks, 2) << "no button, nothing to click";
}

} // namespace
} // namespace pelto
