#include "app/prototype/PreviewPanel.h"

#include "app/prototype/PrototypePlayerView.h"

#include "core/model/Node.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/Sym.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace previewpanel {

constexpr int edgeBand = 5;
/// The room kept free around the canvas's toolbar.
constexpr int toolbarMargin = 8;

Size orDefault(std::optional<Size> size) {
    return size.value_or(Size{400, 400});
}

} // namespace previewpanel

PreviewPanel::PreviewPanel(Editor* editor, Document document, NodeID page, NodeID start,
                           PrototypePlayer::Services services, QWidget* window)
    : QWidget(window), menus_(std::make_unique<MenuPanel::Session>(services.clock)) {
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    setMinimumSize(static_cast<int>(minWidth), static_cast<int>(minHeight));
    strip_ = new QWidget(this);
    strip_->setMouseTracking(true);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    back_ = new StripButton(Sym::chevronLeft, QStringLiteral("Back"), false, strip_);
    forward_ = new StripButton(Sym::chevronRight, QStringLiteral("Forward"), false, strip_);
    auto* restart = new StripButton(Sym::reset, QStringLiteral("Restart"), false, strip_);
    auto* options = new StripButton(Sym::settings, QStringLiteral("Options"), false, strip_);
    auto* present =
        new StripButton(Sym::openExternal, QStringLiteral("Open in presentation view"), false, strip_);
    auto* close = new StripButton(Sym::close, QStringLiteral("Close"), false, strip_);
    row->addWidget(back_);
    row->addWidget(forward_);
    row->addWidget(restart);
    row->addStretch(1);
    row->addWidget(options);
    row->addWidget(present);
    row->addWidget(close);

    view_ = new PrototypePlayerView(editor, std::move(document), page, start, std::move(services), this);
    view_->player().fit = PrototypePlayer::Fit::fitWidth;
    view_->setMouseTracking(true);

    connect(back_, &QAbstractButton::clicked, this, [this] { player().performBack(); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { player().goForward(); });
    connect(restart, &QAbstractButton::clicked, this, [this] { player().restart(); });
    connect(options, &QAbstractButton::clicked, this, [this, options] { showOptions(options); });
    connect(present, &QAbstractButton::clicked, this, [this] {
        if (onPresent)
            onPresent(player().current());
    });
    connect(close, &QAbstractButton::clicked, this, [this] { closePanel(); });
    connect(&view_->player(), &PrototypePlayer::stateChanged, this, [this] { sync(); });
    view_->onKey = [panel = QPointer(this)](QKeyEvent& key) {
        if (!isCancelKey(key) || !panel)
            return false;
        panel->closePanel();
        return true;
    };
    strip_->installEventFilter(this);
    view_->installEventFilter(this);
    sync();
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::popMenu(const std::vector<std::optional<PlayerMenu::Entry>>& entries, QWidget* anchor) {
    menus_->closeAll();
    menu_ = PlayerMenu::make(entries);
    PlayerMenu::pop(*menus_, *menu_, anchor);
}

PrototypePlayer& PreviewPanel::player() const {
    return view_->player();
}

QRectF PreviewPanel::placement(std::optional<Size> frame, std::optional<QRectF> canvas) {
    const Size f = previewpanel::orDefault(frame);
    double W = 480;
    double Hmax = 800;
    QPointF topLeft(200, 200);
    if (canvas) {
        const QRectF& R = *canvas;
        W = std::min(std::max(R.width() * 0.5, 320.0), R.width() - 24);
        Hmax = R.height() - 24;
        topLeft = {R.left() + 12, R.top() + 12};
    }
    // A canvas under about 60 points would give a negative width or height.
    W = std::max(W, minWidth);
    Hmax = std::max(Hmax, minHeight);
    const double w = f.width <= 1 ? 1 : f.width;
    const double H = f.height * W / w + stripHeight;
    QSizeF size(W, H);
    if (H > Hmax)
        size = {W * (Hmax - stripHeight) / (H - stripHeight), Hmax};
    size = size.expandedTo(QSizeF(minWidth, minHeight));
    return {topLeft, size};
}

Size PreviewPanel::frameSize() const {
    const Node* node = player().document().find(player().current());
    return node ? node->size : Size{400, 400};
}

void PreviewPanel::showOver(std::optional<QRectF> canvas, QWidget* toolbar) {
    toolbar_ = toolbar;
    if (toolbar)
        toolbar->installEventFilter(this);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // The toolbar stands at the canvas's foot: the panel is measured over the canvas above it.
    if (const std::optional<QRect> bar = keptClear(); canvas && bar && bar->top() > canvas->top())
        canvas->setBottom(std::min(canvas->bottom(), static_cast<double>(bar->top())));
    const Node* node = player().document().find(player().current());
    const QRectF frame = placement(node ? std::optional(node->size) : std::nullopt, canvas);
    applyAspect();
    setGeometry(fitted(frame.toAlignedRect()));
    show();
    raise();
    view_->begin();
    view_->setFocus(Qt::OtherFocusReason);
    sync();
}

void PreviewPanel::closePanel() {
    if (closing_)
        return;
    closing_ = true;
    hide();
    if (onClose)
        onClose();
    deleteLater();
}

void PreviewPanel::sync() {
    model_.canBack = !player().history().empty();
    model_.canForward = !player().future().empty();
    back_->setEnabled(model_.canBack);
    forward_->setEnabled(model_.canForward);
    if (keepAspect_)
        applyAspect();
}

void PreviewPanel::applyAspect() {
    const Size f = frameSize();
    if (f.width <= 0 || f.height <= 0)
        return;
    aspect_ = f;
}

int PreviewPanel::heightFor(int width) const {
    const Size f = aspect_.value_or(frameSize());
    if (f.width <= 0)
        return height();
    return static_cast<int>(std::lround(f.height * width / f.width + stripHeight));
}

int PreviewPanel::widthFor(int height) const {
    const Size f = aspect_.value_or(frameSize());
    if (f.height <= 0)
        return width();
    return static_cast<int>(std::lround((height - stripHeight) * f.width / f.height));
}

std::optional<QRect> PreviewPanel::keptClear() const {
    const QWidget* window = parentWidget();
    if (!toolbar_ || !window || !window->isAncestorOf(toolbar_) || !toolbar_->isVisibleTo(window))
        return std::nullopt;
    const QRect bar(toolbar_->mapTo(window, QPoint(0, 0)), toolbar_->size());
    return bar.adjusted(-previewpanel::toolbarMargin, -previewpanel::toolbarMargin,
                        previewpanel::toolbarMargin, previewpanel::toolbarMargin);
}

QRect PreviewPanel::fitted(QRect g) const {
    const QWidget* window = parentWidget();
    if (!window)
        return g;
    const QRect area = window->rect();
    const bool aspect = keepAspect_ && aspect_;
    if (g.width() > area.width() || g.height() > area.height()) {
        int w = std::min(g.width(), area.width());
        int h = std::min(g.height(), area.height());
        if (aspect) {
            // Narrowed or lowered in proportion, whichever the window allows.
            h = std::min(h, heightFor(w));
            w = std::min(w, widthFor(h));
        }
        g.setSize(QSize(w, h).expandedTo(minimumSize()));
    }
    const auto inside = [&area](QRect r) {
        r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
        r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
        return r;
    };
    g = inside(g);
    const std::optional<QRect> bar = keptClear();
    if (!bar || !g.intersects(*bar))
        return g;
    // Off the toolbar the shortest way that stays in the window: above it or beside it.
    std::optional<QRect> best;
    const auto consider = [&](QRect r) {
        if (!area.contains(r) || r.intersects(*bar))
            return;
        if (!best ||
            (r.topLeft() - g.topLeft()).manhattanLength() < (best->topLeft() - g.topLeft()).manhattanLength())
            best = r;
    };
    consider(g.translated(0, bar->top() - 1 - g.bottom()));
    consider(g.translated(bar->left() - 1 - g.right(), 0));
    consider(g.translated(bar->right() + 1 - g.left(), 0));
    if (best)
        return *best;
    // Too tall to pass above it: as tall as the room above the toolbar, narrowed to keep the aspect.
    const int room = bar->top() - area.top();
    if (room < minimumHeight())
        return g;
    const int h = std::min(g.height(), room);
    const int w = aspect ? std::max(std::min(g.width(), widthFor(h)), minimumWidth()) : g.width();
    return inside(QRect(g.left(), bar->top() - h, w, h));
}

void PreviewPanel::refit() {
    if (closing_)
        return;
    const QRect g = fitted(geometry());
    if (g != geometry())
        setGeometry(g);
}

void PreviewPanel::toggleAspect() {
    keepAspect_ = !keepAspect_;
    if (!keepAspect_)
        return;
    applyAspect();
    setGeometry(fitted(QRect(pos(), QSize(width(), heightFor(width())))));
}

void PreviewPanel::resizeTo100() {
    const Size f = frameSize();
    QSize target(static_cast<int>(std::ceil(f.width)), static_cast<int>(std::ceil(f.height + stripHeight)));
    if (parentWidget())
        target = target.boundedTo(parentWidget()->size());
    else if (const QScreen* s = screen())
        target = target.boundedTo(s->availableGeometry().size());
    // Free of the aspect until the next navigation sets it again.
    aspect_.reset();
    setGeometry(fitted(QRect(pos(), target.expandedTo(minimumSize()))));
}

void PreviewPanel::showOptions(QWidget* anchor) {
    PrototypePlayer& p = player();
    const auto fitEntry = [this](const char* title, const char* symbol, PrototypePlayer::Fit fit) {
        return PlayerMenu::Entry{title, symbol, player().fit == fit, true, [panel = QPointer(this), fit] {
                                     if (!panel)
                                         return;
                                     panel->player().fit = fit;
                                     panel->player().relayout();
                                 }};
    };
    const std::vector<std::optional<PlayerMenu::Entry>> entries{
        fitEntry("Fit width", "arrow.left.and.right.square", PrototypePlayer::Fit::fitWidth),
        fitEntry("Fill screen", "arrow.up.left.and.arrow.down.right.square",
                 PrototypePlayer::Fit::fillScreen),
        fitEntry("Responsive", "rectangle.3.group", PrototypePlayer::Fit::responsive),
        std::nullopt,
        PlayerMenu::Entry{"Follow prototype",
                          {},
                          p.followPrototype,
                          true,
                          [panel = QPointer(this)] {
                              if (panel)
                                  panel->player().followPrototype = !panel->player().followPrototype;
                          }},
        PlayerMenu::Entry{"Resize window to 100%",
                          {},
                          false,
                          true,
                          [panel = QPointer(this)] {
                              if (panel)
                                  panel->resizeTo100();
                          }},
        PlayerMenu::Entry{"Reset aspect ratio", {}, keepAspect_, true, [panel = QPointer(this)] {
                              if (panel)
                                  panel->toggleAspect();
                          }}};
    popMenu(entries, anchor);
}

void PreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int strip = static_cast<int>(stripHeight);
    strip_->setGeometry(0, 0, width(), strip);
    view_->setGeometry(0, strip, width(), std::max(height() - strip, 0));
}

void PreviewPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DS::Color::panel.light());
    painter.fillRect(QRectF(0, stripHeight - 1, width(), 1), DS::Color::border.light());
    painter.setPen(DS::Color::border.light());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Qt::Edges PreviewPanel::edgesAt(QPoint p) const {
    Qt::Edges edges;
    if (p.x() < previewpanel::edgeBand)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - previewpanel::edgeBand)
        edges |= Qt::RightEdge;
    if (p.y() >= height() - previewpanel::edgeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

bool PreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The window shrank or the toolbar moved: back inside and off the toolbar.
    if ((watched == parentWidget() && type == QEvent::Resize) ||
        (watched == toolbar_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))) {
        refit();
        return false;
    }
    if ((watched != strip_ && watched != view_) ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    const QPoint inPanel = widget->mapTo(this, mouse->position().toPoint());
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        const Qt::Edges edges = edgesAt(inPanel);
        if (edges || watched == strip_) {
            resizing_ = edges;
            moving_ = !edges;
            grab_ = global;
            startGeometry_ = geometry();
            raise();
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!resizing_ && !moving_) {
            const Qt::Edges edges = edgesAt(inPanel);
            if (edges)
                widget->setCursor(
                    edges == Qt::BottomEdge ? Qt::SizeVerCursor
                    : edges.testFlag(Qt::BottomEdge)
                        ? (edges.testFlag(Qt::LeftEdge) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor)
                        : Qt::SizeHorCursor);
            else if (watched == strip_)
                widget->unsetCursor();
            return false;
        }
        const QPoint delta = global - grab_;
        QRect g = startGeometry_;
        if (moving_) {
            g.moveTopLeft(startGeometry_.topLeft() + delta);
        } else {
            const QRect area =
                parentWidget() ? parentWidget()->rect() : QRect(g.topLeft(), QSize(1 << 20, 1 << 20));
            if (resizing_.testFlag(Qt::LeftEdge))
                g.setLeft(std::clamp(g.left() + delta.x(), std::min(area.left(), g.left()),
                                     g.right() - static_cast<int>(minWidth)));
            if (resizing_.testFlag(Qt::RightEdge))
                g.setRight(std::clamp(g.right() + delta.x(), g.left() + static_cast<int>(minWidth),
                                      std::max(area.right(), g.right())));
            if (resizing_.testFlag(Qt::BottomEdge))
                g.setBottom(std::clamp(g.bottom() + delta.y(), g.top() + static_cast<int>(minHeight),
                                       std::max(area.bottom(), g.bottom())));
            if (keepAspect_ && aspect_) {
                // The frame's aspect holds while the panel is resized: the width leads unless only
                // the bottom edge moves.
                if (resizing_ & (Qt::LeftEdge | Qt::RightEdge)) {
                    g.setHeight(heightFor(g.width()));
                } else {
                    const int w = std::max(widthFor(g.height()), static_cast<int>(minWidth));
                    g.setWidth(w);
                }
                if (g.bottom() > area.bottom() && area.height() > 0) {
                    g.setHeight(std::max(area.bottom() + 1 - g.top(), static_cast<int>(minHeight)));
                    const int w = std::max(widthFor(g.height()), static_cast<int>(minWidth));
                    if (resizing_.testFlag(Qt::LeftEdge))
                        g.setLeft(g.right() + 1 - w);
                    else
                        g.setWidth(w);
                }
            }
        }
        setGeometry(fitted(g));
        return true;
    }
    if (resizing_ || moving_) {
        resizing_ = {};
        moving_ = false;
        return true;
    }
    return false;
}

} // namespace pelto
