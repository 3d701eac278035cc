#include "ui/left/LayerListView.h"

#include "commands/Renaming.h"
#include "editor/Editor.h"
#include "editor/EditorHooks.h"
#include "ui/controls/ClickOutside.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/moodboards/MoodboardIcon.h"

#include <QLineEdit>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace pelto {

namespace {

constexpr double blockRadius = 8;

QPainterPath roundedPath(const QRectF& r, double top, double bottom) {
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    if (top > 0) {
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    }
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0) {
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    }
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0) {
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    }
    path.lineTo(r.left(), r.top() + top);
    if (top > 0) {
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    }
    path.closeSubpath();
    return path;
}

SymbolCache::Tint iconTint(const LayerRow& row) {
    if (row.has(LayerRow::tinted)) {
        return SymbolCache::Tint::component;
    }
    switch (row.icon) {
    case LayerIcon::frame:
    case LayerIcon::autoH:
    case LayerIcon::autoV:
    case LayerIcon::autoWrap:
    case LayerIcon::autoGrid:
    case LayerIcon::section:
        return SymbolCache::Tint::accent;
    default:
        return SymbolCache::Tint::textSecondary;
    }
}

} // namespace

LayerListView::LayerListView(LayerTreeModel& model, QWidget* parent)
    : QWidget(parent), model_(model), editor_(model.editor()) {
    setObjectName(QStringLiteral("PeltoLayerList"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QPointer<LayerListView> self(this);
    model_.onChange = [self] {
        if (self) {
            self->reload();
        }
    };
    model_.onReveal = [self](int index) {
        if (self) {
            self->reload();
            self->reveal(index, rowH);
        }
    };
    connect(&commands::RenameRequests::shared(), &commands::RenameRequests::requested, this,
            [this](Editor* editor) {
                if (editor == &editor_) {
                    QMetaObject::invokeMethod(
                        this, [this] { renameRequested(); }, Qt::QueuedConnection);
                }
            });
    // A favicon that arrives is announced as an overlay change; the rows that show its service are
    // drawn again on the next turn (only when some service's icon really changed).
    connect(
        &editor_, &Editor::overlayChanged, this,
        [this] {
            std::map<MoodboardService, std::size_t> seen;
            if (const EditorMoodboards* boards = editor_.moodboards()) {
                for (const LayerRow& row : model_.rows()) {
                    if (row.moodboard && !seen.contains(*row.moodboard)) {
                        const auto icon = boards->icon(*row.moodboard);
                        seen[*row.moodboard] = icon ? icon->size() + 1 : 0;
                    }
                }
            }
            if (seen != faviconsSeen_) {
                faviconsSeen_ = std::move(seen);
                update();
            }
        },
        Qt::QueuedConnection);
    connect(&editor_, &Editor::hoveredPublished, this, [this](std::optional<NodeID> id) {
        if (id != canvasHover_) {
            canvasHover_ = id;
            update();
        }
    });
}

LayerListView::~LayerListView() {
    // The model outlives no view of its own; a later change must not call into a dead one.
    model_.onChange = nullptr;
    model_.onReveal = nullptr;
}

QSize LayerListView::sizeHint() const {
    return {240, static_cast<int>(model_.rows().size() * rowH + 8)};
}

QRect LayerListView::visibleArea() const {
    if (const auto* area =
            qobject_cast<const QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const QWidget* port = area->viewport();
        return QRect(mapFrom(port, QPoint(0, 0)), port->size());
    }
    return rect();
}

void LayerListView::reload() {
    // Rows change for edits the user did not make (a collaborator's batch, an agent's edit, the file
    // reloaded from disk): an open rename stays open on its layer's row and is never written by a
    // reload; it ends unwritten only when its row is gone.
    if (renameID_ && model_.rowOf(*renameID_) < 0) {
        endRename(false);
    }
    const QRect visible = visibleArea();
    const double wantedH = std::max<double>(visible.height(), model_.rows().size() * rowH + 8);
    const double wantedW = visible.width();
    if (std::abs(height() - wantedH) > 0.5 || std::abs(width() - wantedW) > 0.5) {
        resize(static_cast<int>(std::lround(wantedW)), static_cast<int>(std::lround(wantedH)));
    }
    placeRenameField();
    update();
}

void LayerListView::placeRenameField() {
    if (!renameField_ || !renameID_) {
        return;
    }
    const int index = model_.rowOf(*renameID_);
    if (index < 0) {
        return;
    }
    const LayerRow& row = model_.rows()[static_cast<std::size_t>(index)];
    const double x = row.depth * indent + leftPad + 31;
    renameField_->setGeometry(QRectF(x, index * rowH + 2, std::max(width() - x - 8, 60.0), 28).toRect());
}

void LayerListView::reveal(int index, double margin) {
    auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!area) {
        return;
    }
    const int top = static_cast<int>(index * rowH - margin);
    const int bottom = static_cast<int>((index + 1) * rowH + margin);
    QScrollBar* bar = area->verticalScrollBar();
    const int viewH = area->viewport()->height();
    if (top < bar->value()) {
        bar->setValue(std::max(top, 0));
    } else if (bottom > bar->value() + viewH) {
        bar->setValue(bottom - viewH);
    }
}

std::optional<int> LayerListView::rowAt(double y) const {
    if (y < 0) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(std::floor(y / rowH));
    if (index >= model_.rows().size()) {
        return std::nullopt;
    }
    return static_cast<int>(index);
}

LayerListView::Zone LayerListView::zoneAt(double x, int row) const {
    const double w = width();
    const double g = model_.rows()[static_cast<std::size_t>(row)].depth * indent + leftPad;
    if (x >= w - 32) {
        return Zone::eye;
    }
    if (x >= w - 48) {
        return Zone::lock;
    }
    if (x < g + 16) {
        return Zone::chevron;
    }
    if (x < g + 32) {
        return Zone::icon;
    }
    return Zone::name;
}

std::vector<bool> LayerListView::rowsInsideSelection(int first, int last) const {
    const std::vector<LayerRow>& rows = model_.rows();
    const auto& selected = model_.selected();
    const int count = static_cast<int>(rows.size());
    std::vector<bool> inside(static_cast<std::size_t>(std::max(last - first + 1, 0)), false);
    std::vector<int> stack;
    if (first > 0 && first < count) {
        int limit = rows[static_cast<std::size_t>(first)].depth;
        for (int i = first - 1; i >= 0 && limit > 0; --i) {
            const LayerRow& row = rows[static_cast<std::size_t>(i)];
            if (row.depth < limit) {
                if (selected.contains(row.id)) {
                    stack.insert(stack.begin(), row.depth);
                }
                limit = row.depth;
            }
        }
    }
    for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i) {
        const LayerRow& row = rows[static_cast<std::size_t>(i)];
        while (!stack.empty() && stack.back() >= row.depth) {
            stack.pop_back();
        }
        inside[static_cast<std::size_t>(i - first)] = !stack.empty();
        if (selected.contains(row.id)) {
            stack.push_back(row.depth);
        }
    }
    return inside;
}

