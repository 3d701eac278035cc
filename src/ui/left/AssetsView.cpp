#include "ui/left/AssetsView.h"

#include "commands/ComponentCommands.h"
#include "core/document/components/Components.h"
#include "core/model/UnicodeText.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/ClickOutside.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/SlashName.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/left/LayerTree.h"
#include "ui/thumbnails/ThumbnailStore.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

namespace {

constexpr double pad = 16;
constexpr double gap = 8;

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The rounded field plate behind the search row.
class SearchPlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
        painter.fillPath(shape, DS::Color::field.resolve(look));
        const double side = AppIcons::side(DS::Icon::md().size());
        AppIcons::paint(painter, "magnifying-glass", QRectF(8, (height() - side) / 2, side, side),
                        DS::Color::textSecondary.resolve(look));
    }
};

} // namespace

AssetsSnapshot AssetsSnapshot::make(const Editor& editor) {
    AssetsSnapshot snapshot;
    const Document& doc = editor.document();
    for (const NodeID id : Components::allComponents(doc)) {
        const Node* node = doc.find(id);
        if (!node) {
            continue;
        }
        Item item{id, node->name, {}, node->size};
        const Node* set = nullptr;
        if (const auto setID = Components::componentSet(doc, id)) {
            set = doc.find(*setID);
        }
        if (set) {
            item.group = SlashName::heading(fromStd(set->name)).toStdString();
        } else {
            const QString name = fromStd(node->name);
            item.group = SlashName::folder(name).toStdString();
            item.name = SlashName::leaf(name).toStdString();
        }
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

std::vector<AssetGroup> assetGroups(const AssetsSnapshot& snapshot, std::string_view query) {
    const std::string q =
        QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toStdString();
    std::vector<AssetGroup> groups;
    for (const AssetsSnapshot::Item& item : snapshot.items) {
        if (!q.empty() && !unicode::containsIgnoringCase(item.name, q) &&
            !unicode::containsIgnoringCase(item.group, q)) {
            continue;
        }
        auto at = std::find_if(groups.begin(), groups.end(),
                               [&](const AssetGroup& g) { return g.name == item.group; });
        if (at == groups.end()) {
            groups.push_back(AssetGroup{item.group, {}});
            at = groups.end() - 1;
        }
        at->items.push_back(item);
    }
    return groups;
}

AssetsView::AssetsView(Editor& editor, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), snapshot_(AssetsSnapshot::make(editor)),
      thumbs_(std::make_unique<ThumbnailStore>()) {
    setObjectName(QStringLiteral("PeltoAssetsView"));
    setAutoFillBackground(true);
    followToken(*this, QPalette::Window, DS::Color::panel);
    lastRecompute_ = editor_.clock().now();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 8, 16, 8);
    auto* plate = new SearchPlate(searchRow);
    plate->setFixedHeight(32);
    auto* plateLayout = new QHBoxLayout(plate);
    plateLayout->setContentsMargins(8 + 16 + 8, 0, 8, 0);
    search_ = new QLineEdit(plate);
    search_->setObjectName(QStringLiteral("PeltoAssetsSearch"));
    search_->setFrame(false);
    search_->setFont(DS::Font::body().font());
    search_->setPlaceholderText(QStringLiteral("Search components"));
    QPalette colours = search_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(colours);
    plateLayout->addWidget(search_);
    searchLayout->addWidget(plate);
    column->addWidget(searchRow);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    PanelScroller::install(*scroll_);
    grid_ = new AssetsGrid(*this);
    scroll_->setWidget(grid_);
    column->addWidget(scroll_, 1);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 0, 24, 0);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel(empty_);
    if (const auto picture = AppIcons::image("keyframe", DS::Icon::xl().size(), devicePixelRatioF(),
                                             DS::Color::textTertiary.resolve(appearanceOf(palette())))) {
        icon->setPixmap(QPixmap::fromImage(*picture));
    }
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    const auto label = [&](const DSFont& font, const DSColor& colour) {
        auto* text = new QLabel(empty_);
        text->setTextFormat(Qt::PlainText);
        text->setFont(font.font());
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        followToken(*text, QPalette::WindowText, colour);
        emptyColumn->addWidget(text);
        return text;
    };
    emptyTitle_ = label(DS::Font::body(), DS::Color::textSecondary);
    emptyHint_ = label(DS::Font::small(), DS::Color::textTertiary);
    emptyHint_->setText(QStringLiteral("Select layers and choose Create component."));
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(&editor_, &Editor::revisionPublished, this, [this] { revisionChanged(); });
    connect(thumbs_.get(), &ThumbnailStore::changed, grid_, [this] { grid_->update(); });
    refresh();
}

