#include "app/prototype/PrototypePlayer.h"

#include "app/prototype/ProtoGeometry.h"
#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/ProtoTransitions.h"

#include "core/model/Easing.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QDesktopServices>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace pelto {

namespace prototypeplayer {

constexpr std::array<std::string_view, 4> fitNames{"fitWidth", "fillScreen", "responsive", "fit"};
/// The editor's revision is followed this long after it stopped changing.
constexpr double followDelay = 0.12;
constexpr double loadingDuration = 1.2;

} // namespace prototypeplayer

using namespace prototypeplayer;

std::string_view PrototypePlayer::toString(Fit fit) {
    return fitNames[static_cast<std::size_t>(fit)];
}

std::optional<PrototypePlayer::Fit> PrototypePlayer::fitFromString(std::string_view text) {
    for (std::size_t i = 0; i < fitNames.size(); ++i)
        if (fitNames[i] == text)
            return static_cast<Fit>(i);
    return std::nullopt;
}

PrototypePlayer::PrototypePlayer(Editor* editor, Document document, NodeID page, NodeID start,
                                 Services services, QObject* parent)
    : QObject(parent), editor_(editor), editorGuard_(editor), services_(std::move(services)),
      doc_(std::move(document)), page_(page), startFrame_(start), current_(start), showing_(start) {
    if (!services_.openLink)
        services_.openLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    flowFrames_ = flowFrames(startFrame_, doc_);
    shaderClockStart_ = services_.clock->now();
    if (editor) {
        connect(editor, &Editor::revisionPublished, this, [this] {
            const std::uint64_t generation = ++editGeneration_;
            services_.clock->schedule(followDelay, this, [this, generation] {
                if (generation == editGeneration_)
                    documentChanged();
            });
        });
    }
}

PrototypePlayer::~PrototypePlayer() = default;

void PrototypePlayer::setViewSize(Size size) {
    if (size == viewSize_)
        return;
    viewSize_ = size;
    relayout();
}

void PrototypePlayer::setBackingScale(double scale) {
    if (scale <= 0 || scale == backingScale_)
        return;
    backingScale_ = scale;
    relayout();
}

// ---- Frames

std::vector<NodeID> PrototypePlayer::flowFrames(NodeID start, const Document& doc) {
    std::vector<NodeID> list{start};
    std::set<NodeID> seen{start};
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::vector<NodeID> layers{list[i]};
        const std::vector<NodeID> below = doc.descendants(list[i]);
        layers.insert(layers.end(), below.begin(), below.end());
        for (NodeID id : layers) {
            const Node* layer = doc.find(id);
            if (!layer)
                continue;
            for (const Reaction& reaction : *layer->reactions)
                for (const ProtoAction& action : reaction.actions)
                    if (action.kind == ActionKind::navigate && action.destination &&
                        !seen.contains(*action.destination) && doc.contains(*action.destination)) {
                        seen.insert(*action.destination);
                        list.push_back(*action.destination);
                    }
        }
    }
    return list;
}

std::optional<NodeID> PrototypePlayer::defaultStart(const Document& doc, NodeID page,
                                                    const std::vector<NodeID>& selection) {
    std::vector<NodeID> candidates;
    for (NodeID id : doc.children(page))
        if (const Node* node = doc.find(id); node && isFrameLike(node->kind) && node->visible)
            candidates.push_back(id);
    for (NodeID id : candidates)
        if (doc.find(id)->flowName.has_value())
            return id;
    for (NodeID selected : selection) {
        NodeID at = selected;
        bool found = true;
        while (true) {
            if (!doc.contains(at)) {
                found = false;
                break;
            }
            const std::optional<NodeID> parent = doc.parent(at);
            if (!parent) {
                found = false;
                break;
            }
            if (*parent == page)
                break;
            at = *parent;
        }
        if (found && std::find(candidates.begin(), candidates.end(), at) != candidates.end())
            return at;
    }
    if (candidates.empty())
        return std::nullopt;
    return candidates.front();
}

