#include "ui/left/PagesSection.h"

#include "commands/PageCommands.h"
#include "editor/Editor.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/left/LayerTree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>

namespace pelto {

PagesSnapshot PagesSnapshot::make(const Editor& editor) {
    PagesSnapshot snapshot;
    const Document& doc = editor.document();
    snapshot.filePath = editor.filePath();
    snapshot.fileName =
        snapshot.filePath ? std::filesystem::path(*snapshot.filePath).stem().string() : doc.name;
    for (const NodeID id : doc.pages()) {
        const Node* page = doc.find(id);
        snapshot.pages.push_back({id, page ? page->name : std::string("Page"), page && page->briefing});
    }
    snapshot.current = editor.currentPage();
    snapshot.viewOnly = !editor.canEdit();
    return snapshot;
}

PagesSection::PagesSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), snapshot_(PagesSnapshot::make(editor)) {
    setObjectName(QStringLiteral("PeltoPagesSection"));
    setMouseTracking(true);
    add_ = new IconMenu(
        menus_, QStringLiteral("plus-large"), QStringLiteral("Add page"),
        [this] {
            std::vector<std::optional<DarkMenu::Item>> items;
            items.push_back(DarkMenu::Item{.title = QStringLiteral("Page"),
                                           .action = [this] { (void)commands::addPage(editor_); }});
            items.push_back(DarkMenu::Item{.title = hasBriefing() ? QStringLiteral("Open briefing")
                                                                  : QStringLiteral("Briefing page"),
                                           .symbol = QStringLiteral("clipboard"),
                                           .action = [this] { editor_.openBriefing(); }});
            return items;
        },
        this);
}

PagesSection::~PagesSection() = default;

bool PagesSection::hasBriefing() const {
    return std::any_of(snapshot_.pages.begin(), snapshot_.pages.end(),
                       [](const auto& p) { return p.isBriefing; });
}

void PagesSection::setSnapshot(PagesSnapshot snapshot) {
    if (snapshot == snapshot_) {
        return;
    }
    snapshot_ = std::move(snapshot);
    if (renaming_) {
        const auto at = std::find_if(snapshot_.pages.begin(), snapshot_.pages.end(),
                                     [&](const auto& p) { return p.id == *renaming_; });
        if (at == snapshot_.pages.end()) {
            endRename(false);
        } else if (renameField_) {
            renameField_->setGeometry(
                rowRect(static_cast<int>(at - snapshot_.pages.begin())).adjusted(8, 2, -8, -2).toRect());
        }
    }
    update();
}

int PagesSection::targetIndex(int index, double offset, double rowH, int count) {
    const auto moved = static_cast<int>(std::lround(offset / rowH));
    return std::clamp(index + moved, 0, std::max(count - 1, 0));
}

QRectF PagesSection::rowRect(int index) const {
    return QRectF(8, headerH + index * rowH_ - scroll_, width() - 16, rowH_);
}

std::optional<int> PagesSection::rowAt(double y) const {
    if (y < headerH) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(std::floor((y - headerH + scroll_) / rowH_));
    if (index >= snapshot_.pages.size()) {
        return std::nullopt;
    }
    return static_cast<int>(index);
}

void PagesSection::resizeEvent(QResizeEvent*) {
    scroll_ = std::clamp(scroll_, 0.0, maxScroll());
    const QSize button = add_->size(); // a fixed square
    add_->setGeometry(width() - 8 - button.width(), static_cast<int>((headerH - button.height()) / 2),
                      button.width(), button.height());
}

void PagesSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    painter.fillRect(rect(), DS::Color::panel.resolve(look));
    painter.setPen(DS::Color::text.resolve(look));
    painter.setFont(DS::Font::bodyStrong().font());
    painter.drawText(QRectF(16, 0, width() - 64, headerH), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Pages"));
    painter.setClipRect(QRectF(0, headerH, width(), height() - headerH));
    const auto drawRow = [&](int i, double offset, double opacity) {
        const PagesSnapshot::Page& page = snapshot_.pages[static_cast<std::size_t>(i)];
        const bool current = page.id == snapshot_.current;
        const QRectF r = rowRect(i).translated(0, offset);
        painter.setOpacity(opacity);
        QPainterPath shape;
        shape.addRoundedRect(r, DS::Radius::md, DS::Radius::md);
        if (current) {
            painter.fillPath(shape, DS::Color::field.resolve(look));
        } else if (hovered_ == page.id) {
            QColor c = DS::Color::field.resolve(look);
            c.setAlphaF(c.alphaF() * 0.6f);
            painter.fillPath(shape, c);
        }
        if (renaming_ == page.id) {
            painter.setPen(QPen(DS::Color::accent.resolve(look), 1));
            painter.drawPath(shape);
            painter.setOpacity(1);
            return;
        }
        double x = r.left() + 8;
        if (page.isBriefing) {
            AppIcons::paint(painter, "clipboard", QRectF(x, r.center().y() - 8, 16, 16),
                            DS::Color::textSecondary.resolve(look));
            x += 24;
        }
        const QFont font = (current ? DS::Font::bodyStrong() : DS::Font::body()).font();
        painter.setFont(font);
        painter.setPen(DS::Color::text.resolve(look));
        const QRectF text(x, r.top(), r.right() - 8 - x, r.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(LayerTree::displayName(page.name), Qt::ElideRight,
                                                          static_cast<int>(text.width())));
        painter.setOpacity(1);
    };
    for (int i = 0; i < static_cast<int>(snapshot_.pages.size()); ++i) {
        if (!drag_ || drag_->first != snapshot_.pages[static_cast<std::size_t>(i)].id) {
            drawRow(i, 0, 1);
        }
    }
    // The dragged page rides above its neighbours.
    for (int i = 0; drag_ && i < static_cast<int>(snapshot_.pages.size()); ++i) {
        if (drag_->first == snapshot_.pages[static_cast<std::size_t>(i)].id) {
            drawRow(i, drag_->second, 0.85);
        }
    }
}

