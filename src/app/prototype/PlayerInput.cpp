// The input half of the player: hit testing, triggers, keys, actions, delays, links and hotspot hints.

#include "app/prototype/PrototypePlayer.h"

#include "app/prototype/ProtoGeometry.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/model/Node.h"
#include "editor/EditorClock.h"

#include <Qt>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pelto {

namespace playerinput {

/// A drag starts once the pointer is farther than this from the press.
constexpr double dragThreshold = 4;
constexpr double flashDuration = 0.75;

bool inside(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

Rect hitArea(const Node& node) {
    Rect area{{0, 0}, node.size};
    if (area.size.width < 4) {
        area.origin.x -= 3;
        area.size.width += 6;
    }
    if (area.size.height < 4) {
        area.origin.y -= 3;
        area.size.height += 6;
    }
    return area;
}

bool isModifierCode(std::int64_t code) {
    return code == 16 || code == 17 || code == 18 || code == 91 || code == 93;
}

} // namespace playerinput

using namespace playerinput;

// ---- Hit testing

std::optional<std::vector<NodeID>> PrototypePlayer::hit(NodeID layer, Point point) const {
    const Node* node = doc_.find(layer);
    if (!node || !node->visible)
        return std::nullopt;
    const Rect area = hitArea(*node);
    if (node->clipsContent && isFrameLike(node->kind) && !inside(area, point))
        return std::nullopt;
    const std::vector<NodeID>& children = *node->children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        const Node* c = doc_.find(*child);
        if (!c || std::abs(c->transform.determinant()) <= 1e-12)
            continue;
        if (std::optional<std::vector<NodeID>> chain = hit(*child, c->transform.inverted().apply(point))) {
            chain->push_back(layer);
            return chain;
        }
    }
    if (inside(area, point))
        return std::vector<NodeID>{layer};
    return std::nullopt;
}

std::vector<NodeID> PrototypePlayer::hitChain(NodeID frame, Point point) const {
    if (std::optional<std::vector<NodeID>> chain = hit(frame, point))
        return *chain;
    const Node* node = doc_.find(frame);
    if (node && inside(Rect{{0, 0}, node->size}, point))
        return {frame};
    return {};
}

std::optional<PrototypePlayer::Target> PrototypePlayer::target(Point p) const {
    const Geometry g = geometry(current_);
    if (!overlays_.empty()) {
        const Overlay& top = overlays_.back();
        const Point local{p.x - g.screen.minX(), p.y - g.screen.minY()};
        if (inside(top.rect, local)) {
            const Point point{(local.x - top.rect.minX()) / g.scale, (local.y - top.rect.minY()) / g.scale};
            return Target{top.frame, point,
                          doc_.contains(top.frame) ? hitChain(top.frame, point) : std::vector<NodeID>{}, true,
                          false};
        }
        return Target{current_, {}, {}, false, true};
    }
    if (!inside(g.screen, p))
        return std::nullopt;
    const Point point{(p.x - g.screen.minX() - g.offset.x) / g.scale + scroll_.x,
                      (p.y - g.screen.minY() - g.offset.y) / g.scale + scroll_.y};
    return Target{current_, point,
                  doc_.contains(current_) ? hitChain(current_, point) : std::vector<NodeID>{}, false, false};
}

std::optional<std::pair<NodeID, Reaction>> PrototypePlayer::reaction(TriggerKind trigger,
                                                                     const std::vector<NodeID>& chain) const {
    for (NodeID id : chain) {
        const Node* node = doc_.find(id);
        if (!node)
            continue;
        for (const Reaction& r : *node->reactions)
            if (r.trigger == trigger && !r.actions.empty())
                return std::pair(id, r);
    }
    return std::nullopt;
}

