#include "ui/controls/MenuView.h"

#include "editor/EditorClock.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace pelto::MenuPanel {

namespace {

bool isHeader(const QAction& a) {
    return a.isSeparator() && !a.text().isEmpty();
}
bool isSeparator(const QAction& a) {
    return a.isSeparator() && a.text().isEmpty();
}

/// The icon name an action shows from the program's set (DarkMenu stores it), if any.
QString symbolOf(const QAction& a) {
    return a.property("menuSymbol").toString();
}
/// The secondary text at a row's right end (a device's size), if any.
QString detailOf(const QAction& a) {
    return a.property("menuDetail").toString();
}
bool hasImage(const QAction& a) {
    return !symbolOf(a).isEmpty() || !a.icon().isNull();
}

/// The top of a line of text centred in a row, on a whole point.
int textY(const MenuView::Row& row, const QFontMetrics& metrics) {
    return row.top + static_cast<int>(std::lround((row.height - metrics.height()) / 2.0));
}

} // namespace

MenuView::MenuView(QMenu& menu, int minimumWidth, Appearance appearance, QWidget* parent)
    : QWidget(parent), source_(&menu), appearance_(appearance) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    build(minimumWidth);
}

void MenuView::build(int minimumWidth) {
    QList<QAction*> visible;
    for (QAction* a : source_->actions()) {
        if (a->isVisible()) {
            visible.append(a);
        }
    }
    hasLeadingColumn_ = std::any_of(visible.begin(), visible.end(),
                                    [](const QAction* a) { return stateOf(*a) != ItemState::off; });
    int y = inset;
    int width = MenuPanel::minimumWidth;
    bool afterSeparator = true; // separators at the top and in runs collapse
    for (QAction* a : visible) {
        if (isSeparator(*a)) {
            if (!afterSeparator) {
                rows_.push_back({Row::Kind::separator, nullptr, y, separatorHeight});
                y += separatorHeight;
            }
            afterSeparator = true;
            continue;
        }
        const bool header = isHeader(*a);
        const int height = header ? headerHeight : itemHeight;
        rows_.push_back({header ? Row::Kind::header : Row::Kind::item, a, y, height});
        y += height;
        width = std::max(width, rowWidth(*a));
        afterSeparator = false;
    }
    if (!rows_.empty() && rows_.back().kind == Row::Kind::separator) {
        rows_.pop_back();
        y -= separatorHeight;
    }
    resize(std::max(minimumWidth, width), y + inset);
}

int MenuView::rowWidth(const QAction& item) const {
    const QFontMetrics menuMetrics(DS::Font::menu().font());
    const QFontMetrics titleMetrics(isHeader(item) ? DS::Font::small().font() : DS::Font::menu().font());
    int width = (hasLeadingColumn_ || hasImage(item)) ? 40 : 16;
    width += titleMetrics.horizontalAdvance(item.text());
    const QString shortcut = shortcutText(item);
    if (!shortcut.isEmpty()) {
        width += menuMetrics.horizontalAdvance(shortcut) + 24;
    }
    if (const QString detail = detailOf(item); !detail.isEmpty()) {
        width += menuMetrics.horizontalAdvance(detail) + 32;
    }
    if (item.menu() != nullptr) {
        width += 40;
    }
    return width + 8 + 8;
}

QAction* MenuView::highlightedItem() const {
    return highlighted_ ? rows_[static_cast<std::size_t>(*highlighted_)].item.data() : nullptr;
}

std::optional<int> MenuView::rowTop(const QAction* item) const {
    for (const Row& row : rows_) {
        if (row.item == item && row.kind != Row::Kind::separator) {
            return row.top;
        }
    }
    return std::nullopt;
}

std::optional<int> MenuView::hit(QPoint point) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (row.kind == Row::Kind::item && row.top <= point.y() && point.y() < row.top + row.height) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

void MenuView::moveHighlight(int step) {
    std::vector<int> selectable;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind == Row::Kind::item && rows_[i].item && rows_[i].item->isEnabled()) {
            selectable.push_back(static_cast<int>(i));
        }
    }
    if (selectable.empty()) {
        return;
    }
    const int n = static_cast<int>(selectable.size());
    const auto current =
        highlighted_ ? std::find(selectable.begin(), selectable.end(), *highlighted_) : selectable.end();
    int next = 0;
    if (current == selectable.end()) {
        next = step <= 0 ? n - 1 : 0;
    } else {
        const int i = static_cast<int>(current - selectable.begin());
        next = ((i + step) % n + n) % n;
    }
    highlighted_ = selectable[static_cast<std::size_t>(next)];
    const Row& row = rows_[static_cast<std::size_t>(*highlighted_)];
    if (window_ != nullptr) {
        window_->scrollTo(QRect(0, row.top, width(), row.height));
    }
    update();
}

