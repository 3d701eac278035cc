#include "ui/inspector/ExportPreview.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "render/export/Exporter.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/ExportEdits.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <cstring>

namespace pelto {
namespace {

QImage previewImage(const Bitmap& bitmap) {
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.row32(y), static_cast<std::size_t>(bitmap.width()) * 4);
    }
    return image;
}

} // namespace

ExportPreview::ExportPreview(Editor& editor, NodeID id, QWidget* parent)
    : QWidget(parent), editor_(editor), id_(id),
      renderer_(
          [](const Document& doc, NodeID node, double scale) { return Exporter::image(doc, node, scale); }) {
    setFixedHeight(boxHeight);
    tick_ = std::make_unique<Derived<std::int64_t>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision}, .throttle = [](const Editor&) { return 0.3; }},
        [](const Editor& e) { return e.revision(); });
    connect(tick_.get(), &DerivedBase::valueChanged, this, [this] { render(tick_->value()); });
    render(tick_->value());
}

ExportPreview::~ExportPreview() = default;

void ExportPreview::setNode(NodeID id) {
    if (id == id_) {
        return;
    }
    id_ = id;
    rendered_ = -1;
    render(tick_->value());
}

QSize ExportPreview::sizeHint() const {
    return {200, boxHeight};
}

void ExportPreview::render(std::int64_t revision) {
    if (revision == rendered_) {
        return;
    }
    rendered_ = revision;
    const std::uint64_t request = ++latest_;
    const Document copy = editor_.document();
    const Node* node = copy.find(id_);
    if (node == nullptr) {
        image_.reset();
        update();
        return;
    }
    const double scale = ExportEdits::previewScale(node->size);
    ++pending_;
    const QPointer<ExportPreview> self(this);
    auto job = [self, request, copy, id = id_, scale, renderer = renderer_] {
        std::optional<QImage> made;
        if (const BitmapPtr bitmap = renderer(copy, id, scale)) {
            made = previewImage(*bitmap);
        }
        // The pointer is read on the main thread, in the queued call: the view may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, made = std::move(made)]() mutable {
                if (self) {
                    self->finished(request, std::move(made));
                }
            },
            Qt::QueuedConnection);
    };
    (pool_ != nullptr ? pool_ : QThreadPool::globalInstance())->start(std::move(job));
}

void ExportPreview::finished(std::uint64_t request, std::optional<QImage> image) {
    --pending_;
    // Only the latest request's picture is shown; an older one arriving late is dropped.
    if (request != latest_) {
        return;
    }
    image_ = std::move(image);
    update();
}

void ExportPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    Swatch::paintCheckerboard(p, box, 6, look);
    if (image_ && !image_->isNull()) {
        const QRectF room = box.adjusted(8, 8, -8, -8);
        QSizeF size = image_->size();
        size.scale(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, *image_);
    } else {
        p.setFont(DS::Font::small().font());
        p.setPen(QColor(0, 0, 0, int(0.45 * 255)));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("No preview"));
    }
    p.setClipping(false);
    p.setPen(QPen(DS::Color::outline.resolve(look), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
}

} // namespace pelto
