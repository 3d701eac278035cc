// The input side of the layer list: clicks on rows and their hit zones, the toggles, double-clicks
// that zoom or rename, dragging layers to reorder and re-parent them, keys, and the rename field.
// Every selection goes through the model's list protocol, so it neither opens rows nor scrolls.

#include "commands/DeleteDuplicate.h"
#include "commands/Order.h"
#include "commands/Renaming.h"
#include "commands/Setters.h"
#include "core/document/components/Components.h"
#include "editor/Editor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"

#include "editor/EditorClock.h"
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace pelto {

void LayerListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    press(event->position(), event->modifiers(), 1);
}

void LayerListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    press(event->position(), event->modifiers(), 2);
}

void LayerListView::press(QPointF point, Qt::KeyboardModifiers modifiers, int clicks) {
    setFocus(Qt::MouseFocusReason);
    endRename(true);
    pressRow_.reset();
    collapseOnUp_.reset();
    const std::optional<int> index = rowAt(point.y());
    if (!index) {
        model_.selectFromList([this] { editor_.clearSelection(); });
        return;
    }
    const LayerRow row = model_.rows()[static_cast<std::size_t>(*index)];
    const Zone zone = zoneAt(point.x(), *index);
    if (zone == Zone::chevron && row.has(LayerRow::hasChildren)) {
        model_.setExpanded(row.id, !row.has(LayerRow::expanded), modifiers.testFlag(Qt::AltModifier));
        return;
    }
    if (zone == Zone::icon && clicks == 2) {
        if (const auto page = editor_.document().page(row.id); page && *page != editor_.currentPage()) {
            editor_.setCurrentPage(*page);
        }
        model_.selectFromList([&] { editor_.select(row.id); });
        editor_.zoomToSelection();
        return;
    }
    if (zone == Zone::lock || zone == Zone::eye) {
        toggleTargets(*index, zone == Zone::lock);
        return;
    }
    if (clicks == 2) {
        beginRename(*index);
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        model_.selectFromList([&] { editor_.toggleSelection(row.id); });
        anchorID_ = row.id;
    } else if (const int anchor = anchorID_ ? model_.rowOf(*anchorID_) : -1;
               modifiers.testFlag(Qt::ShiftModifier) && anchor >= 0) {
        const std::vector<NodeID> range = LayerTree::rangeSelection(model_.rows(), anchor, *index);
        if (!range.empty()) {
            if (const auto page = editor_.document().page(range.front());
                page && *page != editor_.currentPage()) {
                editor_.setCurrentPage(*page);
            }
        }
        model_.selectFromList([&] { editor_.select(range); });
    } else {
        if (model_.selected().contains(row.id) && editor_.selection().size() > 1) {
            collapseOnUp_ = row.id;
        } else {
            model_.selectFromList([&] { editor_.select(row.id); });
        }
        anchorID_ = row.id;
    }
    pressRow_ = row.id;
    pressPoint_ = point;
}

void LayerListView::toggleTargets(int index, bool lockZone) {
    const LayerRow& row = model_.rows()[static_cast<std::size_t>(index)];
    const std::vector<NodeID> targets =
        model_.selected().contains(row.id) ? editor_.selection() : std::vector<NodeID>{row.id};
    if (lockZone) {
        const bool locked = row.has(LayerRow::locked);
        editor_.update(locked ? "Unlock" : "Lock", targets, [locked](Node& node) { node.locked = !locked; });
        return;
    }
    const bool hidden = row.has(LayerRow::hidden);
    editor_.update(hidden ? "Show" : "Hide", targets, [hidden](Node& node) {
        node.visible = hidden;
        if (node.moodboardItem) {
            node.moodboardItem->hiddenByFilter = false;
        }
    });
}

void LayerListView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons().testFlag(Qt::LeftButton) && pressRow_) {
        drag(event->position());
        return;
    }
    updateHover(event->position());
}

void LayerListView::drag(QPointF point) {
    if (!moving_) {
        if (!pressRow_ ||
            std::hypot(point.x() - pressPoint_.x(), point.y() - pressPoint_.y()) <= dragThreshold) {
            return;
        }
        const Document& doc = editor_.document();
        std::vector<NodeID> ids =
            editor_.isSelected(*pressRow_) ? editor_.topLevelSelection() : std::vector<NodeID>{*pressRow_};
        const bool refused = ids.empty() || std::any_of(ids.begin(), ids.end(), [&](NodeID id) {
                                 return Components::enclosingInstance(doc, id).has_value();
                             });
        if (refused) {
            pressRow_.reset();
            return;
        }
        moving_ = std::move(ids);
        collapseOnUp_.reset();
        hoverRow_.reset();
    }
    lastDragPoint_ = point;
    drop_ = computeDrop(point);
    const QRect visible = visibleArea();
    setAutoscroll(point.y() < visible.top() || point.y() > visible.bottom());
    update();
}

void LayerListView::setAutoscroll(bool on) {
    if (on == autoscrolling_) {
        return;
    }
    autoscrolling_ = on;
    ++autoscrollGeneration_;
    if (on) {
        editor_.clock().schedule(autoscrollInterval, this,
                                 [this, g = autoscrollGeneration_] { autoscrollTick(g); });
    }
}

