#include "app/canvas/CanvasView.h"

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CommentLayer.h"
#include "app/canvas/Cursors.h"
#include "app/canvas/OverlayPainter.h"
#include "app/canvas/PeerCursors.h"
#include "app/canvas/PrototypeOverlay.h"
#include "app/canvas/RendererSwitch.h"
#include "app/canvas/RulerView.h"
#include "app/canvas/ShaderAnimation.h"
#include "app/canvas/TileCache.h"

#include "core/model/MoodboardLook.h"
#include "editor/Editor.h"
#include "render/geometry/LayerBounds.h"
#include "ui/controls/InlineTextFields.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_set>
#include <vector>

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

/// How a child's place changed between two lists of one parent.
enum class ChildChange { added, removed, moved };

/// Calls `visit(child, how)` for the children whose drawing changed between two lists of one parent:
/// each added child, each removed one and each kept child whose place among the kept ones moved. The
/// lists' common start and end are skipped first, so adding or removing one layer costs the same on
/// any page.
template <class Visit>
void staleChildren(const std::vector<NodeID>& oldChildren, const std::vector<NodeID>& newChildren,
                   Visit&& visit) {
    std::size_t start = 0;
    while (start < oldChildren.size() && start < newChildren.size() &&
           oldChildren[start] == newChildren[start]) {
        ++start;
    }
    std::size_t oldEnd = oldChildren.size();
    std::size_t newEnd = newChildren.size();
    while (oldEnd > start && newEnd > start && oldChildren[oldEnd - 1] == newChildren[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    // A child of the common start or end keeps its place among the kept children: each list holds a
    // child once, so a kept child of one list's middle lies in the other's middle too.
    const std::span<const NodeID> oldMiddle(oldChildren.data() + start, oldEnd - start);
    const std::span<const NodeID> newMiddle(newChildren.data() + start, newEnd - start);
    const std::unordered_set<NodeID> inOld(oldMiddle.begin(), oldMiddle.end());
    const std::unordered_set<NodeID> inNew(newMiddle.begin(), newMiddle.end());
    std::vector<NodeID> keptNew;
    std::vector<NodeID> keptOld;
    for (const NodeID c : newMiddle) {
        if (inOld.contains(c)) {
            keptNew.push_back(c);
        } else {
            visit(c, ChildChange::added);
        }
    }
    for (const NodeID c : oldMiddle) {
        if (inNew.contains(c)) {
            keptOld.push_back(c);
        } else {
            visit(c, ChildChange::removed);
        }
    }
    for (std::size_t i = 0; i < keptNew.size() && i < keptOld.size(); ++i) {
        if (keptNew[i] != keptOld[i]) {
            visit(keptNew[i], ChildChange::moved);
        }
    }
}

/// The whole device pixels that a drawing of `r` may touch inside `view`; empty when none.
QRect outerPixels(const QRectF& r, const QRectF& view) {
    const QRectF cut = r & view;
    if (cut.isEmpty()) {
        return {};
    }
    const int x0 = static_cast<int>(std::floor(cut.left()));
    const int y0 = static_cast<int>(std::floor(cut.top()));
    return {x0, y0, static_cast<int>(std::ceil(cut.right())) - x0,
            static_cast<int>(std::ceil(cut.bottom())) - y0};
}

/// The device pixels lying wholly inside `r` (cut to `view`): a picture drawn into `r`, stretched
/// or not, paints each of them from its own pixels alone, so opaque when those are.
QRect innerPixels(const QRectF& r, const QRectF& view) {
    const QRectF cut = r & view;
    if (cut.isEmpty()) {
        return {};
    }
    const double x0 = std::ceil(cut.left());
    const double y0 = std::ceil(cut.top());
    const double x1 = std::floor(cut.right());
    const double y1 = std::floor(cut.bottom());
    if (!(x1 > x0 && y1 > y0)) {
        return {};
    }
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

} // namespace

CanvasView::CanvasView(Editor& editor, std::shared_ptr<TileRenderer> renderer, TileExecutor& executor,
                       QWidget* parent)
    : QWidget(parent), editor_(editor), executor_(executor), layoutTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Typed text reaches an edited text layer through the input method (composition included).
    setAttribute(Qt::WA_InputMethodEnabled);
    // Files, images, board links and components dragged from other views and programs.
    setAcceptDrops(true);
    tiles_ = std::make_unique<TileCache>(std::move(renderer), executor, editor.clock());
    tiles_->onChanged = [this] { update(); };
    layoutTimer_->setSingleShot(true);
    layoutTimer_->setInterval(0);
    connect(layoutTimer_, &QTimer::timeout, this, &CanvasView::layoutNow);
    connect(&editor, &Editor::documentChanged, this, &CanvasView::documentChanged);
    connect(&editor, &Editor::viewportChanged, this, &CanvasView::viewportChanged);
    overlay_ = std::make_unique<CanvasOverlay>(designOverlayFonts());
    peerCursors_ = std::make_unique<PeerCursors>(designOverlayFonts());
    prototypeOverlay_ = std::make_unique<PrototypeOverlay>(designOverlayFonts());
    prototypeOverlay_->setIndex(std::make_unique<PrototypeIndex>(editor));
    const Presence& presence = editor.presence();
    connect(&presence, &Presence::peersChanged, this, &CanvasView::overlayNeedsUpdate);
    connect(&presence, &Presence::liveChanged, this, &CanvasView::overlayNeedsUpdate);
    connect(&presence, &Presence::pathsPublished, this, &CanvasView::overlayNeedsUpdate);
    connect(&presence, &Presence::followingPublished, this, &CanvasView::overlayNeedsUpdate);
    commentLayer_ = new CommentLayer(editor, this);
    commentLayer_->isPanning = [this] {
        const Interaction* ia = interaction();
        return ia != nullptr && ia->spaceDown();
    };
    shaderAnimation_ = std::make_unique<ShaderAnimation>(
        editor.clock(), ShaderAnimation::Hooks{
                            [this] { return animatesShaders_ && isVisible(); },
                            [this] {
                                const QWindow* w = window()->windowHandle();
                                return w != nullptr && w->isExposed();
                            },
                            [this] { return tiles_->isIdle(); },
                            [this] { return lift_ != nullptr && !lift_->remote; },
                            [this]() -> const Document& { return editor_.document(); },
                            [this]() -> std::optional<NodeID> { return editor_.currentPage(); },
                            [this] {
                                return editor_.viewport().toPage(Rect{
                                    {0, 0}, {static_cast<double>(width()), static_cast<double>(height())}});
                            },
                            [this](double) { syncSnapshot(); },
                            [this] {
                                tiles_->invalidateAll();
                                needsLayout();
                            },
                            [this](std::vector<Rect> rects, std::function<void()> done) {
                                tiles_->refresh(rects, std::move(done));
                            },
                        });
    connect(&editor, &Editor::pageChanged, this, [this] {
        endLift();
        syncSnapshot();
        tiles_->regenerate();
        tilesDirty_ = true;
        overlayNeedsUpdate();
        shaderAnimation_->dropCache();
        shaderAnimation_->update();
    });
    connect(&editor, &Editor::repaintAll, this, [this] {
        syncSnapshot();
        tiles_->invalidateAll();
        overlayNeedsUpdate();
        shaderAnimation_->dropCache();
        shaderAnimation_->update();
    });
    connect(&editor, &Editor::overlayChanged, this, [this] {
        overlayNeedsUpdate();
        updateCursor();
    });
    connect(&editor, &Editor::selectionPublished, this, [this] { overlayNeedsUpdate(); });
    connect(&editor, &Editor::hoveredPublished, this, [this] { overlayNeedsUpdate(); });
    connect(&editor, &Editor::showRulersPublished, this, [this] { overlayNeedsUpdate(); });
    connect(&editor, &Editor::showPixelGridPublished, this, [this] { overlayNeedsUpdate(); });
    connect(&editor, &Editor::toolPublished, this, [this] {
        commentLayer_->refresh();
        updateCursor();
    });
    connect(&RendererSwitch::shared(), &RendererSwitch::rendererChanged, this, [this] {
        // Every tile again, with the renderer now chosen.
        syncSnapshot();
        tiles_->invalidateAll();
        needsLayout();
    });
    syncSnapshot();
    needsLayout();
}

CanvasView::~CanvasView() {
    // The rename field's watcher would end the rename on the focus change the teardown sends, on a
    // view half gone.
    delete renameMonitor_;
    renameMonitor_ = nullptr;
}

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
    // A lift outlives its move only until this pass (the layers go back into the tiles), and a new
    // move is lifted here.
    flowBookkeeping();
    liftBookkeeping();
    if (tilesDirty_) {
        tilesDirty_ = false;
        syncSnapshot();
        tiles_->layout();
    }
    positionLift();
    if (overlayDirty_) {
        overlayDirty_ = false;
        OverlayInputs inputs = gatherOverlayInputs(editor_, pointer_);
        inputs.showDimensions = showDimensions_;
        overlay_->update(inputs, {static_cast<double>(width()), static_cast<double>(height())});
        prototypeOverlay_->update(
            editor_, Rect{{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}});
        peerCursors_->update(editor_, {static_cast<double>(width()), static_cast<double>(height())},
                             appearanceOf(palette()));
        followCaret();
        // An open label rename stays on its label while the view pans and zooms.
        if (renameField_ && renameNode_)
            if (const std::optional<Point> at = labelTextTopLeft(*renameNode_))
                renameField_->pin(QPointF(at->x, at->y));
        layoutRulers();
    }
    update();
}

