// The icon set and its renderer: reading the SVG subset, the cache, sizes, placement and pixels.

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/IconSet.h"
#include "ui/foundation/Sym.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

namespace appiconstest {

using namespace pelto;

TEST(AppIcons, SideIsSixteenFourteenthsRoundedHalfAway) {
    const std::pair<double, double> cases[] = {{12, 14}, {14, 16}, {10.5, 12}, {7, 8},
                                               {8, 9},   {10, 11}, {22, 25}};
    for (const auto& [point, side] : cases) {
        EXPECT_EQ(AppIcons::side(point), side) << point;
    }
}

TEST(AppIcons, ParseReadsPathDataAndTheEvenOddRule) {
    struct Case {
        const char* name;
        const char* svg;
        std::vector<bool> evenOdd; // one entry per part
    };
    const Case cases[] = {
        {"two paths, the second even-odd",
         R"(<svg><path d="M0 0 L4 0 L4 4 Z"/><path d="M1 1 L2 1 L2 2 Z" fill-rule="evenodd"/></svg>)",
         {false, true}},
        {"unparsable data dropped, others kept",
         R"(<svg><path d="M0 0 L1 0 Z"/><path d="Q q"/><path d="M0 0 L2 2 Z"/></svg>)",
         {false, false}},
        {"no data attribute skipped", R"(<svg><path fill="red"/><path d="M0 0 L1 1 Z"/></svg>)", {false}},
        {"unclosed data quote skipped",
         R"(<svg><path d="M0 0 L1 1 Z/><path d="M0 0 L2 2 Z"/></svg>)",
         {false}},
        {"element without a closing keeps earlier parts",
         R"(<path d="M0 0 L1 1 Z"/><path d="M0 0 L2 2 Z")",
         {false}},
        {"another fill rule is nonzero", R"(<path d="M0 0 L1 1 Z" fill-rule="nonzero"/>)", {false}},
        {"an unclosed rule value is nonzero", R"(<path d="M0 0 L1 1 Z" fill-rule="evenodd/>)", {false}},
        {"no path at all", R"(<svg width="16"/>)", {}},
    };
    for (const Case& c : cases) {
        const AppIcons::Parts parts = AppIcons::parse(c.svg);
        ASSERT_EQ(parts.size(), c.evenOdd.size()) << c.name;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].evenOdd, c.evenOdd[i]) << c.name << " part " << i;
        }
    }
}

TEST(AppIcons, EverySourceHasTheSetsFormAndDrawsOnTheGrid) {
    std::map<std::size_t, int> partCounts;
    std::set<std::string> evenOdd;
    std::string_view previous;
    for (const IconSet::Entry& entry : IconSet::entries()) {
        EXPECT_LT(previous, entry.name) << "sorted and unique";
        previous = entry.name;
        EXPECT_EQ(entry.svg.find(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" )"
                                 R"(viewBox="0 0 16 16" fill="currentColor">)"),
                  0u)
            << entry.name;
        // Path data use the absolute M, L, C and Z only, with at most three decimals.
        for (std::size_t at = entry.svg.find(" d=\""); at != std::string_view::npos;
             at = entry.svg.find(" d=\"", at + 1)) {
            const std::size_t begin = at + 4;
            const std::string_view data = entry.svg.substr(begin, entry.svg.find('"', begin) - begin);
            EXPECT_EQ(data.find_first_not_of("MLCZ0123456789 .-"), std::string_view::npos) << entry.name;
            for (std::size_t dot = data.find('.'); dot != std::string_view::npos;
                 dot = data.find('.', dot + 1)) {
                EXPECT_LE(data.find_first_not_of("0123456789", dot + 1) - dot - 1, 3u) << entry.name;
            }
        }
        const AppIcons::Parts parts = AppIcons::parse(entry.svg);
        // Every element parses: the scan finds as many parts as the source has paths.
        std::size_t elements = 0;
        for (std::size_t at = entry.svg.find("<path"); at != std::string_view::npos;
             at = entry.svg.find("<path", at + 1)) {
            ++elements;
        }
        EXPECT_EQ(parts.size(), elements) << entry.name;
        ++partCounts[parts.size()];
        for (const AppIcons::Part& part : parts) {
            const Rect b = part.path.bounds();
            EXPECT_GE(b.minX(), 0) << entry.name;
            EXPECT_GE(b.minY(), 0) << entry.name;
            EXPECT_LE(b.maxX(), 16) << entry.name;
            EXPECT_LE(b.maxY(), 16) << entry.name;
            if (part.evenOdd) {
                evenOdd.insert(std::string(entry.name));
            }
        }
    }
    EXPECT_EQ(partCounts, (std::map<std::size_t, int>{{1, 171}, {2, 10}, {3, 11}, {4, 5}, {5, 1}}));
    EXPECT_EQ(evenOdd, (std::set<std::string>{"circle-check-filled", "circle-half-fill", "circle-x-filled",
                                              "layers-three", "play-circle", "triangle-exclamation-filled"}));
}