void LayerListView::autoscrollTick(unsigned generation) {
    if (generation != autoscrollGeneration_) {
        return;
    }
    auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!autoscrolling_ || !moving_ || !area) {
        autoscrolling_ = false;
        return;
    }
    editor_.clock().schedule(autoscrollInterval, this, [this, generation] { autoscrollTick(generation); });
    const QRect visible = visibleArea();
    const double beyond = lastDragPoint_.y() < visible.top() ? lastDragPoint_.y() - visible.top()
                                                             : lastDragPoint_.y() - visible.bottom();
    // Farther past the edge scrolls faster, up to a row a tick.
    const int step = static_cast<int>(std::clamp(beyond / 2, -rowH, rowH));
    QScrollBar* bar = area->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + step);
    const int moved = bar->value() - before;
    if (moved == 0) {
        return;
    }
    lastDragPoint_.ry() += moved;
    drop_ = computeDrop(lastDragPoint_);
    update();
}

std::optional<LayerDrop> LayerListView::computeDrop(QPointF point) const {
    const std::vector<LayerRow>& rows = model_.rows();
    if (!moving_ || rows.empty()) {
        return std::nullopt;
    }
    const double y = std::clamp(point.y(), 0.0, rows.size() * rowH - 0.01);
    const int row = std::min(static_cast<int>(std::floor(y / rowH)), static_cast<int>(rows.size()) - 1);
    const double fraction = (y - row * rowH) / rowH;
    const int wantedDepth = static_cast<int>(std::lround((point.x() - 32) / indent));
    return LayerTree::drop(rows, editor_.document(), editor_.currentPage(), *moving_, row, fraction,
                           wantedDepth);
}

void LayerListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setAutoscroll(false);
    if (moving_) {
        if (drop_) {
            const LayerDrop landed = *drop_;
            commands::moveLayers(editor_, *moving_, landed.parent, landed.below);
            if (landed.parent != editor_.currentPage() && !model_.expanded().contains(landed.parent)) {
                std::set<NodeID> opened = model_.expanded();
                opened.insert(landed.parent);
                model_.setExpandedSet(std::move(opened));
                model_.scheduleRebuild();
            }
        }
        moving_.reset();
        drop_.reset();
        update();
    } else if (collapseOnUp_) {
        const NodeID id = *collapseOnUp_;
        model_.selectFromList([&] { editor_.select(id); });
    }
    pressRow_.reset();
    collapseOnUp_.reset();
}

void LayerListView::moveSelection(int step) {
    const std::vector<LayerRow>& rows = model_.rows();
    if (rows.empty()) {
        return;
    }
    const int count = static_cast<int>(rows.size());
    const int current = editor_.selection().empty() ? -1 : model_.rowOf(editor_.selection().back());
    const int from = current >= 0 ? current : (step > 0 ? -1 : count);
    const int to = std::clamp(from + step, 0, count - 1);
    const NodeID id = rows[static_cast<std::size_t>(to)].id;
    model_.selectFromList([&] { editor_.select(id); });
    anchorID_ = id;
    reveal(to, 0);
}

void LayerListView::keyPressEvent(QKeyEvent* event) {
    // A key the rename field left alone (Up, Down) is still the field's: it moves no row and deletes
    // no layer while a name is being typed.
    if (renameField_ && renameField_->hasFocus()) {
        event->accept();
        return;
    }
    const int current = editor_.selection().empty() ? -1 : model_.rowOf(editor_.selection().back());
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Down:
        moveSelection(1);
        return;
    case Qt::Key_Up:
        moveSelection(-1);
        return;
    case Qt::Key_Left:
        if (current >= 0 && model_.rows()[static_cast<std::size_t>(current)].has(LayerRow::expanded)) {
            model_.setExpanded(model_.rows()[static_cast<std::size_t>(current)].id, false, alt);
        }
        return;
    case Qt::Key_Right:
        if (current >= 0 && model_.rows()[static_cast<std::size_t>(current)].has(LayerRow::hasChildren)) {
            model_.setExpanded(model_.rows()[static_cast<std::size_t>(current)].id, true, alt);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0) {
            beginRename(current);
        }
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        commands::deleteSelection(editor_);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void LayerListView::contextMenuEvent(QContextMenuEvent* event) {
    endRename(true);
    if (onContextMenu) {
        onContextMenu(rowAt(event->pos().y()), event->pos());
    }
}

void LayerListView::beginRename(int index) {
    if (!editor_.canEdit() || index < 0 || index >= static_cast<int>(model_.rows().size())) {
        return;
    }
    endRename(true);
    const LayerRow& row = model_.rows()[static_cast<std::size_t>(index)];
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("PeltoLayerRename"));
    const Node* node = editor_.document().find(row.id);
    field->setText(node ? QString::fromStdString(node->name) : row.name);
    field->setFont(DS::Font::body().font());
    field->installEventFilter(this);
    renameField_ = field;
    renameID_ = row.id;
    placeRenameField();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    update();
}

void LayerListView::endRename(bool commit) {
    if (!renameField_ || !renameID_) {
        return;
    }
    QLineEdit* field = renameField_;
    const NodeID id = *renameID_;
    renameField_.clear();
    renameID_.reset();
    const std::optional<std::string> typed = commands::renamer::typedName(field->text().toStdString());
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    if (commit && typed) {
        const Node* node = editor_.document().find(id);
        if (node && node->name != *typed) {
            commands::rename(editor_, id, *typed);
        }
    }
    update();
}

bool LayerListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != renameField_) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            endRename(key != Qt::Key_Escape);
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Focus leaving the field is the user's act too: it writes the name.
        endRename(true);
    }
    return QWidget::eventFilter(watched, event);
}

void LayerListView::renameRequested() {
    const std::vector<NodeID>& selection = editor_.selection();
    if (selection.empty()) {
        return;
    }
    const int index = model_.rowOf(selection.front());
    if (index < 0) {
        return;
    }
    reveal(index, 0);
    beginRename(index);
}

} // namespace pelto
