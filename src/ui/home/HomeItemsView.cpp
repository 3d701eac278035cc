#include "ui/home/HomeItemsView.h"

#include "core/model/Easing.h"
#include "editor/EditorClock.h"
#include "services/DocumentCache.h"
#include "ui/controls/Cards.h"
#include "ui/controls/SheetPlacement.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/home/HomeItemActions.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolTip>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace pelto {
namespace {

QColor tone(const QWidget* w, const DSColor& color) {
    return color.resolve(appearanceOf(w->palette()));
}

void drawText(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
              Qt::TextElideMode elide = Qt::ElideRight) {
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, elide, rect.width());
    p.drawText(rect, static_cast<int>(align), shown);
}

/// A file or folder name: on one line, its controls visible and isolated from what is drawn beside it.
void drawName(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, const QString& name,
              Qt::TextElideMode elide = Qt::ElideRight) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
               DisplayName::elided(name, QFontMetricsF(font), elide, rect.width()));
}

/// How long a picture that arrived takes to fade in, and how often a fade redraws.
constexpr double pictureFade = 0.15;
constexpr double fadeFrame = 1.0 / 60;

double easedOut(double t) {
    static const std::array<double, 4> curve = *Easing::bezier(EasingKind::easeOut);
    return Easing::cubicBezier(curve, std::clamp(t, 0.0, 1.0));
}

} // namespace

std::optional<HomeItemsView::PlaceTag> HomeItemsView::placeTag(const HomeItem& item, Sharing sharing) {
    if (item.trash || !item.place) {
        return std::nullopt;
    }
    // "Local" would say that nobody else has it.
    if (sharing == Sharing::shared && !item.isFolder()) {
        return PlaceTag{QStringLiteral("Shared"),
                        QStringLiteral("Shared with others through your sharing account")};
    }
    // Files of the cloud folder lie on this computer too: always downloaded, so the tag has no icon.
    if (*item.place == HomeItem::Place::iCloud) {
        return PlaceTag{QStringLiteral("Cloud"), QStringLiteral("In the cloud folder")};
    }
    return PlaceTag{QStringLiteral("Local"), QStringLiteral("Only on this computer")};
}

QPixmap HomeItemsView::stackedDragImage(const QPixmap& image, std::size_t count) {
    if (image.isNull() || count <= 1) {
        return image;
    }
    const double ratio = image.devicePixelRatio();
    const int deepest = static_cast<int>(std::min<std::size_t>(count - 1, 3));
    const QSizeF size = QSizeF(image.size()) / ratio;
    QPixmap stack((QSizeF(size.width() + deepest * 4, size.height() + deepest * 4) * ratio).toSize());
    stack.setDevicePixelRatio(ratio);
    stack.fill(Qt::transparent);
    QPainter p(&stack);
    // The first item lies on top, where the pointer took it; the others peek out below and to the right.
    for (int k = deepest; k >= 0; --k) {
        p.drawPixmap(QPointF(k * 4, k * 4), image);
    }
    return stack;
}

