#include "ui/onboarding/ProfileAvatarButton.h"

#include "services/ProfilePhoto.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace pelto {

namespace {

/// The first URL of a drag, when it names a local file: only the first item of a drop counts.
std::optional<QString> firstLocalFile(const QMimeData& data) {
    if (!data.hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return std::nullopt;
    return urls.front().toLocalFile();
}

/// The encoded picture a drag carries ("image/png", "image/jpeg" ...), or one that another part of
/// this process put in as a QImage, encoded as PNG so that both go through the same decoder.
std::optional<QByteArray> pictureBytes(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            QByteArray bytes = data.data(format);
            if (!bytes.isEmpty())
                return bytes;
        }
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            return bytes;
    }
    return std::nullopt;
}

} // namespace

ProfileAvatarButton::ProfileAvatarButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAcceptDrops(true);
    setMouseTracking(true); // the hover ring follows the circle, not the square
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Profile picture"));
    setToolTip(QStringLiteral("Choose a picture, or drop one here"));
}

void ProfileAvatarButton::setFace(QPixmap face) {
    face_ = std::move(face);
    update();
}

bool ProfileAvatarButton::accepts(const QMimeData& data) {
    if (firstLocalFile(data))
        return true;
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("image/")))
            return true;
    return data.hasImage();
}

BitmapPtr ProfileAvatarButton::pictureOf(const QMimeData& data) {
    if (const std::optional<QString> file = firstLocalFile(data))
        return ProfilePhoto::loadFile(file->toStdString());
    if (const std::optional<QByteArray> bytes = pictureBytes(data))
        return ProfilePhoto::load(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    return nullptr;
}

bool ProfileAvatarButton::inCircle(QPointF point) const {
    const QPointF centre(side / 2.0, side / 2.0);
    const QPointF d = point - centre;
    return d.x() * d.x() + d.y() * d.y() <= (side / 2.0) * (side / 2.0);
}

void ProfileAvatarButton::setDropTargeted(bool targeted) {
    if (targeted == dropTargeted_)
        return;
    dropTargeted_ = targeted;
    update();
}

void ProfileAvatarButton::setHovered(bool hovered) {
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    update();
}

void ProfileAvatarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!face_.isNull())
        p.drawPixmap(0, 0, face_);
    if (!dropTargeted_ && !hovered_)
        return;
    const Appearance look = appearanceOf(palette());
    // Inside the edge of the circle: the stroke's middle lies half its width in.
    p.setPen(QPen((dropTargeted_ ? DS::Color::accent : DS::Color::border).resolve(look), ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(ring / 2.0, ring / 2.0, side - ring, side - ring));
}

void ProfileAvatarButton::enterEvent(QEnterEvent* event) {
    setHovered(inCircle(event->position()));
}

void ProfileAvatarButton::leaveEvent(QEvent*) {
    setHovered(false);
}

void ProfileAvatarButton::mouseMoveEvent(QMouseEvent* event) {
    setHovered(inCircle(event->position()));
}

void ProfileAvatarButton::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && inCircle(event->position());
    event->setAccepted(pressed_);
}

void ProfileAvatarButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && inCircle(event->position());
    pressed_ = false;
    if (click && onPress)
        onPress();
}

void ProfileAvatarButton::dragEnterEvent(QDragEnterEvent* event) {
    // Entered through a corner the drag is still welcome: the move into the circle lights the ring.
    if (!event->mimeData() || !accepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(inCircle(event->position()));
}

void ProfileAvatarButton::dragMoveEvent(QDragMoveEvent* event) {
    const bool over = event->mimeData() && accepts(*event->mimeData()) && inCircle(event->position());
    setDropTargeted(over);
    if (over)
        event->acceptProposedAction();
    else
        event->ignore(); // asked again on the next move, which may reach the circle
}

void ProfileAvatarButton::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void ProfileAvatarButton::dropEvent(QDropEvent* event) {
    setDropTargeted(false);
    if (!event->mimeData() || !accepts(*event->mimeData()) || !inCircle(event->position())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Decoded here on the main thread: the drag's data is gone once the event returns.
    BitmapPtr picture = pictureOf(*event->mimeData());
    if (onPicture)
        onPicture(std::move(picture));
}

} // namespace pelto
