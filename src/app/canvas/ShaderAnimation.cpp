#include "app/canvas/ShaderAnimation.h"

#include "app/canvas/TileGeometry.h"

#include "core/document/tree/Document.h"
#include "editor/EditorClock.h"
#include "render/geometry/LayerBounds.h"

#include <QObject>

#include <algorithm>

namespace pelto {

ShaderAnimation::ShaderAnimation(EditorClock& clock, Hooks hooks)
    : clock_(clock), hooks_(std::move(hooks)), clockStart_(clock.now()),
      frameStart_(EditorClock::distantPast) {}

ShaderAnimation::~ShaderAnimation() {
    *alive_ = false;
}

std::vector<NodeID> ShaderAnimation::findAnimated(const Document& doc, std::optional<NodeID> page) {
    std::vector<NodeID> out;
    const Node* root = page ? doc.find(*page) : nullptr;
    if (root == nullptr) {
        return out;
    }
    std::vector<NodeID> stack(root->children->begin(), root->children->end());
    while (!stack.empty()) {
        const NodeID id = stack.back();
        stack.pop_back();
        const Node* n = doc.find(id);
        if (n == nullptr || !n->visible) {
            continue; // and nothing below it
        }
        const bool runs = std::any_of(n->effects->begin(), n->effects->end(), [](const Effect& e) {
            return e.visible && e.kind == EffectKind::shader && e.shaderSettings().value("speed") > 0;
        });
        if (runs) {
            out.push_back(id);
        }
        stack.insert(stack.end(), n->children->begin(), n->children->end());
    }
    return out;
}

const std::vector<NodeID>& ShaderAnimation::animated() {
    if (!animated_) {
        animated_ = findAnimated(hooks_.document(), hooks_.page());
    }
    return *animated_;
}

void ShaderAnimation::update() {
    const bool shouldRun = allows && hooks_.available() && !animated().empty();
    if (shouldRun) {
        if (!running()) {
            guard_ = std::make_unique<QObject>();
            schedule();
        }
        return;
    }
    if (running()) {
        stop();
    }
}

void ShaderAnimation::stop() {
    guard_.reset();
    if (time_ != 0) {
        // Show the page as it looks without animation.
        time_ = 0;
        hooks_.setTime(0);
        hooks_.invalidateAll();
    }
}

void ShaderAnimation::schedule() {
    clock_.schedule(interval, guard_.get(), [this] {
        tick();
        if (running()) {
            schedule();
        }
    });
}

void ShaderAnimation::tick() {
    if (!hooks_.exposed() || frameRunning_) {
        return;
    }
    const double now = clock_.now();
    if (now - frameStart_ < std::max(interval, 2 * frameCost_)) {
        return;
    }
    if (!hooks_.tilesIdle() || hooks_.localLift()) {
        return;
    }
    const std::vector<NodeID>& nodes = animated();
    if (nodes.empty()) {
        update();
        return;
    }
    const Document& doc = hooks_.document();
    const Rect visible = hooks_.visibleRect();
    std::vector<Rect> rects;
    for (const NodeID id : nodes) {
        const Rect r = intersection(Geometry::renderBounds(id, doc), visible);
        if (!r.isNull() && r.width() > 0 && r.height() > 0) {
            rects.push_back(r);
        }
    }
    if (rects.empty()) {
        return; // nothing animated on screen; the timer keeps ticking
    }
    time_ = now - clockStart_;
    hooks_.setTime(time_);
    frameRunning_ = true;
    frameStart_ = now;
    ++frames_;
    hooks_.refresh(std::move(rects), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto a = alive.lock(); !a || !*a) {
            return;
        }
        frameRunning_ = false;
        frameCost_ = clock_.now() - frameStart_;
    });
}

} // namespace pelto