void LayerListView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, DS::Color::panel.resolve(look));
    const std::vector<LayerRow>& rows = model_.rows();
    if (rows.empty()) {
        painter.setFont(DS::Font::body().font());
        painter.setPen(DS::Color::textTertiary.resolve(look));
        painter.drawText(QRectF(8, 24, width() - 16, 16), Qt::AlignCenter,
                         model_.showsFindResults() ? QStringLiteral("No results")
                                                   : QStringLiteral("No layers on this page"));
        return;
    }
    const int last = static_cast<int>(rows.size()) - 1;
    const int first = std::max(static_cast<int>(std::floor(dirty.top() / rowH)), 0);
    const int end = std::min(static_cast<int>(std::floor((dirty.bottom() + 1) / rowH)), last);
    if (first <= end) {
        const std::vector<bool> under = rowsInsideSelection(first - 1, end + 1);
        const auto inBlock = [&](int i) {
            if (i < 0 || i > last) {
                return false;
            }
            return model_.selected().contains(rows[static_cast<std::size_t>(i)].id) ||
                   under[static_cast<std::size_t>(i - (first - 1))];
        };
        for (int i = first; i <= end; ++i) {
            drawRow(painter, i, look, inBlock(i), inBlock(i - 1), inBlock(i + 1));
        }
    }
    if (drop_) {
        drawDrop(painter, look);
    }
}

