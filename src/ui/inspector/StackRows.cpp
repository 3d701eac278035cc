#include "ui/inspector/StackRows.h"

#include "ui/controls/IconButton.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace pelto {

StackRow::StackRow(QWidget* content, QWidget& handleHost,
                   std::function<void(ReorderHandle::Drag)> setDragging, QWidget* parent)
    : QWidget(parent), content_(content), setDragging_(std::move(setDragging)) {
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
    content_->setParent(this);
    dim_ = new QGraphicsOpacityEffect(this);
    dim_->setOpacity(1);
    content_->setGraphicsEffect(dim_);
    eye_ = new IconButton({.symbol = QStringLiteral("eye-open"), .help = QStringLiteral("Hide"), .size = 32},
                          this);
    remove_ = new IconButton({.symbol = QStringLiteral("minus-large"),
                              .help = QStringLiteral("Remove"),
                              .size = 32,
                              .action =
                                  [this] {
                                      if (options_.onRemove) {
                                          const auto action = options_.onRemove;
                                          action();
                                      }
                                  }},
                             this);
    handle_ = new ReorderHandle({}, &handleHost);
    handleLook_ = new QGraphicsOpacityEffect(handle_);
    handle_->setGraphicsEffect(handleLook_);
    handle_->installEventFilter(this);
    watchedHandle_ = handle_.data();
    setOptions({});
}

StackRow::~StackRow() {
    // The handle lives in the host, which may go first. It stops being watched before it goes: the
    // filter would otherwise look at a handle already torn down to its widget base.
    if (handle_) {
        handle_->removeEventFilter(this);
        delete handle_.data();
    }
}

void StackRow::setOptions(Options options) {
    options_ = std::move(options);
    dim_->setOpacity(options_.visible ? 1 : 0.5);
    eye_->setOptions({.symbol = options_.visible ? QStringLiteral("eye-open") : QStringLiteral("eye-slash"),
                      .help = options_.visible ? QStringLiteral("Hide") : QStringLiteral("Show"),
                      .size = 32,
                      .action = [this] {
                          if (options_.onToggle) {
                              const auto action = options_.onToggle;
                              action();
                          }
                      }});
    if (!handle_) {
        return;
    }
    ReorderHandle::Options handle{.index = options_.index,
                                  .count = options_.count,
                                  .rowHeight = options_.pitch,
                                  .setDragging = setDragging_,
                                  .onMove = options_.onMove};
    handle_->setOptions(std::move(handle));
    refreshHandle();
}

ReorderHandle* StackRow::handle() const {
    return options_.reorderable && options_.count >= 2 ? handle_.data() : nullptr;
}

bool StackRow::handleShown() const {
    return handle() != nullptr && (hovering_ || handleHovering_ || dragged_);
}

void StackRow::setDragged(bool dragged) {
    if (dragged_ != dragged) {
        dragged_ = dragged;
        refreshHandle();
    }
}

void StackRow::placeHandle() {
    if (QWidget* host = handle_ ? handle_->parentWidget() : nullptr) {
        const QPoint at = mapTo(host, QPoint(-16, 0));
        handle_->move(at);
        handle_->raise();
    }
}

void StackRow::refreshHandle() {
    if (!handle_) {
        return;
    }
    handle_->setVisible(handle() != nullptr && isVisible());
    handleLook_->setOpacity(handleShown() ? 1 : 0);
    placeHandle();
}

bool StackRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
        hovering_ = true;
        refreshHandle();
        break;
    case QEvent::HoverLeave:
        hovering_ = false;
        refreshHandle();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        refreshHandle();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool StackRow::eventFilter(QObject* watched, QEvent* event) {
    // Compared as plain objects: the handle may be in the middle of its own teardown.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) && watched == watchedHandle_) {
        handleHovering_ = event->type() == QEvent::Enter;
        handleLook_->setOpacity(handleShown() ? 1 : 0);
    }
    return QWidget::eventFilter(watched, event);
}

void StackRow::resizeEvent(QResizeEvent*) {
    const int w = width();
    remove_->setGeometry(w - 32, 0, 32, 32);
    eye_->setGeometry(w - 64, 0, 32, 32);
    content_->setGeometry(0, 0, std::max(0, w - 64), rowHeight);
    placeHandle();
}

void StackRow::moveEvent(QMoveEvent*) {
    placeHandle();
}

// ---- StackRows ---------------------------------------------------------------------------------

StackRows::StackRows(QWidget& handleHost, std::function<QWidget*()> makeContent, QWidget* parent)
    : QWidget(parent), handleHost_(handleHost), makeContent_(std::move(makeContent)) {}

void StackRows::setBinder(Bind bind) {
    bind_ = std::move(bind);
}

StackRow& StackRows::build(std::size_t displayIndex) const {
    auto* self = const_cast<StackRows*>(this);
    auto* row = new StackRow(
        makeContent_(), handleHost_, [self](ReorderHandle::Drag d) { self->setDragging(d); }, self);
    rows_.emplace(displayIndex, row);
    if (bind_) {
        bind_(*row, displayIndex);
    }
    place(displayIndex, *row);
    row->show();
    return *row;
}

