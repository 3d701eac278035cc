#include "app/windows/TabWindowHost.h"

#include "app/windows/HomeTab.h"
#include "app/windows/TabController.h"
#include "app/windows/TabStripView.h"
#include "ui/controls/SheetPlacement.h"
#include "ui/home/HomeStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace pelto {

TabWindowHost::TabWindowHost(QWidget* parent)
    : QWidget(parent, Qt::Window), strip_(new TabStripView(*this, this)), container_(new QWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minimumWidth, minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_->setFixedHeight(stripHeight);
    container_->setProperty(SheetPlacement::anchorProperty, true);
    column->addWidget(strip_);
    column->addWidget(container_, 1);
    auto* holder = new QVBoxLayout(container_);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);

    // Centred first, then the saved frame: a frame saved under the key replaces the centred default
    // from the second launch on. On a screen too small for the default (at a device ratio of 2 a
    // 2400 x 1600 screen is 1200 x 800) the window is placed by the window manager, which keeps the
    // frame it adds on the screen, and fits the screen once shown (`keepOnScreen`); centred there, the
    // window would be told to sit where its title bar is off the screen.
    resize(initialWidth, initialHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect centred(area.center() - QPoint(initialWidth / 2, initialHeight / 2), size());
        if (area.contains(centred))
            move(centred.topLeft());
    }
    const QSettings settings;
    const QByteArray frame = settings.value(QString::fromLatin1(frameKey)).toByteArray();
    if (!frame.isEmpty()) {
        restoreGeometry(frame);
    }
    setWindowTitle(QStringLiteral("Home"));
    beep = [] { QApplication::beep(); };
    installShortcuts();
}

QRect TabWindowHost::fittedFrame(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x =
        std::clamp(frame.x(), available.left(), available.left() + available.width() - size.width());
    const int y =
        std::clamp(frame.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

void TabWindowHost::keepOnScreen() {
    const QScreen* on = screen();
    if (!on || isMaximized() || isFullScreen()) {
        return;
    }
    // The frame the window manager adds fits as well, once its size is known: the title bar stays
    // reachable. move() places that frame, resize() the window inside it. All of it in the screen's
    // logical pixels, whatever its device ratio.
    const QMargins decorations = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    fittedMargins_ = decorations;
    const QRect fitted = fittedFrame(geometry().marginsAdded(decorations), on->availableGeometry());
    const QSize inside = fitted.marginsRemoved(decorations).size();
    // A screen smaller than the usual minimum still shows the whole window.
    setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(inside));
    if (inside != size()) {
        resize(inside);
    }
    // A window the window manager places itself is left where it puts it until its frame is known:
    // a position given now would be the window's own, and without the frame's size it could put the
    // title bar off the screen.
    if (fitted.topLeft() != pos() && (testAttribute(Qt::WA_Moved) || decorations != QMargins())) {
        move(fitted.topLeft());
    }
}

void TabWindowHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // New, restored and reopened windows alike: the screen is known once the window is shown.
    if (!event->spontaneous()) {
        keepOnScreen();
    }
}

void TabWindowHost::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager frames the window once it is on the screen (or once it starts later), and the
    // window moves into its frame: the frame's size is known from then on, and the window fits the
    // screen again with it.
    if (isVisible() && windowHandle() && windowHandle()->frameMargins() != fittedMargins_) {
        keepOnScreen();
    }
}

TabWindowHost::~TabWindowHost() {
    // The tabs own their root widgets, some of which sit in the container: drop the tabs first so
    // that no widget is deleted twice.
    active_ = nullptr;
    auto tabs = std::move(tabs_);
    tabs.clear();
}