// ---- Geometry

bool PrototypePlayer::deviceActive() const {
    if (!showsDevice)
        return false;
    const Node* page = doc_.find(page_);
    return page && page->prototypeDevice.has_value() && (*page->prototypeDevice)->hasDevice();
}

Rect PrototypePlayer::available() const {
    const Insets& i = chromeInsets;
    return {{i.left, i.top},
            {std::max(viewSize_.width - i.left - i.right, 1.0),
             std::max(viewSize_.height - i.top - i.bottom, 1.0)}};
}

PrototypePlayer::Geometry PrototypePlayer::geometry(NodeID frame) const {
    const Node* node = doc_.find(frame);
    const double w = node ? node->size.width : 1;
    const double h = node ? node->size.height : 1;
    const double u = std::max(w, 1.0);
    const double v = std::max(h, 1.0);
    const Rect A = available();
    Geometry g;
    if (deviceActive() && mockup_) {
        const Size B = mockup_->bodySize;
        const Rect& S = mockup_->screen;
        const Rect L{{A.minX() + 0.06 * A.width(), A.minY() + 0.19 * A.height()},
                     {A.width() * 0.88, A.height() * 0.62}};
        const double k = std::min({L.height() / B.height, L.width() / B.width, 2.0});
        g.body = {{A.midX() - B.width * k / 2, A.midY() - B.height * k / 2}, {B.width * k, B.height * k}};
        g.screen = {{g.body.minX() + S.minX() * k, g.body.minY() + S.minY() * k},
                    {S.width() * k, S.height() * k}};
        g.scale = g.deviceScale = k;
        g.offset = g.screen.width() > u * k ? Point{(g.screen.width() - u * k) / 2, 0} : Point{0, 0};
        return g;
    }
    switch (fit) {
    case Fit::fitWidth:
        g.screen = A;
        g.scale = A.width() / u;
        break;
    case Fit::fillScreen:
        g.screen = A;
        g.scale = std::max(A.width() / u, A.height() / v);
        g.offset = {(A.width() - u * g.scale) / 2, (A.height() - v * g.scale) / 2};
        break;
    case Fit::responsive:
    case Fit::fit: {
        const double m = chromeInsets.top > 0 ? 24 : 0;
        const Rect I{{A.minX() + m, A.minY() + m}, {A.width() - 2 * m, A.height() - 2 * m}};
        g.scale = std::min(I.width() / u, I.height() / v);
        g.screen = {{I.midX() - u * g.scale / 2, I.midY() - v * g.scale / 2}, {u * g.scale, v * g.scale}};
        break;
    }
    }
    return g;
}

Size PrototypePlayer::viewport(NodeID frame, const Geometry& g) const {
    const Node* node = doc_.find(frame);
    const double w = node ? node->size.width : 0;
    const double h = node ? node->size.height : 0;
    if (deviceActive() && mockup_)
        return {std::min(g.screen.width() / g.scale, w), g.screen.height() / g.scale};
    if (fit == Fit::fitWidth || fit == Fit::fillScreen)
        return {g.screen.width() / g.scale, g.screen.height() / g.scale};
    return {w, h};
}

Point PrototypePlayer::maxScroll(NodeID frame, const Geometry& g) const {
    const Node* node = doc_.find(frame);
    if (!node)
        return {};
    const Rect C = ProtoGeometry::contentRect(frame, doc_);
    const Size V = viewport(frame, g);
    const OverflowDirection o = node->overflow;
    const bool horizontal = o == OverflowDirection::horizontal || o == OverflowDirection::both;
    const bool vertical = o == OverflowDirection::vertical || o == OverflowDirection::both;
    return {horizontal ? std::max(C.width() - V.width, 0.0) : 0,
            vertical || V.height + 0.5 < node->size.height ? std::max(C.height() - V.height, 0.0) : 0};
}

double PrototypePlayer::renderScale(NodeID frame) const {
    return backingScale_ * geometry(frame).scale;
}