bool HomeItemsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& [rect, text] : tags_) {
            if (rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), text, viewport(), rect.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void HomeItemsView::paintPlaceTag(QPainter& p, const HomeItem& item, const QRectF& picture) {
    const bool shared = !item.isFolder() && store_.sharedFile && store_.sharedFile(item.path);
    const auto tag = placeTag(item, shared ? Sharing::shared : Sharing::notShared);
    if (!tag) {
        return;
    }
    const QSizeF size = OverlayTag::sizeFor(tag->title, std::nullopt);
    const QPointF at(picture.right() - 8 - size.width(), picture.top() + 8);
    OverlayTag::paint(p, at, tag->title, std::nullopt);
    tags_.emplace_back(QRectF(at, size), tag->help);
}

void HomeItemsView::fadeTick() {
    fadeTicking_ = false;
    if (!clock_) {
        return;
    }
    const double now = clock_->now();
    std::erase_if(fades_, [now](const auto& fade) { return now - fade.second >= pictureFade; });
    if (!fades_.empty()) {
        fadeTicking_ = true;
        clock_->schedule(fadeFrame, this, [this] { fadeTick(); });
    }
    viewport()->update();
}

const char* HomeItemsView::homeDragType() {
    return "application/x-pelto-home-items";
}

HomeItemsView::HomeItemsView(HomeStore& store, HomeThumbnails* thumbnails, DocumentCache* cache,
                             QWidget* parent)
    : QAbstractScrollArea(parent), store_(store), thumbnails_(thumbnails), cache_(cache) {
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

HomeItemsView::~HomeItemsView() {
    if (thumbnails_) {
        for (const auto& [path, ticket] : requests_) {
            thumbnails_->cancel(ticket);
        }
    }
}

void HomeItemsView::refresh() {
    std::vector<std::string> paths;
    for (const HomeItem& item : store_.items()) {
        paths.push_back(item.path);
    }
    std::vector<std::string> before;
    for (const HomeItem& item : items_) {
        before.push_back(item.path);
    }
    items_ = store_.items();
    if (paths != before || prewarmed_.empty()) {
        hovered_.reset();
        pressed_.reset();
        prewarmListed();
    }
    relayout(viewport()->width());
    updateScrollRange();
    viewport()->update();
}

void HomeItemsView::prewarmListed() {
    // Behind a document tab nobody can open a card, and the file just opened from Home, now first in
    // its list, would be decoded a second time while its window draws its first picture.
    if (!isVisible()) {
        return;
    }
    std::vector<std::string> paths;
    for (const HomeItem& item : items_) {
        paths.push_back(item.path);
    }
    if (paths != prewarmed_) {
        prewarmed_ = std::move(paths);
        HomeItemActions::prewarmFirst(items_, cache_);
    }
}

void HomeItemsView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    prewarmListed();
}

void HomeItemsView::updateScrollRange() {
    const int visible = viewport()->height();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight_)) - visible));
}

void HomeItemsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout(viewport()->width());
    updateScrollRange();
}

void HomeItemsView::scrollContentsBy(int, int) {
    viewport()->update();
}

QRectF HomeItemsView::itemRect(std::size_t index) const {
    return rects_.at(index).translated(0, -verticalScrollBar()->value());
}

std::optional<std::size_t> HomeItemsView::itemAt(QPoint point) const {
    if (point.y() < topInset()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        if (itemRect(i).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

bool HomeItemsView::isSelected(const HomeItem& item) const {
    return store_.selection().count(item.path) > 0;
}

std::optional<QImage> HomeItemsView::shownPicture(const HomeItem& item) const {
    const auto found = pictures_.find(item.path + "|" + HomeThumbnails::dateText(item.modified));
    if (found == pictures_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const QImage* HomeItemsView::picture(const HomeItem& item) {
    const std::string id = item.path + "|" + HomeThumbnails::dateText(item.modified);
    if (auto found = pictures_.find(id); found != pictures_.end()) {
        return &found->second;
    }
    if (!thumbnails_ || failed_.count(id) || requests_.count(id)) {
        return nullptr;
    }
    QPointer<HomeItemsView> self(this);
    auto answered = std::make_shared<bool>(false);
    auto asking = std::make_shared<bool>(true);
    auto ticket = thumbnails_->request(item.path, item.modified,
                                       [self, id, answered, asking](const std::optional<QImage>& i) {
                                           *answered = true;
                                           if (!self) {
                                               return;
                                           }
                                           self->requests_.erase(id);
                                           if (i) {
                                               self->pictures_[id] = *i;
                                               // Only a picture that had to be rendered or read fades in; one
                                               // at hand shows at once.
                                               if (!*asking && self->clock_) {
                                                   self->fades_[id] = self->clock_->now();
                                                   if (!self->fadeTicking_) {
                                                       self->fadeTicking_ = true;
                                                       self->clock_->schedule(fadeFrame, self, [self] {
                                                           if (self) {
                                                               self->fadeTick();
                                                           }
                                                       });
                                                   }
                                               }
                                           } else {
                                               self->failed_.insert(id);
                                           }
                                           self->viewport()->update();
                                       });
    *asking = false;
    if (ticket && !*answered) {
        requests_[id] = *ticket;
    }
    const auto found = pictures_.find(id);
    return found == pictures_.end() ? nullptr : &found->second;
}

void HomeItemsView::cancelHiddenRequests() {
    if (!thumbnails_) {
        return;
    }
    std::set<std::string> visible;
    const QRectF view(QPointF(0, 0), QSizeF(viewport()->size()));
    for (std::size_t i = 0; i < items_.size() && i < rects_.size(); ++i) {
        if (itemRect(i).intersects(view)) {
            visible.insert(items_[i].path + "|" + HomeThumbnails::dateText(items_[i].modified));
        }
    }
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (!visible.count(it->first)) {
            thumbnails_->cancel(it->second);
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
    // Pictures of what scrolled away are dropped here; the cache keeps its own bounded copies.
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        it = visible.count(it->first) ? std::next(it) : pictures_.erase(it);
    }
}

void HomeItemsView::paintFolderPicture(QPainter& p, const QRectF& rect, const DSFont& icon) {
    p.fillRect(rect, tone(this, DS::Color::field));
    AppIcons::paint(p, "folder-1-filled", iconSquare(icon, rect.center()),
                    tone(this, DS::Color::textTertiary));
}

void HomeItemsView::paintThumbnail(QPainter& p, const HomeItem& item, const QRectF& rect, bool badge) {
    p.fillRect(rect, tone(this, DS::Color::field));
    const QImage* image = picture(item);
    if (image && !image->isNull()) {
        // Fill the frame, keeping the picture's proportions: crop what sticks out.
        const QSizeF size(image->width(), image->height());
        const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
        const QSizeF cropped(rect.width() / scale, rect.height() / scale);
        const QRectF source((size.width() - cropped.width()) / 2, (size.height() - cropped.height()) / 2,
                            cropped.width(), cropped.height());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const std::string id = item.path + "|" + HomeThumbnails::dateText(item.modified);
        if (const auto fade = fades_.find(id); fade != fades_.end() && clock_) {
            p.setOpacity(easedOut((clock_->now() - fade->second) / pictureFade));
        }
        p.drawImage(rect, *image, source);
        p.restore();
        // No cloud badge: files of the cloud folder are always on this computer.
        (void)badge;
        return;
    }
    const std::string id = item.path + "|" + HomeThumbnails::dateText(item.modified);
    if (failed_.count(id)) {
        AppIcons::paint(p, "page-empty", iconSquare(DS::Icon::xl(), rect.center()),
                        tone(this, DS::Color::textTertiary));
    }
}

void HomeItemsView::paintEmptyState(QPainter& p) {
    const HomeItemActions::EmptyState state = HomeItemActions::emptyState(store_);
    const QRectF area(0, topInset(), viewport()->width(), viewport()->height() - topInset() - 24);
    const double iconSize = AppIcons::side(DS::Icon::xl().size());
    const double titleHeight = 24, hintHeight = 40, buttonHeight = state.button.empty() ? 0 : 40;
    const double total = iconSize + 4 + 8 + titleHeight + 8 + hintHeight + buttonHeight;
    double y = area.center().y() - total / 2;
    emptyButton_.reset();
    // A sheet over the window (the welcome sheet of a first start on a small screen) covers the
    // message whole or not at all: cut at its edge, the ends of the lines would show beside it.
    const double wide =
        std::max(320.0, QFontMetricsF(DS::Font::title().font()).horizontalAdvance(qtext(state.title)) + 2);
    const QRectF drawn(area.center().x() - wide / 2, y, wide, total + 8);
    if (SheetPlacement::covers(*viewport(), drawn.toAlignedRect()))
        return;
    AppIcons::paint(p, state.symbol, QRectF(area.center().x() - iconSize / 2, y, iconSize, iconSize),
                    tone(this, DS::Color::textTertiary));
    y += iconSize + 12;
    drawText(p, QRectF(area.left(), y, area.width(), titleHeight), DS::Font::title().font(),
             tone(this, DS::Color::text), qtext(state.title), Qt::AlignCenter);
    y += titleHeight + 8;
    p.setFont(DS::Font::menu().font());
    p.setPen(tone(this, DS::Color::textSecondary));
    p.drawText(QRectF(area.center().x() - 160, y, 320, hintHeight),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, qtext(state.hint));
    y += hintHeight;
    if (!state.button.empty()) {
        const QFont font = DS::Font::bodyMedium().font();
        const double text = QFontMetricsF(font).horizontalAdvance(qtext(state.button));
        const double icon = state.buttonSymbol.empty() ? 0 : AppIcons::side(DS::Icon::md().size()) + 8;
        const double w = std::max(72.0, icon + text + 32);
        const QRectF button(area.center().x() - w / 2, y + 8, w, 32);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(emptyHovered_ ? tone(this, DS::Color::primaryButtonHover)
                                 : tone(this, DS::Color::primaryButton));
        p.drawRoundedRect(button, 8, 8);
        const double left = button.center().x() - (icon + text) / 2;
        const QColor ink = tone(this, DS::Color::textOnPrimary);
        if (icon > 0) {
            AppIcons::paint(p, state.buttonSymbol,
                            iconSquare(DS::Icon::md(), QPointF(left + (icon - 8) / 2, button.center().y())),
                            ink);
        }
        drawText(p, QRectF(left + icon, button.top(), text + 1, button.height()), font, ink,
                 qtext(state.button));
        emptyButton_ = button;
    }
}

void HomeItemsView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), tone(this, DS::Color::panel));
    p.setRenderHint(QPainter::Antialiasing);
    if (items_.empty()) {
        emptyButton_.reset();
        if (!store_.isLoading()) {
            paintEmptyState(p);
        }
        return;
    }
    const QRectF view(QPointF(0, topInset()), QSizeF(viewport()->width(), viewport()->height() - topInset()));
    tags_.clear();
    p.save();
    p.setClipRect(view);
    for (std::size_t i = 0; i < items_.size() && i < rects_.size(); ++i) {
        const QRectF r = itemRect(i);
        if (r.intersects(view)) {
            paintItem(p, i, r);
        }
    }
    p.restore();
    paintAbove(p);
    cancelHiddenRequests();
}

void HomeItemsView::prepareCatcher(std::size_t index) {
    const HomeItem item = items_[index];
    HomeStore* s = &store_;
    HomeClickCatcher::Handlers h;
    h.onClick = [s, item](Qt::KeyboardModifiers m) { HomeItemActions::click(item, m, *s); };
    h.onDoubleClick = [s, item] { s->open(item, false); };
    if (HomeItemActions::canDrag(item, store_)) {
        h.drag = [s, item] { return HomeItemActions::dragPaths(item, *s); };
    }
    h.selected = isSelected(item);
    catcher_.setHandlers(std::move(h));
}

void HomeItemsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (items_.empty()) {
        if (emptyButton_ && emptyButton_->contains(event->position())) {
            HomeItemActions::emptyState(store_).action();
        }
        return;
    }
    pressed_ = itemAt(event->position().toPoint());
    backgroundPressed_ = !pressed_;
    if (!pressed_) {
        store_.setSelection({});
        return;
    }
    prepareCatcher(*pressed_);
    catcher_.mouseDown(event->position(), 1, event->modifiers());
}

void HomeItemsView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const auto index = itemAt(event->position().toPoint());
    if (!index) {
        return;
    }
    pressed_ = index;
    prepareCatcher(*index);
    catcher_.mouseDown(event->position(), 2, event->modifiers());
}

