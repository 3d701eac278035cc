// Moving the view: zoom, scroll, fits, following a peer and revealing one.

#include "editor/Editor.h"

#include "render/geometry/LayerBounds.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

constexpr double fitPadding = 64;

Rect united(const Rect& a, const Rect& b) {
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    return {{minX, minY}, {std::max(a.maxX(), b.maxX()) - minX, std::max(a.maxY(), b.maxY()) - minY}};
}

double clampZoom(double z) {
    if (std::isnan(z) || z <= Viewport::minZoom)
        return Viewport::minZoom;
    return std::min(z, Viewport::maxZoom);
}

} // namespace

void Editor::viewportObserver(const Viewport& old) {
    if (viewport_ == old)
        return;
    if (!applyingFollow_ && presence_->following())
        presence_->setFollowing(std::nullopt);
    const int percent = static_cast<int>(std::round(viewport_.zoom * 100));
    if (percent != zoomPercent_) {
        zoomPercent_ = percent;
        Q_EMIT zoomPercentPublished(percent);
    }
    Q_EMIT viewportChanged();
}

void Editor::zoom(double to, std::optional<Point> around) {
    const Point anchor = around ? *around : Point{viewSize_.width * 0.5, viewSize_.height * 0.5};
    const double z = clampZoom(to);
    Viewport next = viewport_;
    next.origin = {viewport_.origin.x + anchor.x / viewport_.zoom - anchor.x / z,
                   viewport_.origin.y + anchor.y / viewport_.zoom - anchor.y / z};
    next.zoom = z;
    setViewport(next);
}

void Editor::scroll(Point byView) {
    Viewport next = viewport_;
    next.origin = {viewport_.origin.x - byView.x / viewport_.zoom,
                   viewport_.origin.y - byView.y / viewport_.zoom};
    setViewport(next);
}

void Editor::zoomToFit(const Rect& rect, double maxZoom, double padding) {
    if (rect.isNull() || (rect.width() <= 0 && rect.height() <= 0))
        return;
    const double availableWidth = std::max(viewSize_.width - 2 * padding, 50.0);
    const double availableHeight = std::max(viewSize_.height - 2 * padding, 50.0);
    const double fit = std::min(availableWidth / std::max(rect.width(), 1.0),
                                availableHeight / std::max(rect.height(), 1.0));
    const double z = std::min(std::max(fit, Viewport::minZoom), maxZoom);
    const double midX = rect.minX() + rect.width() / 2;
    const double midY = rect.minY() + rect.height() / 2;
    setViewport({z, {midX - viewSize_.width * 0.5 / z, midY - viewSize_.height * 0.5 / z}});
}

void Editor::zoomToFitAll() {
    Rect all = Rect::null();
    for (NodeID child : document_.children(currentPage_))
        all = united(all, Geometry::renderBounds(child, document_));
    if (all.isNull()) {
        setViewport({1, {0, 0}});
        return;
    }
    zoomToFit(all, 1, fitPadding);
}

void Editor::zoomToSelection() {
    if (!selection_.empty()) {
        zoomToFit(document_.absoluteBounds(selection_), Viewport::maxZoom, fitPadding);
        return;
    }
    zoomToFitAll();
}

void Editor::zoomStep(int direction) {
    const double e = std::log2(viewport_.zoom);
    const double target =
        direction > 0 ? std::exp2(std::floor(e + 0.000001) + 1) : std::exp2(std::ceil(e - 0.000001) - 1);
    zoom(target);
}

Point Editor::viewCenterInPage() const {
    return {viewport_.origin.x + viewSize_.width / 2 / viewport_.zoom,
            viewport_.origin.y + viewSize_.height / 2 / viewport_.zoom};
}

ViewState Editor::viewState() const {
    return {viewCenterInPage(), viewport_.zoom, viewSize_};
}

void Editor::follow(const PresenceState& state) {
    if (state.following && presence_->ownID() != 0 && *state.following == presence_->ownID())
        return;
    applyingFollow_ = true;
    const auto& pages = document_.pages();
    if (state.page && std::find(pages.begin(), pages.end(), *state.page) != pages.end() &&
        *state.page != currentPage_)
        setCurrentPage(*state.page);
    if (state.view && state.view->size.width > 0 && state.view->size.height > 0 && viewSize_.width > 0 &&
        viewSize_.height > 0) {
        const double scale =
            std::min(viewSize_.width / state.view->size.width, viewSize_.height / state.view->size.height);
        const double z = clampZoom(state.view->zoom * scale);
        setViewport({z,
                     {state.view->center.x - viewSize_.width * 0.5 / z,
                      state.view->center.y - viewSize_.height * 0.5 / z}});
    } else if (state.cursor) {
        setViewport({viewport_.zoom,
                     {state.cursor->x - viewSize_.width * 0.5 / viewport_.zoom,
                      state.cursor->y - viewSize_.height * 0.5 / viewport_.zoom}});
    }
    applyingFollow_ = false;
}

void Editor::toggleFollow(const Peer& peer) {
    if (presence_->following() == peer.id) {
        presence_->setFollowing(std::nullopt);
        return;
    }
    presence_->setFollowing(peer.id);
    follow(presence_->state(peer));
}

void Editor::reveal(const Peer& peer) {
    const PresenceState state = presence_->state(peer);
    if (state.page) {
        const auto& pages = document_.pages();
        if (std::find(pages.begin(), pages.end(), *state.page) != pages.end() && *state.page != currentPage_)
            setCurrentPage(*state.page);
        if (currentPage_ != *state.page)
            return;
    }
    if (state.cursor) {
        setViewport({viewport_.zoom,
                     {state.cursor->x - viewSize_.width * 0.5 / viewport_.zoom,
                      state.cursor->y - viewSize_.height * 0.5 / viewport_.zoom}});
        return;
    }
    Rect all = Rect::null();
    for (NodeID id : state.selection)
        if (document_.contains(id))
            all = united(all, Geometry::renderBounds(id, document_));
    if (!all.isNull())
        zoomToFit(all, viewport_.zoom, fitPadding);
}

} // namespace pelto
