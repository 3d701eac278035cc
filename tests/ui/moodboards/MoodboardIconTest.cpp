// Icons of moodboard sources: our own art for local boards, favicons only through the codec and on a
// white plate, at device ratio 1 and 2; what a click on a moodboard layer may open; and the menu of
// picture albums on a real temporary Pictures folder.

#include "ui/moodboards/MoodboardIcon.h"
#include "ui/moodboards/PhotosAlbumMenu.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace moodboarduitest {

using namespace pelto;

namespace {

std::vector<std::uint8_t> solidPNG(int side, std::uint32_t argb) {
    const auto bitmap = Bitmap::create(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            bitmap->row32(y)[x] = argb;
    return *ImageCodec::encodePNG(*bitmap);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

QRgb pixelAt(const QImage& image, double x, double y) {
    const double s = image.devicePixelRatio();
    return image.pixel(int(x * s), int(y * s));
}

} // namespace

TEST(MoodboardIconImages, FaviconsSitOnAWhitePlateAtEachRatio) {
    MoodboardIconImages images;
    const auto red = solidPNG(64, 0xFFFF0000);
    for (const double scale : {1.0, 2.0}) {
        const std::optional<QImage> icon = images.image(MoodboardService::arena, red, scale);
        ASSERT_TRUE(icon) << scale;
        EXPECT_EQ(icon->width(), int(16 * scale)) << scale;
        EXPECT_EQ(icon->devicePixelRatio(), scale);
        EXPECT_EQ(qRgb(qRed(pixelAt(*icon, 8, 8)), qGreen(pixelAt(*icon, 8, 8)), qBlue(pixelAt(*icon, 8, 8))),
                  qRgb(255, 0, 0))
            << scale;
        // The plate shows in the margin around the favicon, inside the rounded corners.
        EXPECT_EQ(pixelAt(*icon, 8, 1.2), qRgb(255, 255, 255)) << scale;
        // Outside the rounded corner it is clear.
        EXPECT_EQ(qAlpha(pixelAt(*icon, 0, 0)), 0) << scale;
    }
    EXPECT_EQ(images.decodes(), 2) << "one decode per ratio";
    (void)images.image(MoodboardService::arena, red, 2.0);
    EXPECT_EQ(images.decodes(), 2) << "the same file at the same ratio decodes once";
}

TEST(MoodboardIconImages, WhatIsNotAFaviconShowsNothing) {
    struct Case {
        const char* label;
        MoodboardService service;
        std::optional<std::vector<std::uint8_t>> data;
        bool picture;
        int decodes;
    };
    std::vector<std::uint8_t> huge(MoodboardIconImages::maxFaviconBytes + 1, 0);
    const Case cases[] = {
        {"no icon yet", MoodboardService::pinterest, std::nullopt, false, 0},
        {"empty file", MoodboardService::pinterest, std::vector<std::uint8_t>{}, false, 0},
        {"not a picture", MoodboardService::pinterest, std::vector<std::uint8_t>{'<', 'h', 't', 'm', 'l'},
         false, 1},
        {"too large to read", MoodboardService::arena, huge, false, 0},
        {"folder art", MoodboardService::folder, std::nullopt, true, 0},
        {"album art", MoodboardService::photos, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        MoodboardIconImages images;
        EXPECT_EQ(images.image(c.service, c.data, 1.0).has_value(), c.picture) << c.label;
        EXPECT_EQ(images.decodes(), c.decodes) << c.label;
    }
}

TEST(MoodboardIcon, AGrabAtRatioTwoDrawsTheTwoTimesPicture) {
    MoodboardIcon icon;
    icon.setIcon(MoodboardService::arena, solidPNG(64, 0xFF00FF00));
    for (const double scale : {1.0, 2.0}) {
        QImage grab(int(16 * scale), int(16 * scale), QImage::Format_ARGB32_Premultiplied);
        grab.setDevicePixelRatio(scale);
        grab.fill(Qt::transparent);
        // Only what the icon paints, not the window background of a widget without a parent.
        icon.render(&grab, QPoint(), QRegion(), QWidget::DrawChildren);
        MoodboardIconImages reference;
        const QImage expected = *reference.image(MoodboardService::arena, solidPNG(64, 0xFF00FF00), scale);
        const QImage got = grab.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage want = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(got.size(), want.size()) << scale;
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                differing += got.pixel(x, y) != want.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << scale;
#ifdef PELTO_UI_PICTURES
        QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
        grab.save(QStringLiteral(PELTO_UI_PICTURES "/moodboard-icon-%1x.png").arg(scale));
#endif
    }
    // Nothing is drawn for a web board whose icon has not come.
    icon.setIcon(MoodboardService::pinterest, std::nullopt);
    EXPECT_FALSE(icon.hasPicture());
}

TEST(MoodboardBoardPage, OnlyWebPagesAndLocalFoldersOpen) {
    QTemporaryDir pictures;
    QDir(pictures.path()).mkpath(QStringLiteral("Trips"));
    writeFile(pictures.path().toStdString() + "/Trips/a.png", solidPNG(4, 0xFF000000));
    QTemporaryDir folder;

    struct Case {
        const char* label;
        MoodboardLink board;
        std::string itemLink; // the item layer's link; the frame is asked when empty
        std::optional<QUrl> page;
    };
    const Case cases[] = {
        {"an item's page", MoodboardLink(MoodboardService::arena, "walls"), "https://www.are.na/block/1",
         QUrl(QStringLiteral("https://www.are.na/block/1"))},
        {"an item's file address", MoodboardLink(MoodboardService::arena, "walls"), "file:///etc/passwd",
         std::nullopt},
        {"an item's script", MoodboardLink(MoodboardService::arena, "walls"), "javascript:alert(1)",
         std::nullopt},
        {"an item's own scheme", MoodboardLink(MoodboardService::pinterest, "u/b"), "pelto-photos:abc",
         std::nullopt},
        {"an are.na board", MoodboardLink(MoodboardService::arena, "walls"), "",
         QUrl(QStringLiteral("https://www.are.na/channel/walls"))},
        {"an unresolved short link", MoodboardLink(MoodboardService::pinterest, "", "https://pin.it/abc"), "",
         QUrl(QStringLiteral("https://pin.it/abc"))},
        {"a short link that is no web page", MoodboardLink(MoodboardService::pinterest, "", "file:///etc"),
         "", std::nullopt},
        {"a folder here", MoodboardLink::folder(folder.path().toStdString(), std::nullopt), "",
         QUrl::fromLocalFile(folder.path())},
        {"a folder that is gone", MoodboardLink::folder(folder.path().toStdString() + "/gone", std::nullopt),
         "", std::nullopt},
        {"a relative folder", MoodboardLink::folder("etc", std::nullopt), "", std::nullopt},
        {"an album", MoodboardLink::photos("Trips", std::nullopt), "",
         QUrl::fromLocalFile(pictures.path() + QStringLiteral("/Trips"))},
        {"an album outside Pictures", MoodboardLink::photos("../..", std::nullopt), "", std::nullopt},
    };
    for (const Case& c : cases) {
        Document doc;
        NodeID frame;
        NodeID item;
        frame = doc.create(NodeKind::frame, "board", doc.pages().front(), std::nullopt, [&](Node& n) {
            n.moodboard = Cow<MoodboardSource>(MoodboardSource(c.board, "", {}, 1, {}));
        });
        item = doc.create(NodeKind::rectangle, "item", frame, std::nullopt, [&](Node& n) {
            n.moodboardItem = MoodboardItemRef{"1", c.itemLink, std::nullopt, false};
        });
        EXPECT_EQ(boardPage(doc, c.itemLink.empty() ? frame : item, pictures.path().toStdString()), c.page)
            << c.label;
    }
}

TEST(PhotosAlbumMenu, ListsThePictureFoldersAndHandsOverTheChosenAlbum) {
    QTemporaryDir pictures;
    const std::string root = pictures.path().toStdString();
    writeFile(root + "/top.png", solidPNG(4, 0xFF000000));
    writeFile(root + "/Trips & Walks/a.png", solidPNG(4, 0xFF000000));
    QDir(pictures.path()).mkpath(QStringLiteral("No pictures here"));

    PhotosAlbumMenu menu(QStringLiteral("Place Photos album"), nullptr, root);
    std::vector<MoodboardLink> chosen;
    menu.onChoose = [&](const MoodboardLink& link) { chosen.push_back(link); };
    QStringList titles;
    for (QAction* a : menu.actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Pictures"), QStringLiteral("Trips && Walks")}));
    menu.actions()[1]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].service, MoodboardService::photos);
    EXPECT_EQ(chosen[0].board, "Trips & Walks");

    // A folder made since shows up the next time the menu opens.
    writeFile(root + "/Later/b.png", solidPNG(4, 0xFF000000));
    menu.refill();
    EXPECT_EQ(menu.actions().size(), 3);
}

TEST(PhotosAlbumMenu, WithoutPicturesItSaysSo) {
    QTemporaryDir empty;
    PhotosAlbumMenu menu(QStringLiteral("Place Photos album"), nullptr, empty.path().toStdString() + "/none");
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QString::fromUtf8(PhotosAlbumMenu::emptyTitle));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

} // namespace moodboarduitest
