#include "ui/controls/MenuPanel.h"

#include "editor/EditorClock.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/TranslucentWindows.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace pelto::MenuPanel {

ItemState stateOf(const QAction& action) {
    if (action.isCheckable() && action.isChecked()) {
        return ItemState::on;
    }
    if (action.property("menuMixed").toBool()) {
        return ItemState::mixed;
    }
    return ItemState::off;
}

QString shortcutText(const QAction& action) {
    const QKeySequence sequence = action.shortcut();
    if (sequence.isEmpty()) {
        return {};
    }
    return QKeySequence(sequence[0]).toString(QKeySequence::PortableText);
}

QRect placeLevel(QPoint topLeft, QSize content, const QRect& available, std::optional<QRect> avoid) {
    const double left = available.x() + 4;
    const double top = available.y() + 4;
    const double right = available.x() + available.width() - 4;
    const double bottom = available.y() + available.height() - 4;
    const double w = content.width();
    const double h = std::min(bottom - top, static_cast<double>(content.height()));
    double x = topLeft.x();
    double y = topLeft.y();
    if (x + w > right) {
        x = avoid ? avoid->x() - w + 4 : right - w;
    }
    x = std::max(x, left);
    if (y + h > bottom) {
        y = bottom - h;
    }
    y = std::max(y, top);
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(w),
                 static_cast<int>(h));
}

Session::Session(std::shared_ptr<EditorClock> clock) : clock_(std::move(clock)) {}

Session::~Session() {
    closeAll();
}

MenuWindow* Session::level(int depth) const {
    return depth >= 0 && depth < levelCount() ? levels_[static_cast<std::size_t>(depth)].get() : nullptr;
}

void Session::popUp(QMenu& menu, QAction* positioning, QPoint point, QWidget* view, int minimumWidth) {
    const QPoint global = view != nullptr ? view->mapToGlobal(point) : point;
    const QWidget* window = view != nullptr ? view->window() : nullptr;
    const Appearance appearance =
        appearanceOf(window != nullptr ? window->palette() : QApplication::palette());
    open(menu, global, positioning, std::max(minimumWidth, menu.minimumWidth()), appearance);
}

namespace {

/// Lets a menu fill itself in before it shows, as QMenu's own users expect.
void prepare(QMenu& menu) {
    Q_EMIT menu.aboutToShow();
}

} // namespace

std::unique_ptr<MenuWindow> Session::makeLevel(QMenu& menu, int depth, int minimumWidth) {
    auto view = std::make_unique<MenuView>(menu, minimumWidth, appearance_);
    return std::make_unique<MenuWindow>(*this, std::move(view), depth,
                                        rounded_ ? Corners::rounded : Corners::square);
}

bool Session::roundedAt(QPoint point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    return TranslucentWindows::blend(screen != nullptr ? screen : QGuiApplication::primaryScreen());
}

void Session::open(QMenu& menu, QPoint topLeft, QAction* positioning, int minimumWidth,
                   Appearance appearance) {
    closeAll();
    appearance_ = appearance;
    rounded_ = roundedAt(topLeft);
    prepare(menu);
    std::unique_ptr<MenuWindow> root = makeLevel(menu, 0, minimumWidth);
    if (positioning != nullptr) {
        if (const std::optional<int> top = root->view().rowTop(positioning)) {
            topLeft.ry() -= *top; // the item's row lands on the point (y grows downwards here)
        }
    }
    root->place(topLeft, std::nullopt);
    root->show();
    levels_.push_back(std::move(root));
    install();
}

void Session::openSubmenu(QAction& item, MenuWindow& from) {
    QMenu* submenu = item.menu();
    if (submenu == nullptr) {
        return;
    }
    closeLevels(from.depth());
    prepare(*submenu);
    std::unique_ptr<MenuWindow> level = makeLevel(*submenu, from.depth() + 1, 0);
    const int rowTop = from.view().rowTop(&item).value_or(0);
    const QPoint rowOnScreen = from.view().mapToGlobal(QPoint(0, rowTop));
    const QRect parent = from.geometry();
    // The submenu's first row lines up with the parent's row: rows start `inset` below the top.
    level->place(QPoint(parent.x() + parent.width() - 4, rowOnScreen.y() - inset), parent);
    level->show();
    levels_.push_back(std::move(level));
}

void Session::choose(QAction& item) {
    if (!item.isEnabled() || item.menu() != nullptr || item.isSeparator()) {
        return;
    }
    closeAll();
    // The action runs on the next turn, after the menu has gone, and not at all if the item has.
    QPointer<QAction> target(&item);
    clock_->schedule(0, &item, [target] {
        if (target) {
            target->trigger();
        }
    });
}

void Session::closeLevels(int aboveDepth) {
    while (!levels_.empty() && levels_.back()->depth() > aboveDepth) {
        // A level may be closing from inside its own event handler: it goes on the next turn.
        MenuWindow* level = levels_.back().release();
        levels_.pop_back();
        level->hide();
        level->deleteLater();
    }
}

void Session::closeAll() {
    closeLevels(-1);
    uninstall();
}

void Session::install() {
    if (!installed_) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
    if (!resign_) {
        resign_ =
            connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
                if (s != Qt::ApplicationActive) {
                    closeAll();
                }
            });
    }
}

void Session::uninstall() {
    if (installed_) {
        qApp->removeEventFilter(this);
        installed_ = false;
    }
    if (resign_) {
        disconnect(resign_);
        resign_ = {};
    }
}

bool Session::isLevelWindow(const QObject* object) const {
    for (const auto& level : levels_) {
        if (object == level.get() || object == level->windowHandle()) {
            return true;
        }
        if (const auto* widget = qobject_cast<const QWidget*>(object);
            widget != nullptr && widget->window() == level.get()) {
            return true;
        }
    }
    return false;
}

bool Session::eventFilter(QObject* watched, QEvent* event) {
    if (levels_.empty()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        if (isLevelWindow(watched)) {
            return false; // clicks and scrolling inside a menu work
        }
        const bool leftPress =
            event->type() != QEvent::Wheel && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        closeAll();
        // The click that dismisses a menu does nothing else; a right click goes on, so it can open the
        // next context menu at once.
        return leftPress;
    }
    case QEvent::ShortcutOverride:
        event->accept(); // no shortcut fires while a menu is open
        return true;
    case QEvent::KeyPress: {
        // Every key goes to the deepest level; no other window sees it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        levels_.back()->handleKey(key);
        return true;
    }
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

QImage Session::image(QMenu& menu, Appearance appearance, double scale) {
    const Appearance saved = appearance_;
    const bool savedRounded = rounded_;
    appearance_ = appearance;
    rounded_ = true; // a picture keeps its alpha, so it shows the designed outline
    prepare(menu);
    std::unique_ptr<MenuWindow> level = makeLevel(menu, 0, 0);
    QImage out(level->size() * scale, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    level->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    appearance_ = saved;
    rounded_ = savedRounded;
    return out;
}

} // namespace pelto::MenuPanel