int inkPixels(const QImage& image);

// Every name the interface asks for outside Sym: the platform-style names of panels, menus and
// galleries (dotted, or a single word), drawn by our own set like the rest.
constexpr std::string_view namedElsewhere[] = {
    "app.dashed",
    "arrow.left.and.right.square",
    "arrow.up.left.and.arrow.down.right.square",
    "circle.dashed.inset.filled",
    "circle.inset.filled",
    "diamond.fill",
    "iphone",
    "iphone.landscape",
    "octagon",
    "point.topleft.down.to.point.bottomright.curvepath",
    "point.topright.arrow.triangle.backward.to.point.bottomleft.scurvepath",
    "rectangle.3.group",
    "rotate.right",
    "scribble.variable",
    "square",
    "square.bottomhalf.filled",
    "square.fill",
};

TEST(AppIcons, EveryRoleAndEveryPlatformStyleNameDrawsInk) {
    std::vector<std::string_view> names;
    // The platform-style names alone, at 2x, for a person to look at beside the set's sheet.
    std::vector<std::string_view> platformStyle;
    for (const Sym::Entry& entry : Sym::entries()) {
        names.push_back(entry.name);
        if (entry.platformSymbol) {
            platformStyle.push_back(entry.name);
        }
    }
    names.insert(names.end(), std::begin(namedElsewhere), std::end(namedElsewhere));
    platformStyle.insert(platformStyle.end(), std::begin(namedElsewhere), std::end(namedElsewhere));
    for (const std::string_view name : names) {
        EXPECT_TRUE(AppIcons::isCustom(name)) << name;
        const std::optional<QImage> alone = AppIcons::image(name, 14, 1, std::nullopt);
        ASSERT_TRUE(alone.has_value()) << name;
        EXPECT_GT(inkPixels(*alone), 8) << name;
    }
    constexpr int columns = 8;
    constexpr double cell = 28;
    const int rows = static_cast<int>((platformStyle.size() + columns - 1) / columns);
    QImage sheet(static_cast<int>(columns * cell * 2), static_cast<int>(rows * cell * 2),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < platformStyle.size(); ++i) {
        const double x = static_cast<double>(i % columns) * cell + 6;
        const double y = static_cast<double>(i / columns) * cell + 6;
        AppIcons::paint(painter, platformStyle[i], QRectF(x, y, 16, 16), QColor(0x22, 0x22, 0x22));
    }
    painter.end();
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    EXPECT_TRUE(sheet.save(QStringLiteral(PELTO_UI_PICTURES "/icons-platform-names.png")));
    EXPECT_EQ(Sym::ellipse, Sym::circleEmpty);
    EXPECT_EQ(Sym::variable, Sym::colorTokens);
}