StackRow& StackRows::row(std::size_t displayIndex) const {
    if (const auto it = rows_.find(displayIndex); it != rows_.end()) {
        return *it->second;
    }
    return build(displayIndex);
}

StackRow* StackRows::builtRow(std::size_t displayIndex) const {
    const auto it = rows_.find(displayIndex);
    return it == rows_.end() ? nullptr : it->second;
}

void StackRows::forEachBuilt(const std::function<void(std::size_t, StackRow&)>& visit) const {
    // A copy: a visit may build or drop rows.
    const std::map<std::size_t, StackRow*> rows = rows_;
    for (const auto& [index, row] : rows) {
        visit(index, *row);
    }
}

void StackRows::setCount(std::size_t count) {
    count_ = count;
    while (!rows_.empty() && std::prev(rows_.end())->first >= count) {
        StackRow* gone = std::prev(rows_.end())->second;
        rows_.erase(std::prev(rows_.end()));
        // The row whose remove button asked for this may be running its handler: it goes after.
        gone->hide();
        gone->deleteLater();
    }
    if (dragging_ && std::size_t(dragging_->first) >= count_) {
        dragging_.reset();
    }
    if (bind_) {
        forEachBuilt([this](std::size_t index, StackRow& row) { bind_(row, index); });
    }
    updateRows();
    relayout();
    updateGeometry();
}

void StackRows::updateRows() {
    scheduled_ = false;
    if (!bind_) {
        return;
    }
    const int step = StackRow::rowHeight + spacing;
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    std::size_t first = 1;
    std::size_t last = 0;
    if (!visible.isEmpty() && count_ > 0) {
        first = std::size_t(std::max(0, visible.top() / step - margin));
        last = std::min(count_ - 1, std::size_t(std::max(0, visible.bottom() / step + margin)));
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        const std::size_t index = it->first;
        StackRow* row = it->second;
        const bool inside = first <= last && index >= first && index <= last;
        const bool held = row->isAncestorOf(focusWidget()) ||
                          (dragging_ && std::size_t(dragging_->first) == index) || (keeps && keeps(index));
        if (inside || held) {
            ++it;
            continue;
        }
        it = rows_.erase(it);
        row->hide();
        row->deleteLater();
    }
    for (std::size_t i = first; first <= last && i <= last; ++i) {
        if (!rows_.contains(i)) {
            build(i);
        }
    }
}

void StackRows::scheduleUpdate() {
    if (scheduled_ || !bind_) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<StackRows>(this)] {
            if (self) {
                self->updateRows();
            }
        },
        Qt::QueuedConnection);
}

QSize StackRows::sizeHint() const {
    const long long n = (long long)count_;
    const long long h = n == 0 ? 0 : n * StackRow::rowHeight + (n - 1) * spacing;
    return {200, int(std::min<long long>(h, QWIDGETSIZE_MAX))};
}

void StackRows::setDragging(ReorderHandle::Drag drag) {
    dragging_ = drag;
    for (const auto& [index, row] : rows_) {
        row->setDragged(drag && std::size_t(drag->first) == index);
    }
    relayout();
}

void StackRows::place(std::size_t displayIndex, StackRow& row) const {
    int y = int(displayIndex) * (StackRow::rowHeight + spacing);
    if (dragging_ && std::size_t(dragging_->first) == displayIndex) {
        y += int(std::lround(dragging_->second));
        row.raise();
    }
    row.setGeometry(0, y, width(), StackRow::rowHeight);
    row.placeHandle();
}

void StackRows::relayout() {
    for (const auto& [index, row] : rows_) {
        place(index, *row);
    }
}

void StackRows::resizeEvent(QResizeEvent*) {
    relayout();
    scheduleUpdate();
}

void StackRows::moveEvent(QMoveEvent*) {
    for (const auto& [index, row] : rows_) {
        row->placeHandle();
    }
    scheduleUpdate();
}

void StackRows::paintEvent(QPaintEvent* event) {
    // Scrolling exposes rows without telling this widget otherwise: a painted row that is missing is
    // built on the next turn (never during painting).
    const int step = StackRow::rowHeight + spacing;
    const std::size_t first = std::size_t(std::max(0, event->rect().top() / step));
    const std::size_t last = std::size_t(std::max(0, event->rect().bottom() / step));
    for (std::size_t i = first; i <= last && i < count_; ++i) {
        if (!rows_.contains(i)) {
            scheduleUpdate();
            break;
        }
    }
}

void StackRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The enclosing column's scrolling moves this widget within its viewport.
    for (QWidget* p = parentWidget(); p && !scrolling_; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            scrolling_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this] { scheduleUpdate(); });
        }
    }
    scheduleUpdate();
}

} // namespace pelto