void CanvasView::overlayNeedsUpdate() {
    overlayDirty_ = true;
    needsLayout();
}

void CanvasView::setShowDimensions(bool show) {
    showDimensions_ = show;
    overlayNeedsUpdate();
}

void CanvasView::setAnimatesShaders(bool animate) {
    animatesShaders_ = animate;
    shaderAnimation_->update();
}

void CanvasView::layoutRulers() {
    if (!editor_.showRulers()) {
        for (RulerView* r : rulers_) {
            r->hide();
        }
        return;
    }
    if (rulers_.empty()) {
        for (const auto o : {RulerView::Orientation::horizontal, RulerView::Orientation::vertical,
                             RulerView::Orientation::corner}) {
            rulers_.push_back(new RulerView(o, editor_, this));
        }
    }
    const auto* interaction = dynamic_cast<const Interaction*>(editor_.interaction());
    const int k = static_cast<int>(std::lround(interaction != nullptr ? interaction->rulerSize : 20.0));
    rulers_[0]->setGeometry(k, 0, std::max(0, width() - k), k);
    rulers_[1]->setGeometry(0, k, k, std::max(0, height() - k));
    rulers_[2]->setGeometry(0, 0, k, k);
    for (RulerView* r : rulers_) {
        r->show();
        r->raise();
        r->update();
    }
}