void TabWindowHost::installShortcuts() {
    const auto add = [this](QKeySequence keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closeTab(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { cycle(+1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { cycle(+1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { cycle(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { cycle(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (newDocument) {
            newDocument();
        }
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (openDocument) {
            openDocument();
        }
    });
}

TabController& TabWindowHost::addTab(std::unique_ptr<TabController> tab) {
    TabController& added = *tab;
    added.setHost(this);
    added.rootWidget()->hide();
    tabs_.push_back(std::move(tab));
    activate(&added);
    raise();
    activateWindow();
    return added;
}

bool TabWindowHost::contains(const TabController* tab) const {
    return std::any_of(tabs_.begin(), tabs_.end(), [tab](const auto& each) { return each.get() == tab; });
}

TabController* TabWindowHost::tabOf(const QWidget* rootWidget) const {
    for (const auto& tab : tabs_) {
        if (tab->rootWidget() == rootWidget) {
            return tab.get();
        }
    }
    return nullptr;
}

void TabWindowHost::detachActive() {
    if (!active_) {
        return;
    }
    active_->detach();
    QWidget* root = active_->rootWidget();
    container_->layout()->removeWidget(root);
    root->hide();
}

void TabWindowHost::activate(TabController* tab) {
    const auto found =
        std::find_if(tabs_.begin(), tabs_.end(), [tab](const auto& each) { return each.get() == tab; });
    if (found == tabs_.end()) {
        return;
    }
    if (active_ != tab) {
        detachActive();
    }
    if (homeView_) {
        container_->layout()->removeWidget(homeView_);
        homeView_->hide();
    }
    active_ = tab;
    QWidget* root = tab->rootWidget();
    if (root->parentWidget() != container_ || container_->layout()->indexOf(root) < 0) {
        root->setParent(container_);
        container_->layout()->addWidget(root);
    }
    root->show();
    if (QWidget* focus = tab->focusTarget()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    updateWindowTitle();
    strip_->update();
    Q_EMIT tabsChanged();
}

void TabWindowHost::showHome() {
    detachActive();
    active_ = nullptr;
    if (!homeView_) {
        QPointer<TabWindowHost> self(this);
        homeView_ = HomeTab::makeView(
            [self](const std::string& path, bool keepHome) {
                if (self && self->openFromHome) {
                    self->openFromHome(path, keepHome);
                }
            },
            {}, container_, homeStore, homeThumbnails, homeDocumentCache, homeInbox);
    }
    if (homeStore) {
        // Files change while a document is in front: Home lists its place afresh whenever it shows.
        homeStore->reload();
    }
    if (container_->layout()->indexOf(homeView_) < 0) {
        container_->layout()->addWidget(homeView_);
    }
    homeView_->show();
    homeView_->setFocus(Qt::OtherFocusReason);
    updateWindowTitle();
    strip_->update();
    Q_EMIT tabsChanged();
}

void TabWindowHost::remove(TabController* tab) {
    const auto found =
        std::find_if(tabs_.begin(), tabs_.end(), [tab](const auto& each) { return each.get() == tab; });
    if (found == tabs_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - tabs_.begin());
    const bool hadActive = active_ != nullptr;
    std::unique_ptr<TabController> removed = std::move(*found);
    tabs_.erase(found);
    QWidget* root = removed->rootWidget();
    container_->layout()->removeWidget(root);
    root->hide();
    root->setParent(nullptr);
    if (active_ == removed.get()) {
        active_ = nullptr;
    }
    removed->setHost(nullptr);
    removed->didClose();
    removed.reset();

    if (tabs_.empty()) {
        showHome();
    } else if (!active_ && hadActive) {
        activate(tabs_[std::min(index, tabs_.size() - 1)].get());
    } else {
        strip_->update();
        Q_EMIT tabsChanged();
    }
}

void TabWindowHost::cycle(int offset) {
    const int n = static_cast<int>(tabs_.size()) + 1;
    int current = static_cast<int>(tabs_.size());
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == active_) {
            current = static_cast<int>(i);
        }
    }
    const int next = ((current + offset) % n + n) % n;
    if (next == n - 1) {
        showHome();
    } else {
        activate(tabs_[static_cast<std::size_t>(next)].get());
    }
}

void TabWindowHost::closeTab() {
    QWidget* key = QApplication::activeWindow();
    if (key && key != this) {
        key->close();
        return;
    }
    if (active_) {
        if (active_->confirmClose()) {
            remove(active_);
        }
        return;
    }
    if (!tabs_.empty()) {
        if (beep) {
            beep();
        }
        return;
    }
    close();
}

bool TabWindowHost::windowShouldClose() {
    if (busy && busy()) {
        if (explainBusy)
            explainBusy();
        else
            QApplication::beep();
        return false;
    }
    // Copied: a question may not change the list, but a tab's answer must not be read off a vector
    // that moved under it.
    std::vector<TabController*> order;
    for (const auto& tab : tabs_) {
        order.push_back(tab.get());
    }
    for (TabController* tab : order) {
        if (tab->hasUnsavedChanges() && !tab->confirmClose()) {
            return false;
        }
    }
    return true;
}

void TabWindowHost::windowWillClose() {
    auto closing = std::move(tabs_);
    tabs_.clear();
    active_ = nullptr;
    for (auto& tab : closing) {
        tab->setHost(nullptr);
        tab->detach();
        tab->didClose();
        Q_EMIT tabsChanged();
    }
    closing.clear();
}

void TabWindowHost::noteTabChanged(TabController& tab) {
    if (&tab == active_) {
        updateWindowTitle();
    }
    strip_->update();
    Q_EMIT tabsChanged();
}

void TabWindowHost::updateWindowTitle() {
    if (!active_) {
        setWindowTitle(QStringLiteral("Home"));
        setWindowModified(false);
        return;
    }
    // "[*]" is where the platform shows the modified mark; a literal one in a name is doubled.
    QString title = QString::fromStdString(active_->title());
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(active_->showsUnsavedMark());
}

void TabWindowHost::closeEvent(QCloseEvent* event) {
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    if (closing)
        closing();
    QSettings settings;
    settings.setValue(QString::fromLatin1(frameKey), saveGeometry());
    windowWillClose();
    event->accept();
}

} // namespace pelto
