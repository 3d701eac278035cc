#include "ui/inspector/LazyRows.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace pelto {

LazyRows::LazyRows(std::function<QWidget*(std::size_t)> make, QWidget* parent)
    : QWidget(parent), make_(std::move(make)) {
    setFixedHeight(0);
}

QWidget* LazyRows::row(std::size_t index) const {
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

void LazyRows::drop(std::map<std::size_t, QWidget*>::iterator at) {
    // The control being dropped may be the one whose handler is running: it goes once that returns.
    at->second->hide();
    at->second->deleteLater();
    rows_.erase(at);
}

void LazyRows::reset(std::size_t count) {
    while (!rows_.empty()) {
        drop(rows_.begin());
    }
    count_ = count;
    const long long height = count == 0 ? 0 : (long long)count * (rowHeight + spacing) - spacing;
    setFixedHeight(int(std::min<long long>(height, QWIDGETSIZE_MAX)));
    updateRows();
}

void LazyRows::updateRows() {
    scheduled_ = false;
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    std::size_t first = 1;
    std::size_t last = 0;
    if (!visible.isEmpty() && count_ > 0) {
        const int step = rowHeight + spacing;
        first = std::size_t(std::max(0, visible.top() / step - margin));
        last = std::min(count_ - 1, std::size_t(std::max(0, visible.bottom() / step + margin)));
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        const bool inside = first <= last && it->first >= first && it->first <= last;
        const bool focused = it->second->isAncestorOf(focusWidget()) || it->second->hasFocus();
        if (inside || focused) {
            ++it;
        } else {
            const auto next = std::next(it);
            drop(it);
            it = next;
        }
    }
    for (std::size_t i = first; first <= last && i <= last; ++i) {
        if (rows_.count(i) > 0) {
            continue;
        }
        QWidget* w = make_ ? make_(i) : nullptr;
        if (!w) {
            continue;
        }
        w->setParent(this);
        w->setGeometry(0, int(i) * (rowHeight + spacing), width(), rowHeight);
        w->show();
        rows_.emplace(i, w);
    }
}

void LazyRows::remake(std::size_t index) {
    const auto at = rows_.find(index);
    if (at == rows_.end()) {
        return;
    }
    drop(at);
    updateRows();
}

void LazyRows::scheduleUpdate() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<LazyRows>(this)] {
            if (self) {
                self->updateRows();
            }
        },
        Qt::QueuedConnection);
}

void LazyRows::paintEvent(QPaintEvent* event) {
    // Scrolling exposes rows without telling this widget otherwise: a painted row that is missing is
    // built on the next turn (never during painting).
    const int step = rowHeight + spacing;
    const std::size_t first = std::size_t(std::max(0, event->rect().top() / step));
    const std::size_t last = std::size_t(std::max(0, event->rect().bottom() / step));
    for (std::size_t i = first; i <= last && i < count_; ++i) {
        if (rows_.count(i) == 0) {
            scheduleUpdate();
            break;
        }
    }
}

void LazyRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& [index, w] : rows_) {
        w->setGeometry(0, int(index) * (rowHeight + spacing), width(), rowHeight);
    }
    scheduleUpdate();
}

void LazyRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The enclosing column's scrolling moves this widget within its viewport.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            if (!scrolling_) {
                scrolling_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                     [this] { scheduleUpdate(); });
            }
            break;
        }
    }
    scheduleUpdate();
}

} // namespace pelto