void CanvasView::updateCursor() {
    const auto* interaction = dynamic_cast<const Interaction*>(editor_.interaction());
    const Cursor request = interaction != nullptr ? interaction->cursor() : Cursor{};
    const bool connecting = editor_.prototypeMode() &&
                            (prototypeOverlay_->handleHovered() || prototypeOverlay_->drag().has_value());
    const CanvasCursor chosen = Cursors::choose(request, connecting, editor_.tool() == Tool::comment,
                                                interaction != nullptr && interaction->spaceDown());
    const QPoint global = QCursor::pos();
    const QWidget* hit = QApplication::widgetAt(global);
    UnderPointer under = UnderPointer::other;
    if (hit == nullptr) {
        under = UnderPointer::nothing;
    } else if (hit == this || (isAncestorOf(hit) && hit->testAttribute(Qt::WA_TransparentForMouseEvents))) {
        under = UnderPointer::canvas;
    } else if (hit->property("peltoPanelEdge").toBool()) {
        under = UnderPointer::panelEdge;
    }
    const auto install =
        Cursors::toInstall(chosen, window()->isActiveWindow(), rect().contains(mapFromGlobal(global)),
                           interaction != nullptr && interaction->isDragging(), under);
    if (install) {
        setCursor(Cursors::cursor(*install));
    }
}

