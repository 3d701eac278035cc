// Transitions, smart animate, overlays, the display link and the scene the view paints.

#include "app/prototype/PrototypePlayer.h"

#include "app/prototype/ProtoGeometry.h"
#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/ProtoTransitions.h"

#include "core/model/Node.h"
#include "editor/EditorClock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace playertransitions {

bool animated(const Transition& t) {
    return t.kind != TransitionKind::instant && t.duration > 0;
}

AffineTransform placed(double scale, Point position) {
    return AffineTransform::scale(scale, scale)
        .concatenating(AffineTransform::translation(position.x, position.y));
}

} // namespace playertransitions

using namespace playertransitions;

// ---- The display link

void PrototypePlayer::start(std::unique_ptr<Running> running) {
    running_ = std::move(running);
    running_->apply(0);
    Q_EMIT sceneChanged();
    if (freezeTransitions)
        return;
    running_->startTime = services_.clock->now();
    const std::uint64_t link = ++link_;
    services_.clock->schedule(frameInterval, this, [this, link] { tick(link); });
}

void PrototypePlayer::tick(std::uint64_t link) {
    if (link != link_ || !running_)
        return;
    const double t = services_.clock->now() - running_->startTime;
    if (t < running_->transition.effectiveDuration()) {
        running_->apply(t);
        Q_EMIT sceneChanged();
        services_.clock->schedule(frameInterval, this, [this, link] { tick(link); });
    } else {
        std::unique_ptr<Running> done = std::move(running_);
        done->finish();
    }
}

void PrototypePlayer::driveAnimation(double progress) {
    if (!running_)
        return;
    const double duration = running_->transition.effectiveDuration();
    const double elapsed = progress * duration;
    if (elapsed < duration) {
        running_->apply(elapsed);
        Q_EMIT sceneChanged();
    } else {
        std::unique_ptr<Running> done = std::move(running_);
        done->finish();
    }
}

void PrototypePlayer::stopLink() {
    ++link_;
    running_.reset();
}

// ---- Transitions

void PrototypePlayer::transition(NodeID destination, const Transition& using_, std::optional<Document> newDoc,
                                 Point scrollTarget) {
    if (running_) {
        std::unique_ptr<Running> running = std::move(running_);
        running->finish();
    }
    const Document target = newDoc ? std::move(*newDoc) : doc_;
    const Document sourceDoc = doc_;
    const NodeID source = current_;
    cancelDelays();
    isTransitioning_ = true;
    const Geometry gFrom = geometry(source);
    const Geometry gTo = geometry(destination);
    const std::uint64_t request = ++request_;
    showing_ = destination;
    const Transition t = using_;
    services_.cache.image(
        target, destination, ProtoGeometry::contentRect(destination, target), backingScale_ * gTo.scale,
        [self = QPointer(this), request, destination, t, target, sourceDoc, source, scrollTarget, gFrom,
         gTo](const QImage& picture) {
            // A picture asked for before a restart, a jump or a newer transition is dropped.
            if (!self || self->request_ != request)
                return;
            if (!animated(t))
                self->finishTransition(destination, picture, target, scrollTarget);
            else if (t.kind == TransitionKind::smartAnimate || t.matchLayers)
                self->smartPath(source, sourceDoc, destination, picture, t, target, scrollTarget, gFrom, gTo);
            else
                self->screenPath(destination, picture, t, target, scrollTarget, gTo);
        });
}

void PrototypePlayer::finishTransition(NodeID destination, const QImage& picture, const Document& target,
                                       Point scrollTarget) {
    stopLink();
    animLayers_.clear();
    animBelowContent_ = false;
    contentHidden_ = false;
    if (!picture.isNull())
        content_ = picture;
    doc_ = target;
    current_ = destination;
    scroll_ = scrollTarget;
    contentPlacement_ = contentTransform(current_, scroll_);
    isTransitioning_ = false;
    frameDidAppear();
    takeHeldEdit();
}

void PrototypePlayer::screenPath(NodeID destination, const QImage& picture, const Transition& t,
                                 const Document& target, Point scrollTarget, const Geometry& gTo) {
    const Geometry gNow = geometry(current_);
    const Rect C = ProtoGeometry::contentRect(destination, doc_);
    const Point E{gTo.screen.minX() - gNow.screen.minX() + gTo.offset.x - scrollTarget.x * gTo.scale,
                  gTo.screen.minY() - gNow.screen.minY() + gTo.offset.y - scrollTarget.y * gTo.scale};
    const Point F{contentPlacement_.tx, contentPlacement_.ty};
    const double fromScale = gNow.scale;
    const Point d = ProtoTransitions::displacement(t.direction, gNow.screen.size);
    const TransitionKind kind = t.kind;
    auto running = std::make_unique<Running>();
    running->transition = t;
    running->apply = [this, picture, C, E, F, d, kind, t, fromScale, gTo](double elapsed) {
        const double p = t.progress(elapsed);
        const ProtoTransitions::ScreenState s = ProtoTransitions::screenState(kind, p, E, F, d);
        contentPlacement_ = placed(fromScale, s.leaving);
        Layer arriving{picture, C.size, placed(gTo.scale, s.arriving), s.arrivingOpacity, {}};
        Layer dim{{}, {}, {}, s.dimOpacity, QColor(Qt::black)};
        animBelowContent_ = s.arrivingBelow;
        if (s.arrivingBelow)
            animLayers_ = {arriving, dim};
        else
            animLayers_ = {dim, arriving};
    };
    running->finish = [self = QPointer(this), destination, picture, target, scrollTarget] {
        if (self)
            self->finishTransition(destination, picture, target, scrollTarget);
    };
    start(std::move(running));
}

