// The device mockup: families from preset names, finishes, the body and screen numbers, landscape,
// and the seven drawn bodies written as pictures to look at.

#include "app/prototype/DeviceMockup.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace pelto::devicemockuptest {

using Family = DeviceMockup::Family;

TEST(DeviceMockup, FamiliesFromPresetNames) {
    const std::vector<std::pair<std::string, Family>> cases{
        {"iPhone 14 Pro Max", Family::modernPhone},
        {"iPhone 17 Pro", Family::modernPhone},
        {"iPhone 11 Pro", Family::notchPhone},
        {"iPhone 13 Pro Max", Family::notchPhone},
        {"iPhone 14", Family::notchPhone},
        {"iPhone 8 Plus", Family::homeButtonPhone},
        {"iPhone SE", Family::homeButtonPhone},
        {"Android Medium", Family::tablet},
        {"Android Expanded", Family::tablet},
        {"Android Small", Family::android},
        {"Apple Watch 45mm", Family::watch},
        {"MacBook Air", Family::laptop},
        {"TV", Family::tv},
        {"Desktop", Family::bare},
    };
    for (const auto& [name, family] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DeviceMockup::familyOf(name), family);
    }
    EXPECT_TRUE(DeviceMockup::isDarkFinish("Black"));
    EXPECT_TRUE(DeviceMockup::isDarkFinish("Midnight"));
    EXPECT_FALSE(DeviceMockup::isDarkFinish("Silver"));
}

PrototypeDevice device(const std::string& preset, Size size, bool landscape = false,
                       const std::string& model = "Silver") {
    PrototypeDevice d;
    d.preset = preset;
    d.size = size;
    d.landscape = landscape;
    d.model = model;
    return d;
}

TEST(DeviceMockup, ModernPhoneNumbers) {
    const DeviceMockup m(device("iPhone 16 Pro", {393, 852}));
    EXPECT_EQ(m.family, Family::modernPhone);
    EXPECT_NEAR(m.screenRadius, 54.234, 1e-9);
    EXPECT_NEAR(m.sideMargin, 3.144, 1e-9);
    EXPECT_NEAR(m.bodySize.width, 426.012, 1e-9);
    EXPECT_NEAR(m.bodySize.height, 878.724, 1e-9);
    EXPECT_NEAR(m.screen.minX(), 16.506, 1e-9);
    EXPECT_NEAR(m.screen.minY(), 13.362, 1e-9);
    EXPECT_EQ(m.screen.size, (Size{393, 852}));

    const DeviceMockup tiny(device("iPhone 16", {100, 200}));
    EXPECT_NEAR(tiny.screen.minY(), 10, 1e-9) << "bezels never below 10";
    EXPECT_NEAR(tiny.sideMargin, 2.5, 1e-9);
}

TEST(DeviceMockup, LandscapeTurnsPhonesButNotWatchesLaptopsOrTVs) {
    const DeviceMockup phone(device("iPhone 16 Pro", {393, 852}, true));
    EXPECT_TRUE(phone.landscape);
    EXPECT_NEAR(phone.bodySize.width, 878.724, 1e-9);
    EXPECT_NEAR(phone.bodySize.height, 426.012, 1e-9);
    EXPECT_EQ(phone.screenSize, (Size{852, 393}));
    for (const char* name : {"Apple Watch 45mm", "MacBook Pro", "TV"})
        EXPECT_FALSE(DeviceMockup(device(name, {400, 300}, true)).landscape) << name;
}

TEST(DeviceMockup, SevenBodiesDrawn) {
    const std::vector<PrototypeDevice> devices{device("iPhone 16 Pro", {393, 852}, false, "Black"),
                                               device("iPhone 13", {390, 844}),
                                               device("iPhone SE", {375, 667}, false, "Black"),
                                               device("Android Small", {360, 800}),
                                               device("iPad Pro", {834, 1194}),
                                               device("Apple Watch 45mm", {198, 242}),
                                               device("MacBook Air", {1280, 832})};
    const QString folder = QDir::temp().filePath(QStringLiteral("pelto-device-mockups"));
    QDir().mkpath(folder);
    for (const PrototypeDevice& d : devices) {
        SCOPED_TRACE(d.preset);
        const DeviceMockup m(d);
        const QImage body = m.bodyImage(1);
        ASSERT_FALSE(body.isNull());
        EXPECT_EQ(body.width(), static_cast<int>(std::ceil(m.bodySize.width)));
        // The glass behind the screen is drawn: the screen's centre is opaque and near black.
        const QColor centre =
            body.pixelColor(static_cast<int>(m.screen.midX()), static_cast<int>(m.screen.midY()));
        EXPECT_EQ(centre.alpha(), 255);
        EXPECT_LT(centre.lightness(), 20);
        QImage sheet = body.copy();
        QPainter painter(&sheet);
        painter.drawImage(0, 0, m.frontImage(1));
        painter.end();
        EXPECT_TRUE(sheet.save(folder + "/" + QString::fromStdString(d.preset) + ".png"));
    }
    EXPECT_TRUE(DeviceMockup(device("Desktop", {800, 600})).bodyImage(1).isNull()) << "bare draws no body";
}

} // namespace pelto::devicemockuptest