void CanvasView::leaveEvent(QEvent* event) {
    withdrawPointer();
    QWidget::leaveEvent(event);
}

void CanvasView::withdrawPointer() {
    pointer_.reset();
    // Collaborators stop seeing this pointer rather than a stale one at every heartbeat.
    if (editor_.presence().pointer())
        editor_.presence().setPointer(std::nullopt);
    overlayNeedsUpdate();
}

void CanvasView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        withdrawPointer();
    } else if (event->type() == QEvent::PaletteChange) {
        // Light and dark draw the page and the moodboards on different backgrounds.
        const RGBA before = tiles_->background();
        const std::optional<RGBA> boards = tiles_->options().moodboardBackground;
        syncSnapshot();
        if (!(tiles_->background() == before) || tiles_->options().moodboardBackground != boards) {
            tiles_->invalidateAll();
            needsLayout();
        }
    }
}

void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    commentLayer_->refresh();
    shaderAnimation_->update();
}

void CanvasView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    withdrawPointer();
    shaderAnimation_->update();
}

void CanvasView::followCaret() {
    const bool shown = !overlay_->layers()[static_cast<std::size_t>(OverlayLayerId::caret)].hidden;
    if (!shown) {
        caretSince_.reset();
        overlay_->caretOpacity = 1;
        return;
    }
    if (!caretSince_)
        caretSince_ = editor_.clock().now();
    overlay_->caretOpacity = CanvasOverlay::caretBlinkOpacity(editor_.clock().now() - *caretSince_);
    if (caretTicking_)
        return;
    // Twenty steps a second while a caret shows; nothing runs without one.
    caretTicking_ = true;
    editor_.clock().schedule(0.05, this, [this] {
        caretTicking_ = false;
        if (!caretSince_)
            return;
        followCaret();
        update();
    });
}

RGBA CanvasView::canvasBackground() const {
    const Node* page = editor_.document().find(editor_.currentPage());
    if (page == nullptr)
        return Node::defaultPageBackground;
    if (!page->followsAppearance())
        return page->background;
    const QColor c = DS::Color::canvas.resolve(appearanceOf(palette())).toRgb();
    return c.isValid() ? RGBA{c.redF(), c.greenF(), c.blueF(), 1} : Node::defaultPageBackground;
}

void CanvasView::syncSnapshot() {
    const Document& doc = editor_.document();
    const NodeID page = editor_.currentPage();
    tiles_->setScene(doc, doc.find(page) ? std::optional(page) : std::nullopt);
    tiles_->viewport = editor_.viewport();
    tiles_->viewSize = {static_cast<double>(width()), static_cast<double>(height())};
    tiles_->backingScale = backingScale();
    const RGBA background = canvasBackground();
    tiles_->setBackground(background);
    RenderOptions options;
    options.outlineMode = editor_.outlineMode();
    options.showLayoutGrids = editor_.showLayoutGrids();
    options.canvasBackground = background;
    options.moodboardBackground = appearanceOf(palette()) == Appearance::dark ? MoodboardLook::darkBackground
                                                                              : MoodboardLook::background;
    options.time = shaderAnimation_ ? shaderAnimation_->time() : 0;
    // Lifted layers are drawn from their image; the tiles show what lies under them.
    if (lift_)
        options.hidden.insert(lift_->ids.begin(), lift_->ids.end());
    if (flowLift_)
        options.hidden.insert(flowLift_->children.begin(), flowLift_->children.end());
    if (flowSettling_)
        options.hidden.insert(flowSettling_->hidden.begin(), flowSettling_->hidden.end());
    tiles_->setOptions(options);
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tilesDirty_ = true;
    commentLayer_->refresh();
    overlayNeedsUpdate();
}

