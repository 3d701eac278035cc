// Moving shaders in the player: while the shown frame holds one and the preference is on, the frame
// is re-rendered with a running shader clock, one frame at a time, paced by the cost of the last.

#include "app/prototype/PrototypePlayer.h"

#include "app/prototype/ProtoGeometry.h"
#include "app/prototype/ProtoRenderCache.h"

#include "editor/EditorClock.h"

#include <QCoreApplication>

#include <algorithm>

namespace pelto {

void PrototypePlayer::updateShaderAnimation() {
    const bool wanted = services_.animateShaders && services_.animateShaders() &&
                        ProtoGeometry::hasMovingShader(doc_, current_);
    if (wanted) {
        if (shaderRunning_)
            return;
        shaderRunning_ = true;
        const std::uint64_t generation = ++shaderGeneration_;
        services_.clock->schedule(shaderInterval, this, [this, generation] { shaderTick(generation); });
        return;
    }
    if (!shaderRunning_)
        return;
    shaderRunning_ = false;
    ++shaderGeneration_;
    if (!hasShownFrame_ || isTransitioning_)
        return;
    // The shaders go back to their state at time 0, the cache's picture.
    const NodeID frame = current_;
    const std::uint64_t request = request_;
    services_.cache.image(doc_, frame, ProtoGeometry::contentRect(frame, doc_), renderScale(frame),
                          [self = QPointer(this), frame, request](const QImage& picture) {
                              if (!self || picture.isNull() || self->current_ != frame ||
                                  self->isTransitioning_ || self->request_ != request)
                                  return;
                              self->content_ = picture;
                              Q_EMIT self->sceneChanged();
                          });
}

void PrototypePlayer::shaderTick(std::uint64_t generation) {
    if (generation != shaderGeneration_ || !shaderRunning_)
        return;
    services_.clock->schedule(shaderInterval, this, [this, generation] { shaderTick(generation); });
    if (shaderInFlight_ || isTransitioning_ || !hasShownFrame_ || (isVisible && !isVisible()))
        return;
    const double now = services_.clock->now();
    if (now - shaderFrameStart_ < std::max(2 * shaderFrameCost_, shaderInterval))
        return;
    shaderFrameStart_ = now;
    shaderInFlight_ = true;
    const NodeID frame = current_;
    const std::int64_t docGeneration = docGeneration_;
    const Rect rect = ProtoGeometry::contentRect(frame, doc_);
    const double scale = renderScale(frame);
    const double time = now - shaderClockStart_;
    auto render = services_.shaderRenderer ? services_.shaderRenderer : &ProtoRenderCache::renderScene;
    services_.cache.run([self = QPointer(this), copy = doc_, frame, docGeneration, rect, scale, time,
                         render] {
        QImage picture = render(copy, frame, rect,
                                ProtoRenderCache::renderScale(rect, ProtoRenderCache::level(scale)), time);
        // Posted to the application object: the player is looked at only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, picture = std::move(picture), frame, docGeneration] {
                if (!self)
                    return;
                PrototypePlayer& player = *self;
                player.shaderInFlight_ = false;
                player.shaderFrameCost_ = player.services_.clock->now() - player.shaderFrameStart_;
                // A picture of a frame since left, of a document since replaced or arriving during a
                // transition is dropped.
                if (picture.isNull() || player.current_ != frame || player.docGeneration_ != docGeneration ||
                    player.isTransitioning_)
                    return;
                player.content_ = picture;
                Q_EMIT player.sceneChanged();
            },
            Qt::QueuedConnection);
    });
}

} // namespace pelto