void PrototypePlayer::smartPath(NodeID source, const Document& sourceDoc, NodeID destination,
                                const QImage& picture, const Transition& t, const Document& target,
                                Point scrollTarget, const Geometry& gFrom, const Geometry& gTo) {
    const double scale = std::max(gFrom.scale, gTo.scale) * backingScale_;
    const std::uint64_t request = request_;
    const Point scrollFrom = scroll_;
    auto build = [self = QPointer(this), request, source, sourceDoc, destination, target, scale, picture, t,
                  scrollTarget, scrollFrom, gFrom, gTo, renderer = services_.smartRenderer,
                  budget = services_.smartBudget] {
        std::optional<std::vector<Sprite>> sprites =
            SmartAnimate::build(sourceDoc, source, target, destination, scale, renderer, budget);
        auto deliver = [self, request, sprites = std::move(sprites), destination, target, picture, t,
                        scrollTarget, scrollFrom, gFrom, gTo]() mutable {
            if (!self || self->request_ != request)
                return;
            if (!sprites) {
                // Too large to morph: the same move as a dissolve.
                Transition dissolve = t;
                dissolve.kind = TransitionKind::dissolve;
                dissolve.matchLayers = false;
                self->screenPath(destination, picture, dissolve, target, scrollTarget, gTo);
                return;
            }
            struct Pair {
                Sprite sprite;
                std::optional<Placement> a;
                std::optional<Placement> b;
            };
            auto pairs = std::make_shared<std::vector<Pair>>();
            const auto placement = [](const Sprite::Place& place, Point scroll) {
                return Placement::from(
                    place.transform.concatenating(AffineTransform::translation(-scroll.x, -scroll.y)),
                    place.size);
            };
            for (Sprite& sprite : *sprites) {
                if (sprite.image.isNull() && sprite.dstImage.isNull())
                    continue;
                Pair pair{std::move(sprite), {}, {}};
                if (pair.sprite.src)
                    pair.a = placement(*pair.sprite.src, scrollFrom);
                if (pair.sprite.dst)
                    pair.b = placement(*pair.sprite.dst, scrollTarget);
                pairs->push_back(std::move(pair));
            }
            PrototypePlayer* player = self.data();
            player->contentHidden_ = true;
            const Point A{
                gFrom.screen.minX() + gFrom.offset.x - player->geometry(player->current_).screen.minX(),
                gFrom.screen.minY() + gFrom.offset.y - player->geometry(player->current_).screen.minY()};
            const Point B{gTo.screen.minX() + gTo.offset.x - player->geometry(player->current_).screen.minX(),
                          gTo.screen.minY() + gTo.offset.y -
                              player->geometry(player->current_).screen.minY()};
            auto running = std::make_unique<Running>();
            running->transition = t;
            running->apply = [player, pairs, t, A, B, gFrom, gTo](double elapsed) {
                const double p = t.progress(elapsed);
                const double pc = ProtoTransitions::clamped(p);
                const double containerScale = gFrom.scale + p * (gTo.scale - gFrom.scale);
                const AffineTransform container = placed(containerScale, A + (B - A) * p);
                player->animLayers_.clear();
                for (const Pair& pair : *pairs) {
                    if (!pair.a && !pair.b)
                        continue;
                    Placement at;
                    double o = 0;
                    if (pair.a && pair.b) {
                        at = Placement::interpolate(*pair.a, *pair.b, p);
                        o = pair.sprite.src->opacity +
                            pc * (pair.sprite.dst->opacity - pair.sprite.src->opacity);
                    } else if (pair.b) {
                        at = *pair.b;
                        o = pc * pair.sprite.dst->opacity;
                    } else {
                        at = *pair.a;
                        o = (1 - pc) * pair.sprite.src->opacity;
                    }
                    o = std::clamp(o, 0.0, 1.0);
                    const Sprite& s = pair.sprite;
                    const AffineTransform lower =
                        AffineTransform::translation(s.imageRect.minX(), s.imageRect.minY())
                            .concatenating(at.transform(s.imageSize))
                            .concatenating(container);
                    const bool upper = !s.dstImage.isNull();
                    player->animLayers_.push_back(
                        {s.image, s.imageRect.size, lower, upper ? o * (1 - pc * pc * pc) : o, {}});
                    if (upper) {
                        const AffineTransform top =
                            AffineTransform::translation(s.dstImageRect.minX(), s.dstImageRect.minY())
                                .concatenating(at.transform(s.dstImageSize))
                                .concatenating(container);
                        player->animLayers_.push_back({s.dstImage, s.dstImageRect.size, top, pc * o, {}});
                    }
                }
            };
            running->finish = [self, destination, picture, target, scrollTarget] {
                if (self)
                    self->finishTransition(destination, picture, target, scrollTarget);
            };
            player->start(std::move(running));
        };
        // Posted to the application object: the player may go on the main thread at any moment, and
        // is looked at only there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver), Qt::QueuedConnection);
    };
    if (services_.buildRunner)
        services_.buildRunner(std::move(build));
    else
        build();
}