AffineTransform PrototypePlayer::contentTransform(NodeID frame, Point scroll) const {
    const Geometry g = geometry(frame);
    return AffineTransform::scale(g.scale, g.scale)
        .concatenating(
            AffineTransform::translation(g.offset.x - scroll.x * g.scale, g.offset.y - scroll.y * g.scale));
}

void PrototypePlayer::placeContent() {
    contentPlacement_ = contentTransform(current_, scroll_);
    Q_EMIT sceneChanged();
}

void PrototypePlayer::relayout() {
    if (deviceActive()) {
        const PrototypeDevice& device = **doc_.find(page_)->prototypeDevice;
        const std::string key = device.preset + "|" + std::to_string(device.size.width) + "x" +
                                std::to_string(device.size.height) + "|" + device.model + "|" +
                                (device.landscape ? "true" : "false");
        if (key != mockupKey_) {
            mockupKey_ = key;
            mockup_.emplace(device);
        }
    } else {
        mockup_.reset();
        mockupKey_.clear();
    }
    const Geometry g = geometry(current_);
    for (Overlay& overlay : overlays_) {
        const Node* node = doc_.find(overlay.frame);
        const Size size = node ? node->size : Size{};
        overlay.rect = {{g.screen.width() / 2 - size.width * g.scale / 2,
                         g.screen.height() / 2 - size.height * g.scale / 2},
                        {size.width * g.scale, size.height * g.scale}};
        overlay.position = overlay.rect.origin;
    }
    if (!isTransitioning_) {
        placeContent();
        if (hasShownFrame_) {
            const std::uint64_t request = request_;
            const NodeID frame = current_;
            services_.cache.image(doc_, frame, ProtoGeometry::contentRect(frame, doc_), renderScale(frame),
                                  [self = QPointer(this), request, frame](const QImage& picture) {
                                      if (!self || picture.isNull() || self->isTransitioning_ ||
                                          self->current_ != frame || self->request_ != request)
                                          return;
                                      self->content_ = picture;
                                      Q_EMIT self->sceneChanged();
                                  });
        }
    }
    Q_EMIT sceneChanged();
}

void PrototypePlayer::showLoading(bool on) {
    loading_ = on;
    loadingStart_ = services_.clock->now();
    Q_EMIT sceneChanged();
    if (on)
        tickLoading(loadingStart_);
}

void PrototypePlayer::tickLoading(double started) {
    if (!loading_ || started != loadingStart_ || services_.clock->now() - started > loadingDuration)
        return;
    services_.clock->schedule(frameInterval, this, [this, started] {
        Q_EMIT sceneChanged();
        tickLoading(started);
    });
}

double PrototypePlayer::loadingProgress() const {
    if (!loading_)
        return 1;
    const double t = std::clamp((services_.clock->now() - loadingStart_) / loadingDuration, 0.0, 1.0);
    static const std::array<double, 4> easeOut = *Easing::bezier(EasingKind::easeOut);
    return 0.15 + 0.7 * Easing::cubicBezier(easeOut, t);
}

// ---- Showing a frame

void PrototypePlayer::show(NodeID frame) {
    const std::uint64_t request = ++request_;
    showing_ = frame;
    services_.cache.image(doc_, frame, ProtoGeometry::contentRect(frame, doc_), renderScale(frame),
                          [self = QPointer(this), request, frame](const QImage& picture) {
                              if (!self || self->request_ != request)
                                  return;
                              self->showPicture(frame, picture);
                          });
}

void PrototypePlayer::showPicture(NodeID frame, const QImage& picture) {
    current_ = frame;
    content_ = picture;
    contentHidden_ = false;
    contentPlacement_ = contentTransform(current_, scroll_);
    frameDidAppear();
    if (!hasShownFrame_) {
        hasShownFrame_ = true;
        loading_ = false;
        Q_EMIT firstFrame();
    }
    Q_EMIT sceneChanged();
}

