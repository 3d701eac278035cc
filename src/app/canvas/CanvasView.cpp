#include "app/canvas/CanvasView.h"

#include "app/canvas/TileCache.h"

#include "editor/Editor.h"
#include "render/geometry/LayerBounds.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <cmath>

namespace pelto {

namespace {

QColor toQColor(const RGBA& c) {
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

/// True when the display's scale is the generation's, so its tiles land 1:1 on device pixels.
bool sharp(const TileCache& tiles, const TileGeneration& gen) {
    const double display = tiles.viewport.zoom * tiles.backingScale;
    return display > 0 && std::fabs(gen.scale / display - 1) < 0.001;
}

} // namespace

CanvasView::CanvasView(Editor& editor, std::shared_ptr<TileRenderer> renderer, TileExecutor& executor,
                       QWidget* parent)
    : QWidget(parent), editor_(editor), layoutTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    tiles_ = std::make_unique<TileCache>(std::move(renderer), executor, editor.clock());
    tiles_->onChanged = [this] { update(); };
    layoutTimer_->setSingleShot(true);
    layoutTimer_->setInterval(0);
    connect(layoutTimer_, &QTimer::timeout, this, &CanvasView::layoutNow);
    connect(&editor, &Editor::documentChanged, this, &CanvasView::documentChanged);
    connect(&editor, &Editor::viewportChanged, this, &CanvasView::viewportChanged);
    connect(&editor, &Editor::pageChanged, this, [this] {
        syncSnapshot();
        tiles_->regenerate();
        tilesDirty_ = true;
        needsLayout();
    });
    connect(&editor, &Editor::repaintAll, this, [this] {
        syncSnapshot();
        tiles_->invalidateAll();
        needsLayout();
    });
    connect(&editor, &Editor::overlayChanged, this, [this] { update(); });
    syncSnapshot();
    needsLayout();
}

CanvasView::~CanvasView() = default;

void CanvasView::setBackingScale(double scale) {
    backingOverride_ = std::isfinite(scale) && scale > 0 ? scale : 0;
    syncSnapshot();
    tiles_->regenerate();
    tilesDirty_ = true;
    needsLayout();
}

double CanvasView::backingScale() const {
    return backingOverride_ > 0 ? backingOverride_ : devicePixelRatioF();
}

void CanvasView::needsLayout() {
    if (!layoutTimer_->isActive()) {
        layoutTimer_->start();
    }
}

void CanvasView::layoutNow() {
    layoutTimer_->stop();
    if (tilesDirty_) {
        tilesDirty_ = false;
        syncSnapshot();
        tiles_->layout();
    }
    update();
}

void CanvasView::syncSnapshot() {
    const Document& doc = editor_.document();
    const NodeID page = editor_.currentPage();
    tiles_->setScene(doc, doc.find(page) ? std::optional(page) : std::nullopt);
    tiles_->viewport = editor_.viewport();
    tiles_->viewSize = {static_cast<double>(width()), static_cast<double>(height())};
    tiles_->backingScale = backingScale();
    if (const auto node = doc.node(page)) {
        tiles_->setBackground(node->background);
    }
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tilesDirty_ = true;
    needsLayout();
}

void CanvasView::documentChanged(const DocumentChange& change) {
    syncSnapshot();
    tilesDirty_ = true;
    needsLayout();
    const NodeID page = editor_.currentPage();
    const auto oldPage = change.old.node(page);
    const auto newPage = change.current.node(page);
    if (oldPage && newPage &&
        (!(oldPage->background == newPage->background) ||
         oldPage->customBackground != newPage->customBackground)) {
        tiles_->invalidateAll();
        return;
    }
    std::vector<Rect> stale;
    stale.reserve(change.ids.size() * 2);
    for (const NodeID id : change.ids) {
        const auto before = change.old.node(id);
        const auto after = change.current.node(id);
        // Layers of other pages (and other pages themselves) draw nothing here.
        if (id != page && change.old.page(id) != page && change.current.page(id) != page) {
            continue;
        }
        if (before && after) {
            Node withNewChildren = *before;
            withNewChildren.children = after->children;
            if (withNewChildren == *after) {
                // Only the children list changed: the added, removed and reordered children.
                const std::vector<NodeID>& oldChildren = *before->children;
                const std::vector<NodeID>& newChildren = *after->children;
                std::vector<NodeID> keptOld;
                std::vector<NodeID> keptNew;
                for (const NodeID c : newChildren) {
                    if (std::find(oldChildren.begin(), oldChildren.end(), c) == oldChildren.end()) {
                        stale.push_back(Geometry::renderBounds(c, change.current));
                    } else {
                        keptNew.push_back(c);
                    }
                }
                for (const NodeID c : oldChildren) {
                    if (std::find(newChildren.begin(), newChildren.end(), c) == newChildren.end()) {
                        stale.push_back(Geometry::renderBounds(c, change.old));
                    } else {
                        keptOld.push_back(c);
                    }
                }
                for (std::size_t i = 0; i < keptNew.size() && i < keptOld.size(); ++i) {
                    if (keptNew[i] != keptOld[i]) {
                        stale.push_back(Geometry::renderBounds(keptNew[i], change.current));
                    }
                }
                continue;
            }
        }
        if (id == page) {
            if (!(before && after && *before == *after)) {
                tiles_->invalidateAll();
                return;
            }
            continue;
        }
        if (before && change.old.page(id) == page) {
            stale.push_back(Geometry::renderBounds(id, change.old));
        }
        if (after && change.current.page(id) == page) {
            stale.push_back(Geometry::renderBounds(id, change.current));
        }
    }
    tiles_->invalidate(stale);
}

void CanvasView::viewportChanged() {
    tilesDirty_ = true;
    needsLayout();
    ++zoomSettleTicket_;
    tiles_->viewport = editor_.viewport();
    const TileGeneration* front = tiles_->front();
    if (front && sharp(*tiles_, *front)) {
        return;
    }
    // Regenerate once the zoom has rested for 0.12 s; each further change re-arms the wait.
    const int ticket = zoomSettleTicket_;
    editor_.clock().schedule(0.12, this, [this, ticket] {
        if (ticket != zoomSettleTicket_) {
            return;
        }
        syncSnapshot();
        const TileGeneration* now = tiles_->front();
        if (!(now && sharp(*tiles_, *now))) {
            tiles_->regenerate();
            tilesDirty_ = true;
            needsLayout();
        }
    });
}

void CanvasView::compose(QPainter& painter, double deviceScale) const {
    // Tiles are placed in device pixels, so neighbours meet exactly at any device pixel ratio.
    painter.save();
    // Undo the device's own ratio so that one unit is one device pixel.
    painter.setWorldTransform(QTransform::fromScale(1 / deviceScale, 1 / deviceScale));
    const RGBA bg = tiles_->background();
    painter.fillRect(QRectF(0, 0, width() * deviceScale, height() * deviceScale),
                     toQColor({bg.r, bg.g, bg.b, 1}));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileGeneration* gen : {tiles_->base(), tiles_->back(), tiles_->front()}) {
        if (!gen) {
            continue;
        }
        const bool exact = sharp(*tiles_, *gen);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        for (const auto& [key, tile] : gen->tiles) {
            if (!tile.rendered) {
                continue;
            }
            const Rect f = tiles_->frameOf(key, *gen);
            const QRectF target(f.minX() * deviceScale, f.minY() * deviceScale, f.width() * deviceScale,
                                f.height() * deviceScale);
            if (tile.surface) {
                if (exact) {
                    painter.drawImage(QPointF(std::round(target.x()), std::round(target.y())),
                                      tile.surface->image());
                } else {
                    painter.drawImage(target, tile.surface->image());
                }
            } else if (gen != tiles_->front()) {
                painter.fillRect(target, toQColor({bg.r, bg.g, bg.b, 1}));
            }
        }
    }
    painter.restore();
}

void CanvasView::compose(QImage& image) const {
    QPainter painter(&image);
    compose(painter, image.devicePixelRatio());
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    compose(painter, painter.device()->devicePixelRatioF());
}

} // namespace pelto