// ---- Overlays

void PrototypePlayer::openOverlay(NodeID frame, const Transition& t, bool replacing) {
    const Node* node = doc_.find(frame);
    if (!node)
        return;
    const Geometry g = geometry(current_);
    const Size size = node->size;
    const std::uint64_t request = request_;
    ++overlaysOpening_;
    services_.cache.image(
        doc_, frame, Rect{{0, 0}, size}, backingScale_ * g.scale,
        [self = QPointer(this), request, frame, t, replacing, size, g](const QImage& picture) {
            if (!self)
                return;
            PrototypePlayer& player = *self;
            --player.overlaysOpening_;
            if (player.request_ != request) {
                player.takeHeldEdit();
                return;
            }
            if (replacing && !player.overlays_.empty())
                player.overlays_.pop_back();
            Overlay overlay;
            overlay.frame = frame;
            overlay.image = picture;
            overlay.rect = {{g.screen.width() / 2 - size.width * g.scale / 2,
                             g.screen.height() / 2 - size.height * g.scale / 2},
                            {size.width * g.scale, size.height * g.scale}};
            overlay.position = overlay.rect.origin;
            player.overlays_.push_back(overlay);
            if (animated(t) && !replacing) {
                player.isTransitioning_ = true;
                const Point place = overlay.rect.origin;
                const Point d = ProtoTransitions::displacement(t.direction, g.screen.size);
                const std::size_t index = player.overlays_.size() - 1;
                const std::function<void(double)> apply = [&player, index, t, place, d](double elapsed) {
                    if (index >= player.overlays_.size())
                        return;
                    const ProtoTransitions::OverlayState s =
                        ProtoTransitions::overlayState(t.kind, t.progress(elapsed), place, d);
                    Overlay& o = player.overlays_[index];
                    o.position = s.position;
                    o.opacity = s.opacity;
                    o.dimOpacity = s.dimOpacity;
                };
                auto running = std::make_unique<Running>();
                running->transition = t;
                running->apply = apply;
                running->finish = [self, apply, t] {
                    if (!self)
                        return;
                    apply(t.effectiveDuration());
                    self->stopLink();
                    self->isTransitioning_ = false;
                    Q_EMIT self->sceneChanged();
                    Q_EMIT self->stateChanged();
                    self->takeHeldEdit();
                };
                player.start(std::move(running));
                return;
            }
            Q_EMIT player.sceneChanged();
            Q_EMIT player.stateChanged();
            player.takeHeldEdit();
        });
}

void PrototypePlayer::closeOverlay() {
    if (overlays_.empty())
        return;
    overlays_.pop_back();
    Q_EMIT sceneChanged();
    Q_EMIT stateChanged();
}

void PrototypePlayer::closeAllOverlays() {
    while (!overlays_.empty())
        closeOverlay();
}

void PrototypePlayer::animateScroll(Point to, const Transition& t) {
    if (!animated(t)) {
        scroll_ = to;
        placeContent();
        return;
    }
    const Point from = scroll_;
    auto running = std::make_unique<Running>();
    running->transition = t;
    running->apply = [this, from, to, t](double elapsed) {
        scroll_ = from + (to - from) * t.progress(elapsed);
        contentPlacement_ = contentTransform(current_, scroll_);
    };
    running->finish = [self = QPointer(this), from, to, t] {
        if (!self)
            return;
        self->stopLink();
        self->scroll_ = from + (to - from) * t.progress(t.effectiveDuration());
        self->placeContent();
    };
    start(std::move(running));
}

// ---- The scene

std::vector<PrototypePlayer::Layer> PrototypePlayer::scene() const {
    std::vector<Layer> layers;
    const Rect C = ProtoGeometry::contentRect(current_, doc_);
    const Layer content{content_, C.size, contentPlacement_, 1, {}};
    if (animBelowContent_) {
        layers = animLayers_;
        if (!contentHidden_)
            layers.push_back(content);
    } else {
        if (!contentHidden_)
            layers.push_back(content);
        layers.insert(layers.end(), animLayers_.begin(), animLayers_.end());
    }
    const Geometry g = geometry(current_);
    for (const Overlay& overlay : overlays_) {
        layers.push_back({{}, {}, {}, overlay.dimOpacity, QColor(0, 0, 0, 102)});
        layers.push_back({overlay.image,
                          {overlay.rect.width() / g.scale, overlay.rect.height() / g.scale},
                          placed(g.scale, overlay.position),
                          overlay.opacity,
                          {},
                          true});
    }
    return layers;
}

} // namespace pelto
