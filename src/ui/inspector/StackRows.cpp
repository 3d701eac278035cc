#include "ui/inspector/StackRows.h"

#include "ui/controls/IconButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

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

void StackRows::setCount(std::size_t count) {
    while (rows_.size() > count) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < count) {
        auto* row = new StackRow(
            makeContent_(), handleHost_, [this](ReorderHandle::Drag d) { setDragging(d); }, this);
        row->show();
        rows_.push_back(row);
    }
    if (dragging_ && std::size_t(dragging_->first) >= rows_.size()) {
        dragging_.reset();
    }
    relayout();
    updateGeometry();
}

QSize StackRows::sizeHint() const {
    const int n = int(rows_.size());
    return {200, n == 0 ? 0 : n * StackRow::rowHeight + (n - 1) * spacing};
}

void StackRows::setDragging(ReorderHandle::Drag drag) {
    dragging_ = drag;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setDragged(drag && std::size_t(drag->first) == i);
    }
    relayout();
}

void StackRows::relayout() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        int y = int(i) * (StackRow::rowHeight + spacing);
        if (dragging_ && std::size_t(dragging_->first) == i) {
            y += int(std::lround(dragging_->second));
            rows_[i]->raise();
        }
        rows_[i]->setGeometry(0, y, width(), StackRow::rowHeight);
        rows_[i]->placeHandle();
    }
}

void StackRows::resizeEvent(QResizeEvent*) {
    relayout();
}

void StackRows::moveEvent(QMoveEvent*) {
    for (StackRow* row : rows_) {
        row->placeHandle();
    }
}

} // namespace pelto
