#include "app/windows/TabStripView.h"

#include "WindowTestSupport.h"
#include "app/windows/TabWindowHost.h"
#include "ui/foundation/DSColor.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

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

} // namespace
} // namespace pelto