void CanvasView::documentChanged(const DocumentChange& change) {
    documentChangedSinceLayout_ = true;
    syncSnapshot();
    tilesDirty_ = true;
    overlayNeedsUpdate();
    shaderAnimation_->dropCache();
    if (!shaderAnimation_->running()) {
        // Look for animated layers again only when a changed layer carries a shader.
        const bool shaderChanged =
            change.ids.empty() || std::any_of(change.ids.begin(), change.ids.end(), [&](NodeID id) {
                const Node* n = change.current.find(id);
                return n != nullptr &&
                       std::any_of(n->effects->begin(), n->effects->end(),
                                   [](const Effect& e) { return e.kind == EffectKind::shader; });
            });
        if (shaderChanged) {
            shaderAnimation_->update();
        }
    }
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
    const RenderOptions& drawn = tiles_->options();
    const auto hidden = [&drawn](NodeID id) { return drawn.hidden.contains(id); };
    for (const NodeID id : change.ids) {
        // A lifted layer moves in its image; the tiles under it were drawn without it.
        if (hidden(id)) {
            continue;
        }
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
                staleChildren(*before->children, *after->children, [&](NodeID c, ChildChange how) {
                    if (how == ChildChange::added && hidden(c)) {
                        return;
                    }
                    stale.push_back(
                        Geometry::renderBounds(c, how == ChildChange::removed ? change.old : change.current));
                });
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
    // The pointer resting over the view now points at another page point.
    if (pointer_)
        editor_.presence().setPointer(pageOf(*pointer_));
    tilesDirty_ = true;
    overlayNeedsUpdate();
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
    const QColor bgColor = toQColor({bg.r, bg.g, bg.b, 1});
    const QRectF area(0, 0, width() * deviceScale, height() * deviceScale);
    const std::array<const TileGeneration*, 3> gens{tiles_->base(), tiles_->back(), tiles_->front()};
    // Where a tile's picture lands: on whole device pixels, unstretched, when its generation is
    // the display's scale.
    const auto drawnAt = [&](TileKey key, const TileGeneration& gen, bool exact) {
        const Rect f = tiles_->frameOf(key, gen);
        const QRectF target(f.minX() * deviceScale, f.minY() * deviceScale, f.width() * deviceScale,
                            f.height() * deviceScale);
        return exact ? QRectF(std::round(target.x()), std::round(target.y()), TileSurface::side,
                              TileSurface::side)
                     : target;
    };
    // What a newer generation paints opaquely hides whatever is drawn under it, so the background
    // and older tiles are left out there: sharp tiles over the stretched cover of the whole page
    // cost one blit a pixel, not three layers of blending. A pixel at the view's edge counts as
    // shown however little of it the view holds.
    const QRectF reach = area.adjusted(-1, -1, 1, 1);
    std::array<QRegion, 3> newer;
    QRegion covered;
    for (std::size_t i = gens.size(); i-- > 0;) {
        newer[i] = covered;
        if (!gens[i]) {
            continue;
        }
        const bool exact = sharp(*tiles_, *gens[i]);
        for (const auto& [key, tile] : gens[i]->tiles) {
            if (tile.rendered && tile.surface && tile.opaque) {
                covered += innerPixels(drawnAt(key, *gens[i], exact), reach);
            }
        }
    }
    // What is painted, in order: background pieces, then each generation's tiles.
    struct Piece {
        QRectF target;
        QImage picture; ///< none: the background colour
        bool exact = true;
    };
    std::vector<Piece> pieces;
    if (covered.isEmpty()) {
        pieces.push_back({area, {}, true});
    } else {
        // Each piece cut to the view, so it fills the pixels the single fill would.
        for (const QRect& r : QRegion(outerPixels(area, area)).subtracted(covered)) {
            pieces.push_back({QRectF(r) & area, {}, true});
        }
    }
    bool stretched = false;
    for (std::size_t i = 0; i < gens.size(); ++i) {
        const TileGeneration* gen = gens[i];
        if (!gen) {
            continue;
        }
        const bool exact = sharp(*tiles_, *gen);
        for (const auto& [key, tile] : gen->tiles) {
            if (!tile.rendered) {
                continue;
            }
            const QRectF target = drawnAt(key, *gen, exact);
            const QRect touched = outerPixels(target, reach);
            if (touched.isEmpty() ||
                (!newer[i].isEmpty() && QRegion(touched).subtracted(newer[i]).isEmpty())) {
                continue;
            }
            if (tile.surface) {
                pieces.push_back(
                    {target, tile.opaque ? tile.surface->opaqueImage() : tile.surface->image(), exact});
                stretched = stretched || !exact;
            } else if (gen != tiles_->front()) {
                pieces.push_back({target, {}, exact});
            }
        }
    }
    const auto paint = [&](QPainter& p) {
        for (const Piece& piece : pieces) {
            if (piece.picture.isNull()) {
                p.fillRect(piece.target, bgColor);
            } else if (piece.exact) {
                p.drawImage(piece.target.topLeft(), piece.picture);
            } else {
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(piece.target, piece.picture);
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        }
    };
    // Stretched tiles (while the zoom changes) are filtered pixel by pixel over the whole view: the
    // helpers paint bands of rows of one frame, which then goes to the screen in one copy.
    if (!stretched || !composeInBands(painter, area, bgColor, paint)) {
        paint(painter);
    }
    paintLift(painter, deviceScale);
    painter.restore();
}

bool CanvasView::composeInBands(QPainter& painter, const QRectF& area, const QColor& background,
                                const std::function<void(QPainter&)>& paint) const {
    if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster) {
        return false;
    }
    const int width = static_cast<int>(std::ceil(area.width()));
    const int height = static_cast<int>(std::ceil(area.height()));
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) {
        return false;
    }
    std::uint8_t* bytes = frame.bits();
    const qsizetype rowBytes = frame.bytesPerLine();
    constexpr int minRows = 32;
    const int bands = std::clamp(height / minRows, 1, defaultTileWorkers() + 1);
    executor_.parallelFor(static_cast<std::size_t>(bands), [&](std::size_t b) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(height) * static_cast<int>(b) / bands);
        const int y1 =
            static_cast<int>(static_cast<std::int64_t>(height) * (static_cast<int>(b) + 1) / bands);
        // A device of its own over the shared bytes: each band's painter writes only its own rows.
        QImage rows(bytes, width, height, rowBytes, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&rows);
        p.setClipRect(QRect(0, y0, width, y1 - y0));
        // A pixel at the view's edge that the view holds only part of starts as the background.
        p.fillRect(QRect(0, y0, width, y1 - y0), background);
        paint(p);
    });
    // Every pixel was painted opaquely (the background where no opaque tile lies): the frame is
    // copied, not blended.
    painter.drawImage(QPointF(0, 0), QImage(bytes, width, height, rowBytes, QImage::Format_RGB32));
    return true;
}

void CanvasView::compose(QImage& image) const {
    QPainter painter(&image);
    compose(painter, image.devicePixelRatio());
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A grab into a 2x picture paints through a redirection whose device still reports 1: only the
    // painter's transform tells the tiles how many pixels a point has there.
    compose(painter, std::max(painter.device()->devicePixelRatioF(), painter.deviceTransform().m11()));
    paintOverlay(painter, *overlay_, appearanceOf(palette()) == Appearance::dark);
    paintPrototypeOverlay(painter, *prototypeOverlay_, appearanceOf(palette()) == Appearance::dark);
    const double now = editor_.clock().now();
    paintPeerCursors(painter, *peerCursors_, now);
    if (!glideFrameQueued_ && (peerCursors_->gliding(now) || liftAnimating(now))) {
        // Gliding cursors and lifted pieces move on their own: one more frame after this one.
        glideFrameQueued_ = true;
        editor_.clock().schedule(1.0 / 60, this, [this] {
            glideFrameQueued_ = false;
            update();
        });
    }
}

} // namespace pelto