AssetsView::~AssetsView() = default;

bool AssetsView::showsEmptyState() const {
    return !empty_->isHidden();
}

void AssetsView::revisionChanged() {
    if (recomputeScheduled_) {
        return;
    }
    recomputeScheduled_ = true;
    const double wait = std::max(0.0, lastRecompute_ + throttle - editor_.clock().now());
    editor_.clock().schedule(wait, this, [this] {
        recomputeScheduled_ = false;
        recompute();
    });
}

void AssetsView::recompute() {
    lastRecompute_ = editor_.clock().now();
    AssetsSnapshot next = AssetsSnapshot::make(editor_);
    if (next == snapshot_) {
        grid_->update(); // pictures may be stale
        return;
    }
    snapshot_ = std::move(next);
    refresh();
}

void AssetsView::refresh() {
    std::vector<AssetGroup> groups = assetGroups(snapshot_, search_->text().toStdString());
    const bool none = groups.empty();
    grid_->setGroups(std::move(groups));
    scroll_->setVisible(!none);
    empty_->setVisible(none);
    emptyTitle_->setText(snapshot_.items.empty() ? QStringLiteral("No local components")
                                                 : QStringLiteral("No results"));
    emptyHint_->setVisible(snapshot_.items.empty());
}

std::unique_ptr<QMimeData> AssetsView::dragData(NodeID id) {
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(PeltoDrag::componentText(id)));
    return data;
}

void AssetsView::insert(NodeID id) {
    (void)commands::insertInstance(editor_, id);
}

void AssetsView::goToMainComponent(NodeID id) {
    if (const auto page = editor_.document().page(id); page && *page != editor_.currentPage()) {
        editor_.setCurrentPage(*page);
    }
    editor_.select(id);
    editor_.zoomToSelection();
}

std::unique_ptr<QMenu> AssetsView::contextMenu(NodeID id) {
    return DarkMenu::menu({
        DarkMenu::Item{.title = QStringLiteral("Insert instance"), .action = [this, id] { insert(id); }},
        DarkMenu::Item{.title = QStringLiteral("Go to main component"),
                       .action = [this, id] { goToMainComponent(id); }},
    });
}

AssetsGrid::AssetsGrid(AssetsView& view) : view_(view) {
    setObjectName(QStringLiteral("PeltoAssetsGrid"));
    setMouseTracking(true);
    setToolTip(QStringLiteral("Click to insert an instance, or drag onto the canvas"));
}

void AssetsGrid::setGroups(std::vector<AssetGroup> groups) {
    if (groups == groups_) {
        update();
        return;
    }
    groups_ = std::move(groups);
    relayout();
}

void AssetsGrid::relayout() {
    cells_.clear();
    headings_.clear();
    const double columnW = std::max((width() - 2 * pad - gap) / 2, 10.0);
    double y = 0;
    bool first = true;
    for (const AssetGroup& group : groups_) {
        if (!first) {
            y += gap;
        }
        first = false;
        if (!group.name.empty()) {
            const double h = QFontMetricsF(DS::Font::bodyStrong().font()).height();
            headings_.push_back({LayerTree::displayName(group.name), QRectF(pad, y, width() - 2 * pad, h)});
            y += h + gap;
        }
        for (std::size_t i = 0; i < group.items.size(); ++i) {
            const double x = pad + static_cast<double>(i % 2) * (columnW + gap);
            if (i > 0 && i % 2 == 0) {
                y += cellH + 4 + nameH + gap;
            }
            cells_.push_back({group.items[i].id, QRectF(x, y, columnW, cellH + 4 + nameH),
                              LayerTree::displayName(group.items[i].name)});
        }
        if (!group.items.empty()) {
            y += cellH + 4 + nameH;
        }
    }
    contentHeight_ = y + 16;
    setMinimumHeight(static_cast<int>(std::ceil(contentHeight_)));
    update();
}