Rect PrototypePlayer::viewRect(NodeID node, NodeID frame) const {
    const Node* layer = doc_.find(node);
    if (!layer)
        return Rect::null();
    const Rect b = Rect{{0, 0}, layer->size}.boundingBox(ProtoGeometry::transform(node, frame, doc_));
    const Geometry g = geometry(current_);
    Point origin;
    if (!overlays_.empty() && overlays_.back().frame == frame) {
        const Rect& r = overlays_.back().rect;
        origin = {g.screen.minX() + r.minX() + b.minX() * g.scale,
                  g.screen.minY() + r.minY() + b.minY() * g.scale};
    } else {
        origin = {g.screen.minX() + g.offset.x + (b.minX() - scroll_.x) * g.scale,
                  g.screen.minY() + g.offset.y + (b.minY() - scroll_.y) * g.scale};
    }
    return {origin, {b.width() * g.scale, b.height() * g.scale}};
}

// ---- Running reactions and actions

std::optional<PrototypePlayer::Revert> PrototypePlayer::run(const Reaction& reaction, NodeID from) {
    std::optional<Revert> last;
    for (const ProtoAction& action : reaction.actions)
        if (std::optional<Revert> revert = perform(action, from))
            last = revert;
    return last;
}

void PrototypePlayer::runActions(const Reaction& reaction, NodeID from) {
    (void)run(reaction, from);
}

QString PrototypePlayer::linkNotice(const QString& link, bool refused) {
    // One line however the link is written: controls shown as their picture, long links shortened,
    // and the text isolated so a right-to-left run cannot turn the sentence around it.
    QString shown;
    for (const QChar c : link)
        shown +=
            c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ? QChar(0xFFFD) : c;
    constexpr qsizetype longest = 60;
    if (shown.size() > longest)
        shown = shown.left(longest - 1) + QChar(0x2026);
    const QString quoted = QStringLiteral("\u201C\u2068%1\u2069\u201D").arg(shown);
    return refused ? QStringLiteral("%1 wasn't opened: only web and mail links open.").arg(quoted)
                   : QStringLiteral("%1 couldn't be opened.").arg(quoted);
}