void PagesSection::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    endRename(true);
    pressIndex_ = rowAt(event->position().y());
    pressPoint_ = event->position();
    if (!pressIndex_) {
        return;
    }
    const NodeID id = snapshot_.pages[static_cast<std::size_t>(*pressIndex_)].id;
    if (editor_.currentPage() != id) {
        editor_.setCurrentPage(id);
    }
}

void PagesSection::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const auto index = rowAt(event->position().y())) {
        const NodeID id = snapshot_.pages[static_cast<std::size_t>(*index)].id;
        if (editor_.currentPage() != id) {
            editor_.setCurrentPage(id);
        }
        beginRename(*index);
    }
}

void PagesSection::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (event->buttons().testFlag(Qt::LeftButton) && pressIndex_) {
        const double dy = point.y() - pressPoint_.y();
        if (drag_ || std::hypot(point.x() - pressPoint_.x(), dy) > dragThreshold) {
            drag_ = std::pair{snapshot_.pages[static_cast<std::size_t>(*pressIndex_)].id, dy};
            update();
        }
        return;
    }
    const auto index = rowAt(point.y());
    const std::optional<NodeID> over =
        index ? std::optional(snapshot_.pages[static_cast<std::size_t>(*index)].id) : std::nullopt;
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
}

void PagesSection::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (drag_ && pressIndex_) {
        const int from = *pressIndex_;
        const int target = targetIndex(from, drag_->second, rowH_, static_cast<int>(snapshot_.pages.size()));
        const NodeID id = drag_->first;
        drag_.reset();
        if (target != from) {
            // The position counts places in the order before the move.
            commands::movePage(editor_, id, target > from ? target + 1 : target);
        }
        update();
    }
    pressIndex_.reset();
}

double PagesSection::maxScroll() const {
    const double content = static_cast<double>(snapshot_.pages.size()) * rowH_ + 8;
    return std::max(0.0, content - (height() - headerH));
}

void PagesSection::setScroll(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxScroll());
    if (clamped == scroll_) {
        return;
    }
    endRename(true);
    scroll_ = clamped;
    update();
}

void PagesSection::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    setScroll(scroll_ - (pixels.isNull() ? event->angleDelta().y() / 120.0 * rowH_ : pixels.y()));
}

void PagesSection::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

std::unique_ptr<QMenu> PagesSection::contextMenu(int index) {
    const PagesSnapshot::Page page = snapshot_.pages[static_cast<std::size_t>(index)];
    std::vector<std::optional<DarkMenu::Item>> items;
    items.push_back(
        DarkMenu::Item{.title = QStringLiteral("Rename"), .action = [this, index] { beginRename(index); }});
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Duplicate page"), .action = [this, id = page.id] {
                                       (void)commands::duplicatePage(editor_, id);
                                   }});
    if (page.isBriefing) {
        items.push_back(DarkMenu::Item{.title = QStringLiteral("Turn into ordinary page"),
                                       .action = [this, id = page.id] { editor_.removeBriefing(id); }});
    } else if (!hasBriefing()) {
        items.push_back(DarkMenu::Item{.title = QStringLiteral("Use as briefing page"),
                                       .action = [this, id = page.id] { editor_.makeBriefingPage(id); }});
    }
    items.push_back(std::nullopt);
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Delete page"),
                                   .enabled = snapshot_.pages.size() >= 2,
                                   .action = [this, id = page.id] { commands::deletePage(editor_, id); }});
    return DarkMenu::menu(items);
}

std::unique_ptr<QMenu> PagesSection::addMenu() {
    auto items = add_->entries();
    return DarkMenu::menu(items);
}

void PagesSection::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = rowAt(event->pos().y());
    if (!index) {
        return;
    }
    menus_.closeAll();
    menu_ = contextMenu(*index);
    menus_.popUp(*menu_, nullptr, event->pos(), this, 0);
}

void PagesSection::beginRename(int index) {
    if (!editor_.canEdit() || index < 0 || index >= static_cast<int>(snapshot_.pages.size())) {
        return;
    }
    endRename(true);
    const PagesSnapshot::Page& page = snapshot_.pages[static_cast<std::size_t>(index)];
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("PeltoPageRename"));
    field->setFrame(false);
    field->setText(QString::fromStdString(page.name));
    field->setFont((page.id == snapshot_.current ? DS::Font::bodyStrong() : DS::Font::body()).font());
    field->installEventFilter(this);
    field->setGeometry(rowRect(index).adjusted(8, 2, -8, -2).toRect());
    renameField_ = field;
    renaming_ = page.id;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    update();
}

void PagesSection::endRename(bool commit) {
    if (!renameField_ || !renaming_) {
        return;
    }
    QLineEdit* field = renameField_;
    const NodeID id = *renaming_;
    renameField_.clear();
    renaming_.reset();
    const std::string text = field->text().toStdString();
    const std::string typed(LayerTree::trimmedBlanks(text));
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    if (commit && !typed.empty()) {
        const Node* page = editor_.document().find(id);
        if (page && page->name != typed) {
            commands::renamePage(editor_, id, typed);
        }
    }
    update();
}

bool PagesSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == renameField_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                endRename(key != Qt::Key_Escape);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            endRename(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelto
