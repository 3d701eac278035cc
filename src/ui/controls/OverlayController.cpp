#include "ui/controls/OverlayController.h"

#include "editor/EditorClock.h"
#include "ui/controls/CardShadow.h"
#include "ui/controls/ClickOutside.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace pelto {

OverlayPanel::OverlayPanel(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), scroller_(new PanelScroller(this)) {
    scroll_->setFrameShape(QFrame::NoFrame);
    // A click on the card must not take the keyboard from the document (a scroll area would); only
    // a control inside that needs the keyboard takes it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area's own bar would take width from the content: a panel scroller floats over the
    // content's right edge instead, shown only while there is something to scroll, and follows the
    // hidden bar both ways.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // A click on the card, off any control, takes the keyboard into the overlay (CardFocus).
    QScrollBar* bar = scroll_->verticalScrollBar();
    scroller_->hide();
    connect(bar, &QScrollBar::rangeChanged, scroller_, [this, bar](int minimum, int maximum) {
        scroller_->setRange(minimum, maximum);
        scroller_->setPageStep(bar->pageStep());
        scroller_->setVisible(maximum > minimum);
        scroller_->raise();
    });
    connect(bar, &QScrollBar::valueChanged, scroller_, &QScrollBar::setValue);
    connect(scroller_, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    // A floating panel casts the overlay shadow, so a card lifts off a panel of its own colour.
    CardShadow::attach(*this, OverlayController::cardRadius, DS::Shadow::overlay);
}

void OverlayPanel::resizeEvent(QResizeEvent*) {
    // The content sits inside the card's 1-point border.
    scroll_->setGeometry(rect().adjusted(1, 1, -1, -1));
    scroller_->setGeometry(width() - 1 - scrollerWidth, 1, scrollerWidth, height() - 2);
}

// The focus hook lets go first (CardFocus's destructor): the base destructors still move the focus.
OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::setVisible(bool visible) {
    focus_.beforeVisible(visible);
    QWidget::setVisible(visible);
    focus_.afterVisible(visible);
}

OverlayPanel* OverlayPanel::holding(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<OverlayPanel*>(const_cast<QWidget*>(w))) {
            return panel->isVisible() ? panel : nullptr;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

void OverlayPanel::keyPressEvent(QKeyEvent* event) {
    // No control inside took the key: it ends here rather than going on to the window behind.
    event->accept();
}

void OverlayPanel::cancelOperation() {
    if (onCancel) {
        // A copy: the hook may close the overlay and be replaced while it runs.
        const std::function<void()> cancel = onCancel;
        cancel();
    }
}

void OverlayPanel::returnFocus() {
    if (onReturnFocus) {
        const std::function<void()> back = onReturnFocus;
        back();
    }
}

void OverlayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(window()->palette());
    QPainterPath card;
    const double r = OverlayController::cardRadius;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    painter.fillPath(card, DS::Color::panel.resolve(appearance));
    painter.setPen(QPen(DS::Color::outline.resolve(appearance), 1));
    painter.drawPath(card);
}

OverlayController::OverlayController(OverlayManager& manager, int width, OverlayPlacement placement)
    : manager_(&manager), panel_(new OverlayPanel), width_(width), placement_(placement) {
    panel_->resize(width_, 104);
    const QPointer<OverlayController> self(this);
    panel_->onCancel = [self] {
        if (self) {
            self->close();
        }
    };
    panel_->onReturnFocus = [self] {
        if (self && self->open_) {
            self->returnFocus();
        }
    };
    // A content without a layout of its own reports a new size to its parent, the scroll viewport.
    panel_->scrollArea()->viewport()->installEventFilter(this);
    panel_->hide();
}

OverlayController::~OverlayController() {
    close();
    // The panel's widgets still send events while the panel is torn down, when it is no longer a
    // panel: this filter must not see them.
    panel_->scrollArea()->viewport()->removeEventFilter(this);
    if (content_) {
        content_->removeEventFilter(this);
    }
    delete panel_.data();
}

void OverlayController::setContent(std::unique_ptr<QWidget> content) {
    if (content_) {
        content_->removeEventFilter(this);
    }
    content_ = content.get();
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    // The old content may be what asked for the new one (a button in it, mid-signal): it goes at the
    // next turn of the event loop.
    if (QWidget* old = panel_->scrollArea()->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    panel_->scrollArea()->setWidget(content.release());
    content_->setAutoFillBackground(false);
    scheduleRelayout();
}

bool OverlayController::eventFilter(QObject* watched, QEvent* event) {
    // The content asks for a new size: one relayout per turn however many times it asks.
    if ((watched == content_ || watched == panel_->scrollArea()->viewport()) &&
        event->type() == QEvent::LayoutRequest) {
        scheduleRelayout();
    }
    return QObject::eventFilter(watched, event);
}

void OverlayController::show(QWidget* anchor, QWidget* column) {
    if (open_ || anchor == nullptr || manager_ == nullptr) {
        return;
    }
    QWidget* window = anchor->window();
    if (window == nullptr) {
        return;
    }
    anchor_ = anchor;
    // A nested overlay's anchor lies inside another overlay's panel: that panel is its column and top.
    const OverlayPanel* parentPanel = nullptr;
    for (QWidget* w = anchor->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* p = qobject_cast<OverlayPanel*>(w); p != nullptr && manager_->controllerFor(p) != nullptr) {
            parentPanel = p;
            break;
        }
    }
    root_ = window;
    QWidget* focus = QApplication::focusWidget();
    focusBefore_ = focus != nullptr && focus->window() == window ? focus : nullptr;
    anchorRect_ = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    if (parentPanel != nullptr) {
        columnRect_ = parentPanel->geometry();
        top_ = parentPanel->geometry().y();
    } else {
        if (column != nullptr && column->window() == window) {
            columnRect_ = QRect(column->mapTo(window, QPoint(0, 0)), column->size());
        }
        top_.reset();
    }
    open_ = true;
    manager_->present(*this, parentPanel);
    // The top layer of the window: above every other child, later overlays above earlier ones.
    panel_->setParent(window);
    relayout();
    panel_->show();
    panel_->raise();
    // A second pass once the content has settled in its new home.
    const QPointer<OverlayController> self(this);
    manager_->clock().schedule(0, this, [self] {
        if (self && self->open_) {
            self->relayout();
        }
    });
}

QRect OverlayController::frameNow() const {
    double fitting = 0;
    if (content_) {
        fitting = content_->hasHeightForWidth()
                      ? content_->heightForWidth(width_ - 2)
                      : std::max(content_->sizeHint().height(), content_->minimumHeight());
        fitting += 2; // the card's border
    }
    QRect content = root_ ? root_->rect() : QRect();
    if (root_) {
        // The window's own menu bar stays reachable: a tall overlay stops below it.
        for (const QMenuBar* bar : root_->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) {
            if (bar->isVisible() && !bar->isNativeMenuBar())
                content.setTop(std::max(content.top(), bar->geometry().bottom() + 1));
        }
    }
    return placeOverlay(placement_, {anchorRect_, columnRect_, top_, content}, width_, fitting);
}

void OverlayController::relayout() {
    if (!open_) {
        return;
    }
    const QRect frame = frameNow();
    if (panel_->geometry() != frame) {
        panel_->setGeometry(frame);
    }
}

bool OverlayController::fitsContent() const {
    return open_ && std::abs(panel_->height() - frameNow().height()) <= 1;
}

void OverlayController::scheduleRelayout() {
    if (!open_ || relayoutScheduled_ || manager_ == nullptr) {
        return;
    }
    relayoutScheduled_ = true;
    const QPointer<OverlayController> self(this);
    manager_->clock().schedule(0, this, [self] {
        if (self) {
            self->relayoutScheduled_ = false;
            self->relayout();
        }
    });
}

void OverlayController::close() {
    if (!open_) {
        return;
    }
    // Everything opened after this one closes first, top down.
    if (manager_ != nullptr) {
        manager_->closeAfterController(*this);
    }
    open_ = false;
    const bool hadFocus = panel_->isAncestorOf(QApplication::focusWidget());
    panel_->hide();
    panel_->setParent(nullptr);
    if (hadFocus && root_ != nullptr && root_->isVisible()) {
        returnFocus();
    }
    if (manager_ != nullptr) {
        manager_->remove(*this);
    }
    std::function<void()> closed = std::move(onClosed);
    onClosed = nullptr;
    onAnchorClick = nullptr;
    if (closed) {
        closed();
    }
}

void OverlayController::returnFocus() {
    if (root_ == nullptr) {
        return;
    }
    // The window itself takes no keys of the document: the keyboard goes back where it came from (the
    // canvas, or the field that opened the overlay), while that is still on show here.
    QWidget* back = focusBefore_.data();
    if (back == nullptr || back->window() != root_ || !back->isVisible() || panel_->isAncestorOf(back)) {
        back = root_.data();
    }
    back->setFocus(Qt::OtherFocusReason);
}

} // namespace pelto