void HomeItemsView::mouseMoveEvent(QMouseEvent* event) {
    const bool overButton = items_.empty() && emptyButton_ && emptyButton_->contains(event->position());
    if (overButton != emptyHovered_) {
        emptyHovered_ = overButton;
        viewport()->update();
    }
    const auto over = itemAt(event->position().toPoint());
    if (over != hovered_) {
        hovered_ = over;
        if (cache_) {
            std::optional<std::filesystem::path> file;
            if (over && !items_[*over].isFolder() && !items_[*over].trash) {
                file = items_[*over].path;
            }
            cache_->prewarmOnHover(file);
        }
        viewport()->update();
    }
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        if (auto paths = catcher_.mouseDragged(event->position())) {
            startDrag(*paths, *pressed_);
        }
    }
}

void HomeItemsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (pressed_) {
        catcher_.mouseUp();
    }
    pressed_.reset();
}

void HomeItemsView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    if (emptyHovered_) {
        emptyHovered_ = false;
        viewport()->update();
    }
    if (hovered_) {
        hovered_.reset();
        if (cache_) {
            cache_->prewarmOnHover(std::nullopt);
        }
        viewport()->update();
    }
}

void HomeItemsView::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = itemAt(viewport()->mapFrom(this, event->pos()));
    if (!index) {
        return;
    }
    const HomeItem item = items_[*index];
    menus_.popUp(HomeItemActions::menu(item, store_), this, event->pos());
}