void MenuView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<int> row = hit(event->position().toPoint());
    if ((!row && !highlighted_) || (row && row == highlighted_)) {
        return;
    }
    QAction* item = row ? rows_[static_cast<std::size_t>(*row)].item.data() : nullptr;
    highlighted_ = item != nullptr && item->isEnabled() ? row : std::nullopt;
    update();
    if (window_ != nullptr) {
        window_->hovered(highlightedItem());
    }
}

void MenuView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the choice happens on release
}

void MenuView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    const std::optional<int> row = hit(event->position().toPoint());
    if (!row || window_ == nullptr) {
        return;
    }
    QAction* item = rows_[static_cast<std::size_t>(*row)].item.data();
    if (item == nullptr || !item->isEnabled()) {
        return;
    }
    Session& session = window_->session();
    if (item->menu() != nullptr) {
        session.openSubmenu(*item, *window_);
    } else {
        session.choose(*item);
    }
}

void MenuView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    QAction* item = highlightedItem();
    if (item != nullptr && item->menu() != nullptr) {
        return; // the row that owns an open submenu stays highlighted
    }
    if (highlighted_) {
        highlighted_.reset();
        update();
    }
}

void MenuView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        paintRow(painter, rows_[i], highlighted_ == static_cast<int>(i));
    }
}

void MenuView::paintRow(QPainter& painter, const Row& row, bool highlighted) const {
    const int w = width();
    if (row.kind == Row::Kind::separator) {
        painter.fillRect(QRectF(8, row.top + (row.height - 1) / 2.0, w - 16, 1),
                         DS::Color::border.resolve(appearance_));
        return;
    }
    const QAction* item = row.item.data();
    if (item == nullptr) {
        return;
    }
    if (highlighted) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(8, row.top, w - 16, row.height), DS::Radius::md, DS::Radius::md);
        painter.fillPath(highlight, DS::Color::fieldHover.resolve(appearance_));
    }
    const bool header = row.kind == Row::Kind::header;
    const QColor titleColor = (header || !item->isEnabled()) ? DS::Color::textTertiary.resolve(appearance_)
                                                             : DS::Color::text.resolve(appearance_);
    const QFont& titleFont = header ? DS::Font::small().font() : DS::Font::menu().font();
    const QFontMetrics titleMetrics(titleFont);
    const int titleX = header ? 16 : ((hasLeadingColumn_ || hasImage(*item)) ? 40 : 16);
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    // Titles may be names from documents or peers: drawn as plain text, never interpreted.
    painter.drawText(QPointF(titleX, textY(row, titleMetrics) + titleMetrics.ascent()), item->text());
    if (header) {
        return;
    }

    const QRectF leading(16, row.top + (row.height - 16) / 2.0, 16, 16);
    const ItemState state = stateOf(*item);
    if (state == ItemState::on) {
        const double side = AppIcons::side(DS::Icon::md().size());
        AppIcons::paint(painter, "checkmark-1",
                        QRectF(leading.center().x() - side / 2, leading.center().y() - side / 2, side, side),
                        titleColor);
    } else if (const QString symbol = symbolOf(*item); !symbol.isEmpty()) {
        const double side = AppIcons::side(DS::Icon::lg().size());
        const QByteArray name = symbol.toUtf8();
        AppIcons::paint(painter, std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                        QRectF(leading.center().x() - side / 2, leading.center().y() - side / 2, side, side),
                        titleColor);
    } else if (!item->icon().isNull()) {
        item->icon().paint(&painter, leading.toRect());
    }

    double right = w - 16;
    if (item->menu() != nullptr) {
        const double side = AppIcons::side(DS::Icon::sm().size());
        AppIcons::paint(painter, "chevron-right",
                        QRectF(right - side, row.top + (row.height - side) / 2, side, side),
                        DS::Color::textTertiary.resolve(appearance_));
        right -= side + 8;
    }
    if (const QString detail = detailOf(*item); !detail.isEmpty()) {
        const QFontMetrics metrics(DS::Font::menu().font());
        painter.setFont(DS::Font::menu().font());
        painter.setPen(DS::Color::textSecondary.resolve(appearance_));
        painter.drawText(
            QPointF(right - metrics.horizontalAdvance(detail), textY(row, metrics) + metrics.ascent()),
            detail);
        return;
    }
    const QString shortcut = shortcutText(*item);
    if (!shortcut.isEmpty()) {
        const QFontMetrics metrics(DS::Font::menu().font());
        painter.setFont(DS::Font::menu().font());
        painter.setPen(DS::Color::textSecondary.resolve(appearance_));
        painter.drawText(
            QPointF(right - metrics.horizontalAdvance(shortcut), textY(row, metrics) + metrics.ascent()),
            shortcut);
    }
}

