#include "app/prototype/ProtoRenderCache.h"

#include "core/document/tree/Document.h"
#include "render/scene/SceneRenderer.h"

#include <QThreadPool>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace pelto {

namespace protorendercache {

constexpr double maxSide = 8192;

std::size_t pictureBytes(const QImage& picture) {
    return static_cast<std::size_t>(picture.sizeInBytes());
}

} // namespace protorendercache

using protorendercache::maxSide;
using protorendercache::pictureBytes;

bool ProtoRenderCache::Key::operator<(const Key& other) const {
    const auto tie = [](const Key& k) {
        return std::tuple(k.node, k.stamp, k.serial, k.level, k.rect.origin.x, k.rect.origin.y,
                          k.rect.size.width, k.rect.size.height);
    };
    return tie(*this) < tie(other);
}

ProtoRenderCache::ProtoRenderCache(Renderer renderer, Runner runner)
    : ProtoRenderCache(std::move(renderer), std::move(runner), Limits()) {}

ProtoRenderCache::ProtoRenderCache(Renderer renderer, Runner runner, Limits limits)
    : renderer_(std::move(renderer)), runner_(std::move(runner)), limits_(limits) {
    if (!runner_) {
        pool_ = std::make_unique<QThreadPool>();
        // Qt names the pool's threads after the pool.
        pool_->setObjectName(QStringLiteral("pelto.prototype.render"));
        runner_ = [pool = pool_.get()](std::function<void()> job) { pool->start(std::move(job)); };
    }
}

ProtoRenderCache::~ProtoRenderCache() {
    if (pool_)
        pool_->waitForDone();
}

QImage ProtoRenderCache::renderScene(const Document& doc, NodeID node, const Rect& rect, double scale,
                                     double time) {
    if (!doc.contains(node) || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const QSize pixels = pixelSize(rect, scale);
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    RenderOptions options;
    options.time = time;
    if (!drawScene(picture, doc, node, rect, scale, std::move(options)))
        return {};
    return picture;
}

bool ProtoRenderCache::drawScene(QImage& picture, const Document& doc, NodeID node, const Rect& rect,
                                 double scale, RenderOptions options) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(picture.bits(), CAIRO_FORMAT_ARGB32, picture.width(),
                                            picture.height(), static_cast<int>(picture.bytesPerLine()));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -rect.minX(), -rect.minY());
    options.showLayoutGrids = false;
    options.minFeatureSize = 0;
    SceneRenderer::shared().renderLayer(doc, node, cr, scale, options);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    markOpaque(picture);
    return true;
}

void ProtoRenderCache::markOpaque(QImage& picture) {
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        quint32 alpha = 0xFF000000u;
        for (int x = 0; x < picture.width(); ++x)
            alpha &= row[x];
        if (alpha != 0xFF000000u)
            return;
    }
    // The same bytes: every pixel's alpha is already full.
    picture.reinterpretAsFormat(QImage::Format_RGB32);
}

ProtoRenderCache::Renderer ProtoRenderCache::sceneRenderer() {
    return [](const Document& doc, NodeID node, const Rect& rect, double scale) {
        return renderScene(doc, node, rect, scale, 0);
    };
}

void ProtoRenderCache::run(std::function<void()> job) {
    runner_(std::move(job));
}

QSize ProtoRenderCache::pixelSize(const Rect& rect, double scale) {
    return {std::max(static_cast<int>(std::ceil(scale * rect.width())), 1),
            std::max(static_cast<int>(std::ceil(scale * rect.height())), 1)};
}

int ProtoRenderCache::level(double scale) {
    const double s = std::max(scale, 0.02);
    return static_cast<int>(std::ceil(8 * std::log2(s)));
}

double ProtoRenderCache::levelScale(int level) {
    return std::exp2(static_cast<double>(level) / 8);
}

double ProtoRenderCache::renderScale(const Rect& rect, int level) {
    return std::min(
        {levelScale(level), maxSide / std::max(rect.width(), 1.0), maxSide / std::max(rect.height(), 1.0)});
}

ProtoRenderCache::Key ProtoRenderCache::keyFor(const Document& doc, NodeID node, const Rect& rect,
                                               double scale) {
    const NodeBox::Ptr& box = doc.box(node);
    return {node, doc.subtreeStamp(node), box ? box->serial : 0, level(scale), rect};
}

void ProtoRenderCache::image(const Document& doc, NodeID node, const Rect& rect, double scale,
                             Completion completion) {
    const Key key = keyFor(doc, node, rect, scale);
    {
        std::unique_lock guard(lock_);
        if (const auto found = images_.find(key); found != images_.end()) {
            const QImage picture = found->second;
            guard.unlock();
            completion(picture);
            return;
        }
        if (const auto waiting = pending_.find(key); waiting != pending_.end()) {
            waiting->second.push_back(std::move(completion));
            return;
        }
        pending_[key].push_back(std::move(completion));
    }
    runner_([this, key, copy = doc, renderer = renderer_] {
        QImage picture;
        if (copy.contains(key.node) && key.rect.width() > 0 && key.rect.height() > 0 &&
            key.rect.size.width > 0 && key.rect.size.height > 0)
            picture = renderer(copy, key.node, key.rect, renderScale(key.rect, key.level));
        // The cache outlives its renders (its destructor waits for its pool); a runner of the
        // caller's own must not outlive the cache either.
        QMetaObject::invokeMethod(
            this, [this, key, picture = std::move(picture)] { finished(key, picture); },
            Qt::QueuedConnection);
    });
}

void ProtoRenderCache::finished(const Key& key, const QImage& picture) {
    std::vector<Completion> waiting;
    {
        std::lock_guard guard(lock_);
        if (!picture.isNull() && !images_.contains(key)) {
            images_.emplace(key, picture);
            order_.push_back(key);
            bytes_ += pictureBytes(picture);
            while (order_.size() > limits_.pictures || (bytes_ > limits_.bytes && order_.size() > 1)) {
                const auto oldest = images_.find(order_.front());
                if (oldest != images_.end()) {
                    bytes_ -= pictureBytes(oldest->second);
                    images_.erase(oldest);
                }
                order_.erase(order_.begin());
            }
        }
        if (const auto found = pending_.find(key); found != pending_.end()) {
            waiting = std::move(found->second);
            pending_.erase(found);
        }
    }
    for (const Completion& completion : waiting)
        completion(picture);
}

std::size_t ProtoRenderCache::count() const {
    std::lock_guard guard(lock_);
    return images_.size();
}

std::size_t ProtoRenderCache::bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

std::size_t ProtoRenderCache::pendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

bool ProtoRenderCache::contains(const Key& key) const {
    std::lock_guard guard(lock_);
    return images_.contains(key);
}

} // namespace pelto
