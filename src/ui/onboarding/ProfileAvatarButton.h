#pragma once

// The profile step's avatar: a 68-point circle that chooses a picture when pressed and takes one
// dropped on it. The face is the avatar inset by 2 points; a ring fills that inset while the pointer
// hovers (border colour) or an acceptable drag hovers (accent colour), and nothing at rest. Only the
// circle answers presses and drops, not the corners of its square.
//
// A drag is acceptable when it carries a local file URL or picture bytes. On a drop file URLs come
// first: the first URL when it names a local file, else the first picture bytes the drag carries;
// what it decodes to (nothing for a file that is no readable picture) goes to `onPicture` at once.
//
//     ProfileAvatarButton avatar(page);
//     avatar.onPress = [&] { choosePicture(); };
//     avatar.onPicture = [&](BitmapPtr image) { model.startCropping(std::move(image)); };

#include "render/image/Bitmap.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QMimeData;

namespace pelto {

class ProfileAvatarButton final : public QWidget {
public:
    static constexpr int side = 68;
    static constexpr int ring = 2;

    explicit ProfileAvatarButton(QWidget* parent = nullptr);

    /// The face: a `side` square with the avatar inset by `ring`, at the widget's device ratio.
    void setFace(QPixmap face);
    /// An acceptable drag hovers over the circle.
    [[nodiscard]] bool dropTargeted() const { return dropTargeted_; }
    /// The pointer is over the circle.
    [[nodiscard]] bool hovered() const { return hovered_; }

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    /// Whether a drag carrying `data` may be dropped here.
    [[nodiscard]] static bool accepts(const QMimeData& data);
    /// The picture a drop of `data` hands over, file URLs first; none when there is no readable one.
    [[nodiscard]] static BitmapPtr pictureOf(const QMimeData& data);

    std::function<void()> onPress;
    /// A drop was taken: the decoded picture, or none when it was no readable picture.
    std::function<void(BitmapPtr)> onPicture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    [[nodiscard]] bool inCircle(QPointF point) const;
    void setDropTargeted(bool targeted);
    void setHovered(bool hovered);

    QPixmap face_;
    bool dropTargeted_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace pelto