// ---- The level window

MenuWindow::MenuWindow(Session& session, std::unique_ptr<MenuView> view, int depth, Corners corners)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      session_(&session), view_(view.get()), scroll_(new QScrollArea(this)), depth_(depth),
      corners_(corners) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A square level covers all its pixels, so it needs no alpha channel the screen cannot show.
    setAttribute(Qt::WA_TranslucentBackground, corners_ == Corners::rounded);
    setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    view_->setWindow(this);
    scroll_->setWidget(view.release());
    view_->setAutoFillBackground(false); // the scroll area turns it on; the window draws the backing
    scroll_->setWidgetResizable(false);
    resize(view_->size());
    scroll_->setGeometry(rect());
}

MenuWindow::~MenuWindow() = default;

void MenuWindow::place(QPoint topLeft, std::optional<QRect> avoid) {
    QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(topLeft, view_->size());
    const QRect frame = placeLevel(topLeft, view_->size(), available, avoid);
    setGeometry(frame);
    scroll_->setGeometry(0, 0, frame.width(), frame.height());
    view_->resize(frame.width(), view_->height());
}

void MenuWindow::scrollTo(const QRect& rowRect) {
    scroll_->ensureVisible(rowRect.center().x(), rowRect.center().y(), 0, rowRect.height() / 2);
}

void MenuWindow::handleKey(int key) {
    if (!session_) {
        return;
    }
    Session& session = *session_;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (QAction* item = view_->highlightedItem()) {
            if (item->menu() != nullptr) {
                session.openSubmenu(*item, *this);
            } else {
                session.choose(*item);
            }
        }
        break;
    case Qt::Key_Escape:
        session.closeAll();
        break;
    case Qt::Key_Left:
        if (depth_ > 0) {
            session.closeLevels(depth_ - 1);
        }
        break;
    case Qt::Key_Right:
        if (QAction* item = view_->highlightedItem();
            item != nullptr && item->menu() != nullptr && item->isEnabled()) {
            const int before = session.levelCount();
            session.openSubmenu(*item, *this);
            if (session.levelCount() > before) {
                session.level(session.levelCount() - 1)->view().moveHighlight(1);
            }
        }
        break;
    case Qt::Key_Down:
        view_->moveHighlight(1);
        break;
    case Qt::Key_Up:
        view_->moveHighlight(-1);
        break;
    default:
        break;
    }
}

void MenuWindow::hovered(QAction* item) {
    cancelPendingHover();
    if (!session_) {
        return;
    }
    const QPointer<QAction> target(item);
    const QPointer<MenuWindow> self(this);
    const auto action = [self, target] {
        if (!self || !self->session_) {
            return;
        }
        if (target && target->menu() != nullptr && target->isEnabled()) {
            self->session_->openSubmenu(*target, *self);
        } else {
            self->session_->closeLevels(self->depth_);
        }
    };
    if (session_->levelCount() > depth_ + 1) {
        // Switching away from an open submenu waits, so a pointer crossing other rows on its way into
        // the submenu does not switch it.
        const std::uint64_t ticket = hoverTicket_;
        session_->clock().schedule(submenuSwitchDelay, this, [self, ticket, action] {
            if (self && self->hoverTicket_ == ticket) {
                action();
            }
        });
    } else {
        action();
    }
}

void MenuWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (depth_ >= 1 && session_) {
        if (MenuWindow* parent = session_->level(depth_ - 1)) {
            parent->cancelPendingHover();
        }
    }
}

void MenuWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = session_ ? session_->appearance() : Appearance::light;
    if (corners_ == Corners::square) {
        // Every pixel covered, the outline exactly one point wide: the screen shows no clear pixel.
        painter.fillRect(rect(), DS::Color::border.resolve(appearance));
        painter.fillRect(rect().adjusted(1, 1, -1, -1), DS::Color::panel.resolve(appearance));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    painter.fillPath(background, DS::Color::panel.resolve(appearance));
    painter.setPen(QPen(DS::Color::border.resolve(appearance), 1));
    painter.drawPath(background);
}

} // namespace pelto::MenuPanel