void PrototypePlayer::frameDidAppear() {
    updateShaderAnimation();
    relayout();
    scheduleDelays();
    if (followPrototype && editor() && editor_->document().contains(current_))
        editor_->select(std::optional<NodeID>(current_));
    Q_EMIT stateChanged();
}

// ---- Navigation

void PrototypePlayer::restart() {
    if (editor())
        doc_ = editor_->document();
    if (running_) {
        std::unique_ptr<Running> running = std::move(running_);
        running->finish();
    }
    // A transition whose picture is still on its way ends here: its picture will be dropped. The
    // editor's document is taken now, so an edit held back by it is taken too.
    isTransitioning_ = false;
    editDuringTransition_ = editDuringTransition_ && !editor();
    closeAllOverlays();
    history_.clear();
    future_.clear();
    scroll_ = {};
    show(startFrame_);
}

void PrototypePlayer::jump(NodeID frame) {
    if (!doc_.contains(frame))
        return;
    startFrame_ = frame;
    flowFrames_ = flowFrames(frame, doc_);
    restart();
}

void PrototypePlayer::step(int delta) {
    if (flowFrames_.empty() || isTransitioning_)
        return;
    const auto at = std::find(flowFrames_.begin(), flowFrames_.end(), current_);
    const std::int64_t i = at == flowFrames_.end() ? 0 : at - flowFrames_.begin();
    const std::int64_t t = i + delta;
    if (t < 0 || t >= static_cast<std::int64_t>(flowFrames_.size()))
        return;
    history_.push_back({current_, Transition(), scroll_});
    future_.clear();
    closeAllOverlays();
    transition(flowFrames_[static_cast<std::size_t>(t)], Transition(), std::nullopt, {});
}

void PrototypePlayer::performBack() {
    if (!overlays_.empty()) {
        closeOverlay();
        return;
    }
    if (isTransitioning_ || history_.empty())
        return;
    const Visit v = history_.back();
    history_.pop_back();
    future_.push_back({current_, v.via, scroll_});
    transition(v.frame, reversed(v.via), std::nullopt, v.scroll);
}

void PrototypePlayer::goForward() {
    if (future_.empty() || isTransitioning_)
        return;
    const Visit v = future_.back();
    future_.pop_back();
    history_.push_back({current_, v.via, scroll_});
    transition(v.frame, v.via, std::nullopt, {});
}

void PrototypePlayer::takeHeldEdit() {
    if (!isTransitioning_ && overlaysOpening_ == 0 && std::exchange(editDuringTransition_, false))
        documentChanged();
}

void PrototypePlayer::refreshOverlays() {
    const Geometry g = geometry(current_);
    const std::int64_t generation = docGeneration_;
    for (std::size_t i = 0; i < overlays_.size(); ++i) {
        const NodeID frame = overlays_[i].frame;
        const Node* node = doc_.find(frame);
        if (!node)
            continue;
        services_.cache.image(doc_, frame, Rect{{0, 0}, node->size}, backingScale_ * g.scale,
                              [self = QPointer(this), generation, i, frame](const QImage& picture) {
                                  if (!self || picture.isNull() || self->docGeneration_ != generation ||
                                      i >= self->overlays_.size() || self->overlays_[i].frame != frame)
                                      return;
                                  self->overlays_[i].image = picture;
                                  Q_EMIT self->sceneChanged();
                              });
    }
}

void PrototypePlayer::documentChanged() {
    if (!editor())
        return;
    // Taken over when the motion ends: a new picture now would be dropped by the one on its way.
    if (isTransitioning_ || overlaysOpening_ > 0) {
        editDuringTransition_ = true;
        return;
    }
    const Document& latest = editor_->document();
    if (!latest.contains(current_))
        return;
    doc_ = latest;
    ++docGeneration_;
    flowFrames_ = flowFrames(startFrame_, doc_);
    relayout();
    refreshOverlays();
    if (hasShownFrame_)
        show(doc_.contains(showing_) ? showing_ : current_);
}

Transition PrototypePlayer::reversed(const Transition& transition) {
    return ProtoTransitions::reversed(transition);
}

} // namespace pelto
