// Avatars, the photo cache and the cropper: which bytes decode, how the cache restarts, and the crop
// arithmetic driven by drags and the wheel.

#include "ui/controls/AvatarImage.h"
#include "ui/controls/Sliders.h"

#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace avatartest {

using namespace pelto;

QByteArray encoded(QSize size, const char* format, QColor colour = Qt::red) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(AvatarPhotos, OnlyRecognisedPhotosWithinTheCapDecode) {
    struct Case {
        QByteArray bytes;
        bool decodes;
        const char* what;
    };
    const QByteArray png = encoded({8, 8}, "PNG");
    const Case cases[] = {
        {png, true, "png"},
        {encoded({8, 6}, "JPEG"), true, "jpeg"},
        {encoded({8, 8}, "BMP"), false, "bmp is not a photo format"},
        {QByteArrayLiteral("GIF89a") + png, false, "gif header"},
        {png.left(20), false, "truncated png"},
        {encoded({AvatarPhotos::maximumSide + 1, 1}, "PNG"), false, "wider than the cap"},
        {QByteArray(), false, "empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AvatarPhotos::image(c.bytes).has_value(), c.decodes) << c.what;
    }
    EXPECT_FALSE(AvatarPhotos::image(std::nullopt).has_value());
}

TEST(AvatarPhotos, TheSixtyFifthPhotoEmptiesTheCache) {
    int n = 0;
    const auto next = [&n] {
        const int i = n++;
        return encoded({1 + i % 7, 1 + i / 7}, "PNG", QColor::fromRgb(static_cast<QRgb>(i)));
    };
    // Fill to exactly 64 whatever earlier tests left in the process-wide cache.
    for (int guard = 0; guard < 200 && AvatarPhotos::cachedCount() < AvatarPhotos::capacity; ++guard) {
        ASSERT_TRUE(AvatarPhotos::image(next()));
    }
    ASSERT_EQ(AvatarPhotos::cachedCount(), 64u) << "the 64th photo is still added";
    ASSERT_TRUE(AvatarPhotos::image(next()));
    EXPECT_EQ(AvatarPhotos::cachedCount(), 1u);
}

TEST(AvatarImage, InitialWithoutAPhotoAndAspectFillWithOne) {
    AvatarImage plain(QStringLiteral("A"), std::nullopt, DS::Color::peerGreen, DS::Color::textOnAccent, 24,
                      DS::Font::bodyMedium());
    EXPECT_FALSE(plain.showsPhoto());
    const QImage disc = plain.grab().toImage();
    EXPECT_EQ(disc.pixelColor(12, 2), DS::Color::peerGreen.light());

    // A wide photo: red left half, blue right half; the circle shows both, centred, undistorted.
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 20; ++y) {
        for (int x = 20; x < 40; ++x) {
            wide.setPixelColor(x, y, Qt::blue);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    AvatarImage photo(QStringLiteral("A"), bytes, DS::Color::peerGreen, DS::Color::textOnAccent, 24,
                      DS::Font::bodyMedium());
    EXPECT_TRUE(photo.showsPhoto());
    const QImage face = photo.grab().toImage();
    EXPECT_EQ(face.pixelColor(8, 12), QColor(Qt::red));
    EXPECT_EQ(face.pixelColor(16, 12), QColor(Qt::blue));
}

TEST(AvatarCropper, CropArithmetic) {
    EXPECT_EQ(AvatarCropper::cropRect({400, 300}, 1, {0, 0}), QRectF(50, 0, 300, 300));
    EXPECT_EQ(AvatarCropper::cropRect({400, 300}, 2, {1, -1}), QRectF(250, 0, 150, 150));
    EXPECT_EQ(AvatarCropper::cropRect({400, 300}, 0.5, {5, 0}), QRectF(100, 0, 300, 300))
        << "zoom and offset clamped";
    EXPECT_DOUBLE_EQ(AvatarCropper::scrolled(2, 10), 2.2);
    EXPECT_DOUBLE_EQ(AvatarCropper::scrolled(2, -10), 1.8);
    EXPECT_DOUBLE_EQ(AvatarCropper::scrolled(1, -10), 1);
    EXPECT_DOUBLE_EQ(AvatarCropper::scrolled(3.9, 10), 4);
}

struct CropFixture {
    QWidget window;
    AvatarCropper* cropper;
    std::vector<QPointF> offsets;
    std::vector<double> zooms;

    explicit CropFixture(QSize imageSize) {
        window.setGeometry(0, 0, 300, 260);
        QImage image(imageSize, QImage::Format_RGB32);
        image.fill(Qt::gray);
        cropper = new AvatarCropper(image, 1, {0, 0}, 160, &window);
        cropper->move(20, 20);
        cropper->onOffset = [this](QPointF o) { offsets.push_back(o); };
        cropper->onZoom = [this](double z) { zooms.push_back(z); };
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void drag(QPoint by) {
        const QPoint from(80, 80);
        QTest::mousePress(cropper, Qt::LeftButton, {}, from);
        QTest::mouseMove(cropper, from + by / 2);
        QTest::mouseMove(cropper, from + by);
        QTest::mouseRelease(cropper, Qt::LeftButton, {}, from + by);
    }
    void wheel(double dy, QPointF at = {80, 80}) {
        QWheelEvent event(at, cropper->mapToGlobal(at), QPoint(0, static_cast<int>(dy)), QPoint(0, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(cropper, &event);
    }
};

TEST(AvatarCropper, DragsMoveTheCropWithinItsSlack) {
    CropFixture wide({400, 300});
    wide.drag({80, 0});
    ASSERT_FALSE(wide.offsets.empty());
    EXPECT_EQ(wide.offsets.back(), QPointF(-1, 0)) << "-(80 / k) / 50 = -3, clamped; no vertical slack";
    wide.drag({0, 40});
    EXPECT_EQ(wide.offsets.back(), QPointF(-1, 0));

    CropFixture square({300, 300});
    square.drag({50, 50});
    for (const QPointF& o : square.offsets) {
        EXPECT_EQ(o, QPointF(0, 0)) << "a square image at zoom 1 has no slack";
    }
}

TEST(AvatarCropper, TheWheelOverThePictureZoomsByATenthPerStep) {
    CropFixture f({400, 300});
    f.cropper->setZoom(2);
    f.wheel(10);
    ASSERT_EQ(f.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(f.zooms.back(), 2.2);
    f.wheel(-10);
    EXPECT_DOUBLE_EQ(f.zooms.back(), 2.2 * 0.9);
    f.wheel(10, {80, 200}); // over the slider, outside the picture
    EXPECT_EQ(f.zooms.size(), 2u) << "passed on untouched";
    EXPECT_DOUBLE_EQ(f.cropper->slider().value(), f.cropper->zoom());
}

} // namespace avatartest