TEST(AppIcons, PartsAreCachedForSetNamesOnly) {
    EXPECT_EQ(AppIcons::parts("no-such-icon"), nullptr);
    EXPECT_EQ(AppIcons::parts("no-such-icon"), nullptr);
    const auto first = AppIcons::parts("plus-large");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, AppIcons::parts("plus-large"));
    EXPECT_FALSE(AppIcons::svg("no-such-icon").has_value());
    EXPECT_TRUE(AppIcons::svg("plus-large").has_value());
}

TEST(AppIcons, PathInAWideRectFillsTheShorterSideFromTheTopLeft) {
    const Path square = Path::rect(Rect{{0, 0}, {16, 16}});
    const QRectF bounds = AppIcons::pathIn(square, QRectF(10, 20, 32, 20)).boundingRect();
    EXPECT_EQ(bounds, QRectF(10, 20, 20, 20)); // scale 1.25, the right 12 points left empty
}

int inkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

TEST(AppIcons, ImagesAreSizedByPointSizeAndScale) {
    for (const double scale : {1.0, 2.0}) {
        const std::optional<QImage> mask = AppIcons::image("plus-large", 12, scale, std::nullopt);
        ASSERT_TRUE(mask.has_value());
        EXPECT_EQ(mask->width(), static_cast<int>(14 * scale));
        EXPECT_EQ(mask->deviceIndependentSize(), QSizeF(14, 14));
        // The plus crosses the centre; the corners stay empty.
        const int c = mask->width() / 2;
        EXPECT_GT(qAlpha(mask->pixel(c, c)), 200) << scale;
        EXPECT_EQ(qAlpha(mask->pixel(0, 0)), 0) << scale;
        EXPECT_EQ(qGray(mask->pixel(c, c)), 0) << "a mask is black";
    }
    const QColor red(255, 0, 0);
    const std::optional<QImage> tinted = AppIcons::image("plus-large", 12, 1, red);
    ASSERT_TRUE(tinted.has_value());
    EXPECT_EQ(tinted->pixelColor(7, 7).rgb(), red.rgb());
    EXPECT_FALSE(AppIcons::image("no.such.symbol", 12, 1, std::nullopt).has_value());
}

TEST(AppIcons, EvenOddIconsLeaveTheirInnerShapeOpen) {
    // circle-x-filled: a disc with the cross cut out; the centre of the cross is empty, a point of the
    // disc beside it is filled.
    const std::optional<QImage> icon = AppIcons::image("circle-x-filled", 28, 1, QColor(Qt::black));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(qAlpha(icon->pixel(16, 16)), 0);
    EXPECT_GT(qAlpha(icon->pixel(16, 6)), 200);
    EXPECT_GT(inkPixels(*icon), 200);
}

TEST(AppIcons, EveryIconDrawsInkOnItsSheet) {
    // The whole set at 2x on one sheet for a person to look at (build/dev/ui-pictures/icons.png).
    const std::span<const IconSet::Entry> entries = IconSet::entries();
    constexpr int columns = 16;
    constexpr double cell = 28;
    const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
    QImage sheet(static_cast<int>(columns * cell * 2), static_cast<int>(rows * cell * 2),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double x = static_cast<double>(i % columns) * cell + 6;
        const double y = static_cast<double>(i / columns) * cell + 6;
        EXPECT_TRUE(
            AppIcons::paint(painter, entries[i].name, QRectF(x, y, 16, 16), QColor(0x22, 0x22, 0x22)));
        const std::optional<QImage> alone = AppIcons::image(entries[i].name, 14, 1, std::nullopt);
        ASSERT_TRUE(alone.has_value());
        EXPECT_GT(inkPixels(*alone), 8) << entries[i].name;
    }
    painter.end();
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    EXPECT_TRUE(sheet.save(QStringLiteral(PELTO_UI_PICTURES "/icons.png")));
}

} // namespace appiconstest