void AssetsGrid::resizeEvent(QResizeEvent*) {
    relayout();
}

std::optional<QRectF> AssetsGrid::cellRect(NodeID id) const {
    for (const Placed& cell : cells_) {
        if (cell.id == id) {
            return cell.rect;
        }
    }
    return std::nullopt;
}

std::optional<NodeID> AssetsGrid::cellAt(QPointF point) const {
    for (const Placed& cell : cells_) {
        if (cell.rect.contains(point)) {
            return cell.id;
        }
    }
    return std::nullopt;
}

void AssetsGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Appearance look = appearanceOf(palette());
    painter.fillRect(event->rect(), DS::Color::panel.resolve(look));
    painter.setFont(DS::Font::bodyStrong().font());
    painter.setPen(DS::Color::textSecondary.resolve(look));
    for (const Heading& heading : headings_) {
        if (heading.rect.intersects(event->rect())) {
            painter.drawText(heading.rect, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(heading.name, Qt::ElideRight,
                                                              static_cast<int>(heading.rect.width())));
        }
    }
    for (const Placed& cell : cells_) {
        if (!cell.rect.intersects(event->rect())) {
            continue; // only cells on screen ask for pictures
        }
        const QRectF area(cell.rect.left(), cell.rect.top(), cell.rect.width(), cellH);
        QPainterPath shape;
        shape.addRoundedRect(area, DS::Radius::md, DS::Radius::md);
        painter.fillPath(shape, DS::Color::previewPaper.resolve(look));
        if (const auto image = view_.thumbnails().image(cell.id, view_.editor_)) {
            const QRectF inner = area.adjusted(8, 8, -8, -8);
            QSizeF size = QSizeF(image->size()) / 2;
            size.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, *image);
        } else {
            const double side = AppIcons::side(DS::Icon::xl().size());
            painter.setOpacity(0.7);
            AppIcons::paint(painter, "components-filled",
                            QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side),
                            DS::Color::component.resolve(look));
            painter.setOpacity(1);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DS::Color::border.resolve(look), 1));
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md, DS::Radius::md);
        if (hovered_ == cell.id) {
            painter.setPen(QPen(DS::Color::component.resolve(look), 1.5));
            painter.drawRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), DS::Radius::md, DS::Radius::md);
        }
        painter.setFont(DS::Font::body().font());
        painter.setPen(DS::Color::text.resolve(look));
        const QRectF name(cell.rect.left(), area.bottom() + 4, cell.rect.width(), nameH);
        painter.drawText(
            name, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(cell.name, Qt::ElideRight, static_cast<int>(name.width())));
    }
}

void AssetsGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = cellAt(event->position());
    pressPoint_ = event->position();
}

void AssetsGrid::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && event->buttons().testFlag(Qt::LeftButton)) {
        const QPointF d = event->position() - pressPoint_;
        if (std::hypot(d.x(), d.y()) > 4) {
            const NodeID id = *pressed_;
            pressed_.reset();
            auto* drag = new QDrag(this);
            drag->setMimeData(AssetsView::dragData(id).release());
            drag->exec(Qt::CopyAction);
        }
        return;
    }
    const std::optional<NodeID> over = cellAt(event->position());
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
}

void AssetsGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    const NodeID id = *pressed_;
    pressed_.reset();
    if (cellAt(event->position()) == id) {
        view_.insert(id);
    }
}

void AssetsGrid::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

void AssetsGrid::contextMenuEvent(QContextMenuEvent* event) {
    const auto id = cellAt(event->pos());
    if (!id) {
        return;
    }
    view_.menus_.closeAll();
    view_.menu_ = view_.contextMenu(*id);
    view_.menus_.popUp(*view_.menu_, nullptr, event->pos(), this, 0);
}

} // namespace pelto