void HomeItemsView::startDrag(const std::vector<std::string>& paths, std::size_t index) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.push_back(QUrl::fromLocalFile(qtext(path)));
    }
    mime->setUrls(urls);
    // Marks the drag as Home's own, from this process: only such drags are taken by Home folders.
    mime->setData(homeDragType(), QByteArray::number(static_cast<qint64>(::getpid())));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QRect area = itemRect(index).toAlignedRect();
    // One snapshot of what the view shows there (the card or row with its highlight) serves every item.
    const QPixmap image = stackedDragImage(viewport()->grab(area), paths.size());
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - area.topLeft());
    }
    // Moved inside the program, copied when dropped elsewhere (a file manager keeps the original).
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    catcher_.dragEnded();
    pressed_.reset();
}

std::vector<std::string> HomeItemsView::dragPaths(const QMimeData* mime, bool& fromHome) const {
    fromHome = mime->hasFormat(homeDragType()) &&
               mime->data(homeDragType()) == QByteArray::number(static_cast<qint64>(::getpid()));
    std::vector<std::string> paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

void HomeItemsView::dragEnterEvent(QDragEnterEvent* event) {
    bool fromHome = false;
    (void)dragPaths(event->mimeData(), fromHome);
    if (fromHome) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void HomeItemsView::dragMoveEvent(QDragMoveEvent* event) {
    const auto index = itemAt(event->position().toPoint());
    if (index != dropIndex_) {
        if (dropIndex_) {
            dropCatcher_.dragExited();
        }
        dropIndex_ = index;
        if (index) {
            HomeClickCatcher::Handlers h;
            QPointer<HomeItemsView> self(this);
            const std::size_t at = *index;
            h.drop = HomeItemActions::drop(items_[at], store_, [self, at](bool on) {
                if (self) {
                    self->dropTarget_ = on ? std::optional<std::size_t>(at) : std::nullopt;
                    self->viewport()->update();
                }
            });
            dropCatcher_.setHandlers(std::move(h));
            bool fromHome = false;
            const auto paths = dragPaths(event->mimeData(), fromHome);
            dropCatcher_.dragEntered(paths, fromHome);
        }
    }
    if (dropIndex_ && dropCatcher_.dragUpdated()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HomeItemsView::dragLeaveEvent(QDragLeaveEvent*) {
    if (dropIndex_) {
        dropCatcher_.dragExited();
    }
    dropIndex_.reset();
}

void HomeItemsView::dropEvent(QDropEvent* event) {
    const bool taken = dropIndex_ && dropCatcher_.performDrop();
    dropIndex_.reset();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- Grid

int HomeGrid::columns(double innerWidth) {
    return std::max(1, static_cast<int>(std::floor((innerWidth + gap) / (minimumColumn + gap))));
}

void HomeGrid::relayout(double width) {
    const double inner = std::max(1.0, width - 2 * sidePadding);
    const int n = columns(inner);
    const double cardWidth = (inner - (n - 1) * gap) / n;
    const double cardHeight = std::round(cardWidth * 9 / 16) + 1 + footerHeight;
    rects_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto column = static_cast<double>(i % static_cast<std::size_t>(n));
        const auto row = static_cast<double>(i / static_cast<std::size_t>(n));
        rects_.emplace_back(sidePadding + column * (cardWidth + gap), 4 + row * (cardHeight + gap), cardWidth,
                            cardHeight);
    }
    const auto rows = (items_.size() + static_cast<std::size_t>(n) - 1) / static_cast<std::size_t>(n);
    contentHeight_ = 4 + static_cast<double>(rows) * (cardHeight + gap) - (rows ? gap : 0) + 24;
}

void HomeGrid::paintItem(QPainter& p, std::size_t index, const QRectF& rect) {
    const HomeItem& item = items_[index];
    const bool selected = isSelected(item);
    const bool hovered = hovered_ == index;
    const bool target = dropTarget_ == index;
    QPainterPath shape;
    shape.addRoundedRect(rect, 16, 16);
    if (hovered) {
        p.save();
        p.setPen(Qt::NoPen);
        for (int i = 1; i <= 6; ++i) {
            p.setBrush(QColor(0, 0, 0, static_cast<int>(0.08 * 255 / i)));
            p.drawRoundedRect(rect.adjusted(-i / 2.0, 2 - i / 2.0 + 1, i / 2.0, i / 2.0 + 1), 16, 16);
        }
        p.restore();
    }
    p.save();
    p.setClipPath(shape);
    const QRectF pictureRect(rect.left(), rect.top(), rect.width(), rect.height() - footerHeight - 1);
    if (item.isFolder()) {
        paintFolderPicture(p, pictureRect, DS::Icon::xl());
    } else {
        paintThumbnail(p, item, pictureRect, false);
    }
    paintPlaceTag(p, item, pictureRect);
    p.fillRect(QRectF(rect.left(), pictureRect.bottom(), rect.width(), 1), tone(this, DS::Color::border));
    const QRectF footer(rect.left(), pictureRect.bottom() + 1, rect.width(), footerHeight);
    p.fillRect(footer, tone(this, DS::Color::panel));
    double x = footer.left() + 16;
    if (item.isFolder()) {
        // The folder badge: an 18-point square holding the large icon.
        AppIcons::paint(p, "folder-1-filled", iconSquare(DS::Icon::lg(), QPointF(x + 9, footer.center().y())),
                        tone(this, DS::Color::textSecondary));
        x += 18 + 8;
    }
    const double right = footer.right() - 16 - (store_.isStarred(item) ? 24 : 0);
    drawName(p, QRectF(x, footer.top() + 9, right - x, 20), DS::Font::bodyStrong().font(),
             tone(this, DS::Color::text), qtext(item.name));
    drawText(p, QRectF(x, footer.top() + 29, right - x, 18), DS::Font::body().font(),
             tone(this, DS::Color::textSecondary), qtext(HomeItemActions::subtitle(item, HomeDates::now())));
    if (store_.isStarred(item)) {
        AppIcons::paint(p, "star-filled",
                        iconSquare(DS::Icon::md(), QPointF(footer.right() - 16 - 7, footer.center().y())),
                        tone(this, DS::Color::warning));
    }
    p.restore();
    const bool strong = selected || target;
    const double w = strong ? 2 : 1;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(strong ? tone(this, DS::Color::accent)
                         : (hovered ? tone(this, DS::Color::textTertiary) : tone(this, DS::Color::border)),
                  w));
    p.drawRoundedRect(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2), 16 - w / 2, 16 - w / 2);
}

// ---- List

void HomeList::relayout(double width) {
    rects_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        rects_.emplace_back(24, headerHeight + 4 + static_cast<double>(i) * rowHeight,
                            std::max(1.0, width - 48), rowHeight);
    }
    contentHeight_ = headerHeight + 8 + static_cast<double>(items_.size()) * rowHeight;
}

void HomeList::paintAbove(QPainter& p) {
    const double w = viewport()->width();
    p.fillRect(QRectF(0, 0, w, headerHeight), tone(this, DS::Color::panel));
    const QFont font = DS::Font::body().font();
    const QColor c = tone(this, DS::Color::textSecondary);
    const double dateX = w - 32 - dateWidth;
    const double locationX = dateX - 16 - locationWidth;
    drawText(p, QRectF(32 + 24, 0, locationX - 16 - 56, 32), font, c, QStringLiteral("Name"));
    drawText(p, QRectF(locationX, 0, locationWidth, 32), font, c, QStringLiteral("Location"));
    drawText(p, QRectF(dateX, 0, dateWidth, 32), font, c, qtext(HomeItemActions::dateTitle(store_)));
    p.fillRect(QRectF(24, 32, w - 48, 1), tone(this, DS::Color::border));
}

void HomeList::paintItem(QPainter& p, std::size_t index, const QRectF& rect) {
    const HomeItem& item = items_[index];
    const bool selected = isSelected(item);
    const bool target = dropTarget_ == index;
    p.setPen(Qt::NoPen);
    if (selected || target) {
        p.setBrush(tone(this, DS::Color::selection));
        p.drawRoundedRect(rect, 8, 8);
    } else if (hovered_ == index) {
        p.setBrush(tone(this, DS::Color::field));
        p.drawRoundedRect(rect, 8, 8);
    }
    if (target) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tone(this, DS::Color::accent), 1));
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QRectF picture(rect.left() + 8, rect.center().y() - 20, 64, 40);
    QPainterPath clip;
    clip.addRoundedRect(picture, 8, 8);
    p.save();
    p.setClipPath(clip);
    if (item.isFolder()) {
        paintFolderPicture(p, picture, DS::Icon::lg());
    } else {
        paintThumbnail(p, item, picture, true);
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tone(this, DS::Color::border), 1));
    p.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const double dateX = rect.right() - 8 - dateWidth;
    const double locationX = dateX - 16 - locationWidth;
    const double nameX = picture.right() + 16;
    const bool starred = store_.isStarred(item);
    const QFont nameFont = DS::Font::menu().font();
    const double nameRoom = locationX - 16 - nameX - (starred ? 20 : 0);
    const QString name =
        DisplayName::elided(qtext(item.name), QFontMetricsF(nameFont), Qt::ElideRight, nameRoom);
    p.setFont(nameFont);
    p.setPen(tone(this, DS::Color::text));
    p.drawText(QRectF(nameX, rect.top(), nameRoom, rect.height()),
               static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), name);
    if (starred) {
        const double x = nameX + QFontMetricsF(nameFont).horizontalAdvance(name) + 8;
        AppIcons::paint(p, "star-filled", iconSquare(DS::Icon::sm(), QPointF(x + 5.5, rect.center().y())),
                        tone(this, DS::Color::warning));
    }
    const QColor secondary = tone(this, DS::Color::textSecondary);
    drawName(p, QRectF(locationX, rect.top(), locationWidth, rect.height()), DS::Font::body().font(),
             secondary, qtext(HomeItemActions::location(item, store_)), Qt::ElideMiddle);
    drawText(p, QRectF(dateX, rect.top(), dateWidth, rect.height()), DS::Font::body().font(), secondary,
             qtext(HomeItemActions::dateText(item, store_, HomeDates::now())));
}

} // namespace pelto
