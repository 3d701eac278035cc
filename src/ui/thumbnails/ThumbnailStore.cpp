#include "ui/thumbnails/ThumbnailStore.h"

#include "editor/Editor.h"
#include "render/export/Exporter.h"
#include "services/SerialQueue.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace pelto {

namespace {

QImage toQImage(const Bitmap& bitmap) {
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.row32(y), static_cast<std::size_t>(bitmap.width()) * 4);
    }
    return image;
}

} // namespace

ThumbnailStore::ThumbnailStore(QObject* parent)
    : QObject(parent), alive_(std::make_shared<std::atomic<bool>>(true)),
      queue_(std::make_unique<SerialQueue>(queueLabel)) {}

ThumbnailStore::~ThumbnailStore() {
    alive_->store(false);
    queue_.reset();
}

double ThumbnailStore::scale(Size area) {
    const double longer = std::max(std::abs(area.width), std::abs(area.height));
    if (!(longer > 1)) {
        return maxScale;
    }
    const double wanted = std::max(std::min(longerSide / longer, maxScale), minScale);
    return std::min(wanted, maxPixelSide / longer);
}

std::optional<QImage> ThumbnailStore::image(NodeID id, const Editor& editor) {
    const std::int64_t revision = editor.revision();
    const auto stamped = stamp_.find(id);
    if ((stamped == stamp_.end() || stamped->second != revision) && !pending_.contains(id)) {
        pending_.insert(id);
        ++renders_;
        Document copy = editor.document();
        // The picture is the component's own rectangle at a scale taken from its size: a child far
        // outside it (12,000 points away) would otherwise stretch the picture over everything drawn,
        // and the component would shrink to a blank speck in the middle of it.
        const Node* node = copy.find(id);
        const double s = node ? scale(node->size) : maxScale;
        if (node && isFrameLike(node->kind) && !node->clipsContent) {
            copy.mutate(id, [](Node& n) { n.clipsContent = true; });
            (void)copy.takeChanges();
        }
        queue_->async([copy = std::move(copy), id, s, revision, alive = alive_, store = QPointer(this)] {
            if (!alive->load()) {
                return;
            }
            std::optional<QImage> made;
            if (const BitmapPtr bitmap = Exporter::image(copy, id, s)) {
                made = toQImage(*bitmap);
            }
            // The store joins this thread before it goes, so it is alive while this posts; the
            // pointer guards the turn on which the answer arrives.
            ThumbnailStore* target = store.data();
            if (!target) {
                return;
            }
            QMetaObject::invokeMethod(
                target,
                [store, id, revision, made = std::move(made)]() mutable {
                    if (store) {
                        store->finished(id, revision, std::move(made));
                    }
                },
                Qt::QueuedConnection);
        });
    }
    if (const auto have = images_.find(id); have != images_.end()) {
        return have->second;
    }
    return std::nullopt;
}

void ThumbnailStore::finished(NodeID id, std::int64_t revision, std::optional<QImage> image) {
    pending_.erase(id);
    stamp_[id] = revision;
    if (image) {
        images_[id] = std::move(*image);
    }
    Q_EMIT changed();
}

void ThumbnailStore::waitUntilIdle() {
    queue_->waitUntilIdle();
}

} // namespace pelto
