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

void PreviewPanel::showOver(std::optional<QRectF> canvas) {
    const Node* node = player().document().find(player().current());
    const QRectF frame = placement(node ? std::optional(node->size) : std::nullopt, canvas);
    setGeometry(frame.toAlignedRect());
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
    if (f.width <= 0 || f.height <= 0 || !isVisible())
        return;
    int height = static_cast<int>(std::lround(f.height * width() / f.width + stripHeight));
    if (parentWidget())
        height = std::min(height, parentWidget()->height() - y());
    height = std::max(height, static_cast<int>(minHeight));
    if (height != this->height())
        resize(width(), height);
}

void PreviewPanel::toggleAspect() {
    keepAspect_ = !keepAspect_;
    if (keepAspect_)
        applyAspect();
}

void PreviewPanel::resizeTo100() {
    const Size f = frameSize();
    QSize target(static_cast<int>(std::ceil(f.width)), static_cast<int>(std::ceil(f.height + stripHeight)));
    if (parentWidget())
        target = target.boundedTo(parentWidget()->size());
    else if (const QScreen* s = screen())
        target = target.boundedTo(s->availableGeometry().size());
    const bool keep = keepAspect_;
    keepAspect_ = false;
    resize(target.expandedTo(minimumSize()));
    keepAspect_ = keep;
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
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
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
            if (resizing_.testFlag(Qt::LeftEdge))
                g.setLeft(std::min(g.left() + delta.x(), g.right() - static_cast<int>(minWidth)));
            if (resizing_.testFlag(Qt::RightEdge))
                g.setRight(std::max(g.right() + delta.x(), g.left() + static_cast<int>(minWidth)));
            if (resizing_.testFlag(Qt::BottomEdge))
                g.setBottom(std::max(g.bottom() + delta.y(), g.top() + static_cast<int>(minHeight)));
        }
        setGeometry(g);
        return true;
    }
    if (resizing_ || moving_) {
        const bool resized = resizing_ != Qt::Edges();
        resizing_ = {};
        moving_ = false;
        if (resized && keepAspect_)
            applyAspect();
        return true;
    }
    return false;
}

} // namespace pelto
