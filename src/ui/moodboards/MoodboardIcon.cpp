#include "ui/moodboards/MoodboardIcon.h"

#include "core/document/tree/Document.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardPhotos.h"
#include "render/image/ImageCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelto {

namespace {

QImage blankIcon(double scale) {
    const int pixels = static_cast<int>(std::lround(MoodboardIconImages::side * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace

QImage MoodboardIconImages::localArt(MoodboardService service, double scale) {
    QImage image = blankIcon(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (service == MoodboardService::folder) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5, 2.5, 6, 4), 1.2, 1.2);
        painter.fillPath(tab, QColor(0x4A, 0x9B, 0xE8));
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5, 4, 13, 9.5), 1.6, 1.6);
        painter.fillPath(body, QColor(0x6C, 0xB4, 0xF2));
        return image;
    }
    QPainterPath frame;
    frame.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    painter.fillPath(frame, QColor(0x8E, 0xC5, 0xF6));
    QPainterPath hill;
    hill.moveTo(1.5, 12);
    hill.lineTo(6, 7.5);
    hill.lineTo(9, 10.5);
    hill.lineTo(11, 8.5);
    hill.lineTo(14.5, 12);
    hill.lineTo(14.5, 13.5);
    hill.lineTo(1.5, 13.5);
    hill.closeSubpath();
    painter.setClipPath(frame);
    painter.fillPath(hill, QColor(0x3F, 0xA3, 0x5B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD2, 0x4D));
    painter.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
    return image;
}

std::optional<QImage> MoodboardIconImages::decodeFavicon(const std::vector<std::uint8_t>& data, int pixels) {
    const BitmapPtr bitmap = ImageCodec::thumbnail(data, pixels);
    if (!bitmap || bitmap->format() != PixelFormat::argb32 || bitmap->width() < 1 || bitmap->height() < 1)
        return std::nullopt;
    QImage decoded(bitmap->width(), bitmap->height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap->height(); ++y)
        std::memcpy(decoded.scanLine(y), bitmap->row32(y), static_cast<std::size_t>(bitmap->width()) * 4);
    return decoded;
}

void paintMoodboardIcon(QPainter& painter, const QRectF& square, const QImage& picture, MoodboardService service,
                        Appearance look, double opacity) {
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return;
    const bool plate = MoodboardIconImages::isOnWhite(service);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(square, 4, 4);
    painter.setClipPath(corners, Qt::IntersectClip);
    if (plate)
        painter.fillPath(corners, Qt::white);
    const QSizeF fitted = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
    if (plate && look == Appearance::light) {
        painter.setPen(QPen(DS::Color::border.resolve(look), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
    painter.restore();
}

namespace {

/// The favicon centred on a white rounded plate with a faint edge.
QImage onPlate(const QImage& favicon, double scale) {
    QImage image = blankIcon(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF plate(0.5, 0.5, MoodboardIconImages::side - 1, MoodboardIconImages::side - 1);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1 / scale));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(plate, 3.5, 3.5);
    const double inner = MoodboardIconImages::faviconSide;
    // The favicon keeps its proportions inside the inner square.
    const double aspect = double(favicon.width()) / double(favicon.height());
    const double w = aspect >= 1 ? inner : inner * aspect;
    const double h = aspect >= 1 ? inner / aspect : inner;
    const double o = (MoodboardIconImages::side - inner) / 2;
    painter.drawImage(QRectF(o + (inner - w) / 2, o + (inner - h) / 2, w, h), favicon);
    return image;
}

bool isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

std::optional<QUrl> webPage(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!isWebPage(url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> localFolder(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(folder));
}

} // namespace

std::optional<QImage> MoodboardIconImages::image(MoodboardService service,
                                                 const std::optional<std::vector<std::uint8_t>>& favicon,
                                                 double scale) {
    if (isLocal(service)) {
        const auto key = std::pair{service, scale};
        auto at = art_.find(key);
        if (at == art_.end())
            at = art_.emplace(key, localArt(service, scale)).first;
        return at->second;
    }
    if (!favicon || favicon->empty())
        return std::nullopt;
    if (const auto known = favicons_.find(service);
        known != favicons_.end() && known->second.scale == scale && known->second.data == *favicon)
        return known->second.image;
    std::optional<QImage> image;
    if (favicon->size() <= maxFaviconBytes) {
        ++decodes_;
        if (const std::optional<QImage> decoded =
                decodeFavicon(*favicon, static_cast<int>(std::ceil(faviconSide * scale))))
            image = onPlate(*decoded, scale);
    }
    favicons_[service] = Decoded{*favicon, scale, image};
    return image;
}

std::optional<QUrl> boardPage(const Document& doc, NodeID layer, const std::string& picturesRoot) {
    const Node* node = doc.find(layer);
    if (node == nullptr)
        return std::nullopt;
    if (node->moodboardItem && !node->moodboardItem->link.empty())
        return webPage(node->moodboardItem->link);
    const std::optional<NodeID> frame = moodboardFrame(doc, layer);
    const Node* board = frame ? doc.find(*frame) : nullptr;
    if (board == nullptr || !board->moodboard)
        return std::nullopt;
    const MoodboardLink& link = (*board->moodboard)->link;
    switch (link.service) {
    case MoodboardService::arena:
    case MoodboardService::pinterest:
        return webPage(link.shortLink ? *link.shortLink : link.pageURL());
    case MoodboardService::folder:
        return localFolder(link.board);
    case MoodboardService::photos:
        if (const std::optional<std::string> folder = MoodboardPhotos::locate(link, picturesRoot))
            return localFolder(*folder);
        return std::nullopt;
    }
    return std::nullopt;
}

MoodboardIcon::MoodboardIcon(QWidget* parent) : ClickArea(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void MoodboardIcon::setIcon(MoodboardService service, std::optional<std::vector<std::uint8_t>> favicon) {
    if (service == service_ && favicon == favicon_)
        return;
    service_ = service;
    favicon_ = std::move(favicon);
    update();
}

bool MoodboardIcon::hasPicture() const {
    return images_.image(service_, favicon_, devicePixelRatioF()).has_value();
}

QSize MoodboardIcon::sizeHint() const {
    return {int(MoodboardIconImages::side), int(MoodboardIconImages::side)};
}

void MoodboardIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pixels per point where the picture lands: a grab into a 2x picture paints through a
    // redirection whose device is still this 1x widget, and only the painter's transform tells.
    const double scale = std::max(painter.device()->devicePixelRatioF(), painter.deviceTransform().m11());
    if (const std::optional<QImage> image = images_.image(service_, favicon_, scale))
        painter.drawImage(QPointF(0, 0), *image);
}

void MoodboardIcon::clicked() {
    if (onOpen)
        onOpen();
}

} // namespace pelto