std::optional<QUrl> PrototypePlayer::safeLink(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    QString link = QString::fromStdString(text);
    if (!link.contains(QStringLiteral("://")) && !link.startsWith(QStringLiteral("mailto:")))
        link.prepend(QStringLiteral("https://"));
    // Read as a browser's address bar reads it: a space or a stray "%" is percent-encoded, not a
    // reason to drop the link.
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional(url);
    if ((scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

std::optional<PrototypePlayer::Revert> PrototypePlayer::perform(const ProtoAction& action, NodeID from) {
    switch (action.kind) {
    case ActionKind::navigate: {
        if (!action.destination || !doc_.contains(*action.destination))
            return std::nullopt;
        if (*action.destination == current_ && overlays_.empty())
            return std::nullopt;
        closeAllOverlays();
        history_.push_back({current_, action.transition, scroll_});
        future_.clear();
        transition(*action.destination, action.transition, std::nullopt,
                   action.preserveScroll ? scroll_ : Point{});
        return Revert{Revert::Kind::back, {}, {}, {}};
    }
    case ActionKind::changeTo: {
        if (!action.destination)
            return std::nullopt;
        const Node* component = doc_.find(*action.destination);
        if (!component || component->kind != NodeKind::component)
            return std::nullopt;
        const Node* fromNode = doc_.find(from);
        std::optional<NodeID> instance;
        if (fromNode && fromNode->kind == NodeKind::instance)
            instance = from;
        else
            instance = Components::enclosingInstance(doc_, from);
        if (!instance)
            return std::nullopt;
        const Node* inst = doc_.find(*instance);
        if (!inst || !inst->componentID || *inst->componentID == *action.destination)
            return std::nullopt;
        const NodeID former = *inst->componentID;
        Document copy = doc_;
        swapInstance(copy, *instance, *action.destination);
        transition(current_, action.transition, std::move(copy), scroll_);
        return Revert{Revert::Kind::swapBack, *instance, former, action.transition};
    }
    case ActionKind::back:
        performBack();
        return std::nullopt;
    case ActionKind::scrollTo: {
        if (!action.destination || !doc_.contains(*action.destination) ||
            !doc_.isDescendant(*action.destination, current_))
            return std::nullopt;
        const Node* layer = doc_.find(*action.destination);
        const Rect b = Rect{{0, 0}, layer->size}.boundingBox(
            ProtoGeometry::transform(*action.destination, current_, doc_));
        const Point limit = maxScroll(current_, geometry(current_));
        animateScroll({std::clamp(b.minX(), 0.0, limit.x), std::clamp(b.minY(), 0.0, limit.y)},
                      action.transition);
        return std::nullopt;
    }
    case ActionKind::openURL: {
        if (!action.url || linksBlocked)
            return std::nullopt;
        if (const std::optional<QUrl> url = safeLink(*action.url)) {
            if (!services_.openLink(*url))
                Q_EMIT linkRefused(linkNotice(url->toDisplayString(), false));
        } else if (!action.url->empty())
            Q_EMIT linkRefused(linkNotice(QString::fromStdString(*action.url), true));
        return std::nullopt;
    }
    case ActionKind::openOverlay:
        if (!action.destination)
            return std::nullopt;
        openOverlay(*action.destination, action.transition, false);
        return Revert{Revert::Kind::closeOverlay, {}, {}, {}};
    case ActionKind::swapOverlay:
        if (action.destination)
            openOverlay(*action.destination, action.transition, !overlays_.empty());
        return std::nullopt;
    case ActionKind::closeOverlay:
        closeOverlay();
        return std::nullopt;
    case ActionKind::setVariable:
    case ActionKind::setVariableMode:
    case ActionKind::conditional:
        return std::nullopt;
    }
    return std::nullopt;
}

void PrototypePlayer::undo(const Revert& revert) {
    switch (revert.kind) {
    case Revert::Kind::closeOverlay:
        closeOverlay();
        break;
    case Revert::Kind::back:
        performBack();
        break;
    case Revert::Kind::swapBack: {
        Document copy = doc_;
        if (copy.contains(revert.instance) && copy.contains(revert.component))
            swapInstance(copy, revert.instance, revert.component);
        transition(current_, revert.transition, std::move(copy), scroll_);
        break;
    }
    }
}

// ---- Scrolling

void PrototypePlayer::scrollBy(Point delta) {
    if (isTransitioning_ || !overlays_.empty())
        return;
    const Geometry g = geometry(current_);
    const Point limit = maxScroll(current_, g);
    if (limit == Point{})
        return;
    scroll_ = {std::clamp(scroll_.x + delta.x / g.scale, 0.0, limit.x),
               std::clamp(scroll_.y + delta.y / g.scale, 0.0, limit.y)};
    placeContent();
}

void PrototypePlayer::wheel(Point delta, bool precise) {
    const double k = precise ? 1 : 10;
    scrollBy({-delta.x * k, -delta.y * k});
}

// ---- Delays

void PrototypePlayer::scheduleDelays() {
    cancelDelays();
    const std::uint64_t generation = delayGeneration_;
    const NodeID frame = current_;
    std::vector<NodeID> layers{frame};
    const std::vector<NodeID> below = doc_.descendants(frame);
    layers.insert(layers.end(), below.begin(), below.end());
    for (NodeID id : layers) {
        const Node* node = doc_.find(id);
        if (!node)
            continue;
        for (const Reaction& r : *node->reactions) {
            if (r.trigger != TriggerKind::afterDelay || r.actions.empty())
                continue;
            services_.clock->schedule(std::max(r.delay, 0.001), this, [this, generation, frame, r, id] {
                if (generation != delayGeneration_ || current_ != frame || isTransitioning_)
                    return;
                runActions(r, id);
            });
        }
    }
}

void PrototypePlayer::cancelDelays() {
    ++delayGeneration_;
}

// ---- Pointer

void PrototypePlayer::moveTouch(Point point, std::optional<bool> pressed) {
    if (!deviceActive()) {
        touchPoint_.reset();
        return;
    }
    const Geometry g = geometry(current_);
    if (inside(g.screen, point))
        touchPoint_ = point;
    else
        touchPoint_.reset();
    if (pressed)
        touchPressed_ = *pressed;
    Q_EMIT sceneChanged();
}

void PrototypePlayer::updateEnterLeave(const std::vector<NodeID>& chain) {
    const std::set<NodeID> now(chain.begin(), chain.end());
    std::vector<NodeID> left;
    std::vector<NodeID> entered;
    std::set_difference(hoverChain_.begin(), hoverChain_.end(), now.begin(), now.end(),
                        std::back_inserter(left));
    std::set_difference(now.begin(), now.end(), hoverChain_.begin(), hoverChain_.end(),
                        std::back_inserter(entered));
    hoverChain_ = now;
    const auto fire = [this](const std::vector<NodeID>& layers, TriggerKind trigger) {
        for (NodeID id : layers) {
            const Node* node = doc_.find(id);
            if (!node)
                continue;
            for (const Reaction& r : *node->reactions)
                if (r.trigger == trigger) {
                    const Reaction copy = r;
                    runActions(copy, id);
                    return true;
                }
        }
        return false;
    };
    if (!fire(left, TriggerKind::mouseLeave))
        fire(entered, TriggerKind::mouseEnter);
}

void PrototypePlayer::hover(Point point) {
    if (hoverNode_ && !inside(hoverRect_, point)) {
        hoverNode_.reset();
        hoverRect_ = Rect::null();
        std::optional<Revert> revert = std::exchange(hoverRevert_, std::nullopt);
        if (revert)
            undo(*revert);
    }
    const std::optional<Target> t = isTransitioning_ ? std::nullopt : target(point);
    if (!t || t->outsideOverlay) {
        updateEnterLeave({});
        return;
    }
    updateEnterLeave(t->chain);
    if (hoverNode_)
        return;
    if (const auto found = reaction(TriggerKind::onHover, t->chain)) {
        hoverNode_ = found->first;
        hoverRect_ = viewRect(found->first, t->frame);
        hoverRevert_ = run(found->second, found->first);
    }
}

void PrototypePlayer::move(Point point) {
    moveTouch(point, std::nullopt);
    hover(point);
}

void PrototypePlayer::leave() {
    touchPoint_.reset();
    Q_EMIT sceneChanged();
    hover({-10000, -10000});
}

void PrototypePlayer::press(Point point) {
    moveTouch(point, true);
    downPoint_ = point;
    dragFired_ = dragScrolling_ = handledDown_ = false;
    const std::optional<Target> t = isTransitioning_ ? std::nullopt : target(point);
    if (!t) {
        downTarget_.reset();
        return;
    }
    downTarget_ = t;
    if (t->outsideOverlay)
        return;
    if (const auto found = reaction(TriggerKind::mouseDown, t->chain)) {
        runActions(found->second, found->first);
        handledDown_ = true;
    }
    if (const auto found = reaction(TriggerKind::onPress, t->chain)) {
        pressRevert_ = run(found->second, found->first);
        handledDown_ = true;
    }
}

void PrototypePlayer::drag(Point point, Point delta) {
    moveTouch(point, std::nullopt);
    if (!downTarget_ || downTarget_->outsideOverlay)
        return;
    if (!dragFired_ && downPoint_.distance(point) > dragThreshold) {
        dragFired_ = true;
        if (const auto found = reaction(TriggerKind::onDrag, downTarget_->chain)) {
            runActions(found->second, found->first);
            return;
        }
        dragScrolling_ = !downTarget_->inOverlay;
    }
    if (dragScrolling_)
        scrollBy({-delta.x, -delta.y});
}

void PrototypePlayer::release(Point point) {
    moveTouch(point, false);
    if (std::optional<Revert> revert = std::exchange(pressRevert_, std::nullopt))
        undo(*revert);
    if (!downTarget_)
        return;
    const Target down = *std::exchange(downTarget_, std::nullopt);
    if (down.outsideOverlay) {
        closeOverlay();
        return;
    }
    if (dragFired_ || isTransitioning_)
        return;
    const std::optional<Target> t = target(point);
    if (!t)
        return;
    bool handled = handledDown_;
    if (const auto found = reaction(TriggerKind::mouseUp, t->chain)) {
        runActions(found->second, found->first);
        handled = true;
    }
    if (const auto found = reaction(TriggerKind::onClick, t->chain))
        runActions(found->second, found->first);
    else if (!handled)
        flashHotspots();
}

void PrototypePlayer::simulateClick(Point point) {
    downPoint_ = point;
    dragFired_ = handledDown_ = false;
    const std::optional<Target> t = isTransitioning_ ? std::nullopt : target(point);
    if (!t)
        return;
    if (t->outsideOverlay) {
        closeOverlay();
        return;
    }
    if (const auto found = reaction(TriggerKind::onClick, t->chain))
        runActions(found->second, found->first);
    else
        flashHotspots();
}

// ---- Keys

std::optional<int> PrototypePlayer::webKeyCode(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 48 + (key - Qt::Key_0);
    return std::nullopt;
}

bool PrototypePlayer::keyMatches(const std::vector<std::int64_t>& codes, Modifiers m, int webCode) {
    // Command binds to Ctrl here, so Ctrl counts as Control (17) and as Command (91); Super is
    // Command too.
    const bool command = m.control || m.super;
    std::set<std::int64_t> held;
    if (m.shift)
        held.insert(16);
    if (m.control)
        held.insert(17);
    if (m.alt)
        held.insert(18);
    if (command) {
        held.insert(91);
        held.insert(93);
    }
    bool hasMain = false;
    bool mainMatches = false;
    for (std::int64_t code : codes) {
        if (isModifierCode(code)) {
            if (!held.contains(code))
                return false;
        } else {
            hasMain = true;
            mainMatches = mainMatches || code == webCode;
        }
    }
    return hasMain && mainMatches;
}

NodeID PrototypePlayer::keyRoot() const {
    return overlays_.empty() ? current_ : overlays_.back().frame;
}

bool PrototypePlayer::handleKey(int webCode, Modifiers modifiers) {
    if (isTransitioning_)
        return false;
    const NodeID root = keyRoot();
    std::vector<NodeID> layers{root};
    const std::vector<NodeID> below = doc_.descendants(root);
    layers.insert(layers.end(), below.begin(), below.end());
    for (NodeID id : layers) {
        const Node* node = doc_.find(id);
        if (!node)
            continue;
        for (const Reaction& r : *node->reactions)
            if (r.trigger == TriggerKind::keyDown && !r.actions.empty() &&
                keyMatches(r.keyCodes, modifiers, webCode)) {
                const Reaction copy = r;
                runActions(copy, id);
                return true;
            }
    }
    return false;
}

// ---- Hotspot hints

void PrototypePlayer::flashHotspots() {
    if (!showsHotspotHints)
        return;
    const NodeID root = keyRoot();
    const bool overlay = !overlays_.empty();
    const Geometry g = geometry(current_);
    flashRects_.clear();
    std::vector<NodeID> layers;
    if (overlay)
        layers.push_back(root);
    const std::vector<NodeID> below = doc_.descendants(root);
    layers.insert(layers.end(), below.begin(), below.end());
    for (NodeID id : layers) {
        const Node* node = doc_.find(id);
        if (!node || !node->visible)
            continue;
        const bool active =
            std::any_of(node->reactions->begin(), node->reactions->end(), [](const Reaction& r) {
                return r.trigger != TriggerKind::afterDelay && r.trigger != TriggerKind::keyDown;
            });
        if (!active)
            continue;
        const Rect r = viewRect(id, root);
        if (r.isNull())
            continue;
        flashRects_.push_back({{r.minX() - g.screen.minX(), r.minY() - g.screen.minY()}, r.size});
    }
    flashStart_ = services_.clock->now();
    tickFlash(++flashGeneration_);
}

double PrototypePlayer::flashOpacity() const {
    if (flashRects_.empty())
        return 0;
    const double x = (services_.clock->now() - flashStart_) / flashDuration;
    if (x <= 0 || x >= 1)
        return 0;
    if (x < 0.12)
        return x / 0.12;
    if (x < 0.6)
        return 1;
    return (1 - x) / 0.4;
}

void PrototypePlayer::tickFlash(std::uint64_t generation) {
    Q_EMIT sceneChanged();
    if (services_.clock->now() - flashStart_ >= flashDuration) {
        flashRects_.clear();
        return;
    }
    services_.clock->schedule(frameInterval, this, [this, generation] {
        if (generation == flashGeneration_)
            tickFlash(generation);
    });
}

} // namespace pelto