void LayerListView::drawRow(QPainter& painter, int index, Appearance look, bool inBlock, bool prevInBlock,
                            bool nextInBlock) const {
    const LayerRow& row = model_.rows()[static_cast<std::size_t>(index)];
    const double w = width();
    const double top = index * rowH;
    const double mid = top + rowH / 2;
    const double g = row.depth * indent + leftPad;
    // The engine's device is where pixels land (the backing store, or the image of a grab); icons
    // are made at its ratio so they stay sharp on both.
    const QPaintDevice* target =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const double scale = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QRectF band(0, top, w, rowH);
    const QRectF highlight = band.adjusted(8, 0, -8, 0);
    const bool hovered = hoverRow_ == index || (canvasHover_ && *canvasHover_ == row.id);

    if (inBlock) {
        painter.fillPath(roundedPath(highlight, prevInBlock ? 0 : blockRadius, nextInBlock ? 0 : blockRadius),
                         DS::Color::field.resolve(look));
    } else if (hovered) {
        painter.setPen(QPen(DS::Color::outline.resolve(look), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(highlight.adjusted(0.5, 0.5, -0.5, -0.5), blockRadius, blockRadius);
    }
    const double alpha = row.has(LayerRow::dimmed) ? 0.4 : 1;
    const auto drawImage = [&](const QImage& image, QPointF centre, double opacity) {
        const QSizeF size = image.deviceIndependentSize();
        painter.setOpacity(opacity);
        painter.drawImage(
            QPointF(std::round(centre.x() - size.width() / 2), std::round(centre.y() - size.height() / 2)),
            image);
        painter.setOpacity(1);
    };

    if (row.has(LayerRow::hasChildren)) {
        const DSFont& xs = DS::Icon::xs();
        if (auto chevron =
                symbols_.image(row.has(LayerRow::expanded) ? "chevron-bottom" : "chevron-right", xs.size(),
                               SymbolCache::Tint::textSecondary, xs.weight(), look, scale)) {
            drawImage(*chevron, QPointF(g + 8, mid), 0.9);
        }
    }

    const DSFont& md = DS::Icon::md();
    if (!row.has(LayerRow::mask) && row.icon == LayerIcon::text) {
        painter.setFont(DS::Font::body().font());
        QColor colour =
            (row.has(LayerRow::tinted) ? DS::Color::component : DS::Color::textSecondary).resolve(look);
        colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
        painter.setPen(colour);
        painter.drawText(QRectF(std::round(g + 16), std::round(mid - 8), 16, 16), Qt::AlignCenter,
                         QStringLiteral("T"));
    } else if (const auto favicon = !row.has(LayerRow::mask) && row.moodboard
                                        ? moodboardIcons_.image(*row.moodboard, editor_.moodboards(), scale)
                                        : std::nullopt) {
        paintMoodboardIcon(painter, QRectF(std::round(g + 16), std::round(mid - 8), 16, 16), *favicon,
                           *row.moodboard, look, alpha);
    } else if (auto icon = symbols_.image(row.has(LayerRow::mask) ? std::string_view("circle-half-fill")
                                                                  : symbol(row.icon),
                                          md.size(), iconTint(row), md.weight(), look, scale)) {
        drawImage(*icon, QPointF(g + 24, mid), alpha);
    }

    const bool hoverToggles = hoverRow_ == index && !moving_;
    const bool hidden = row.has(LayerRow::hidden);
    const bool locked = row.has(LayerRow::locked);
    if (hoverToggles || hidden) {
        if (auto eye = symbols_.image(hidden ? "eye-slash" : "eye-open", md.size(),
                                      hidden ? SymbolCache::Tint::text : SymbolCache::Tint::textSecondary,
                                      QFont::Normal, look, scale)) {
            drawImage(*eye, QPointF(w - 24, mid), hidden ? 0.75 : 0.9);
        }
    }
    if (hoverToggles || locked) {
        if (auto lock = symbols_.image(locked ? "lock" : "unlocked", md.size(),
                                       locked ? SymbolCache::Tint::text : SymbolCache::Tint::textSecondary,
                                       QFont::Normal, look, scale)) {
            drawImage(*lock, QPointF(w - 40, mid), locked ? 0.75 : 0.9);
        }
    }

    if (renameID_ && *renameID_ == row.id) {
        return;
    }
    const double nameEnd = (hoverToggles || hidden || locked) ? w - 56 : w - 16;
    const QRectF nameRect(g + 36, mid - 8, std::max(nameEnd - (g + 36), 8.0), 16);
    painter.setFont(DS::Font::body().font());
    QColor colour = (row.has(LayerRow::tinted) ? DS::Color::component : DS::Color::text).resolve(look);
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    painter.setPen(colour);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     DisplayName::elided(row.name, painter.fontMetrics(), Qt::ElideRight,
                                         static_cast<int>(nameRect.width())));
}

void LayerListView::drawDrop(QPainter& painter, Appearance look) const {
    const QColor accent = DS::Color::accent.resolve(look);
    const double w = width();
    if (drop_->into) {
        const QRectF band(0, drop_->line * rowH, w, rowH);
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(band.adjusted(8.75, 0.75, -8.75, -0.75), blockRadius, blockRadius);
        return;
    }
    const double y = std::round(drop_->line * rowH);
    const double x = drop_->depth * indent + 32;
    painter.fillRect(QRectF(x, y - 1, std::max(w - 8 - x, 8.0), 2), accent);
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(DS::Color::panel.resolve(look));
    painter.drawEllipse(QRectF(x - 6, y - 4, 8, 8));
}

void LayerListView::updateHover(std::optional<QPointF> point) {
    std::optional<int> row;
    if (point && visibleArea().contains(point->toPoint())) {
        row = rowAt(point->y());
    }
    if (row) {
        if (row == hoverRow_) {
            return;
        }
        hoverRow_ = row;
        update();
        const NodeID id = model_.rows()[static_cast<std::size_t>(*row)].id;
        if (editor_.hovered() != id) {
            canvasHover_ = id;
            editor_.setHovered(id);
        }
        return;
    }
    if (hoverRow_) {
        hoverRow_.reset();
        update();
        if (editor_.hovered()) {
            canvasHover_.reset();
            editor_.setHovered(std::nullopt);
        }
    }
}

void LayerListView::leaveEvent(QEvent*) {
    updateHover(std::nullopt);
}

LayersList::LayersList(LayerTreeModel& model, QWidget* parent)
    : QScrollArea(parent), list_(new LayerListView(model)) {
    setObjectName(QStringLiteral("PeltoLayersList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PanelScroller::install(*this);
    viewport()->setAutoFillBackground(false);
    setWidget(list_);
    list_->reload();
}

void LayersList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    list_->reload();
}

} // namespace pelto
