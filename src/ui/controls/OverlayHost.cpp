#include "ui/controls/OverlayHost.h"

#include "editor/EditorClock.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace pelto {

namespace {

const char* const columnProperty = "overlayColumn";

/// Whether `widget` sits in a window: a top-level widget above it.
bool inWindow(const QWidget* widget) {
    return widget != nullptr && widget->window() != widget;
}

} // namespace

/// Watches the mouse while a press on the anchor suppresses requests: a later left release ends the
/// suppression after a grace period, any later press at once. Events not later than the press that
/// started it (that press itself, seen again by this filter) are left alone. Never consumes an event.
class OverlayHost::ReleaseMonitor final : public QObject {
public:
    ReleaseMonitor(OverlayHost& host, std::optional<quint64> after, std::uint64_t generation)
        : QObject(&host), host_(host), after_(after), generation_(generation) {
        qApp->installEventFilter(this);
    }
    ~ReleaseMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Mouse events are read where they enter, at the platform window: once each.
        if (!watched->isWindowType()) {
            return false;
        }
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (after_ && mouse->timestamp() <= *after_) {
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            if (mouse->button() == Qt::LeftButton) {
                OverlayHost& host = host_;
                const std::uint64_t generation = generation_;
                host_.later(OverlayHost::releaseGrace, [&host, generation] {
                    if (host.generation_ == generation) {
                        host.endSuppressing();
                    }
                });
            }
        } else {
            host_.endSuppressing();
        }
        return false;
    }

private:
    OverlayHost& host_;
    std::optional<quint64> after_;
    std::uint64_t generation_;
};

OverlayHost::OverlayHost(OverlayManager& manager, QWidget& anchor, int width, OverlayPlacement placement)
    : QObject(&anchor), manager_(&manager), anchor_(&anchor), width_(width), placement_(placement) {
    anchor.installEventFilter(this);
}

OverlayHost::~OverlayHost() {
    // Torn down with its anchor or by its owner: the overlay closes and the flag is left as it is.
    endSuppressing();
    dropController();
}

void OverlayHost::later(double delay, std::function<void()> task) {
    if (manager_ != nullptr) {
        // The host is the guard: a task whose host is gone never runs.
        manager_->clock().schedule(delay, this, std::move(task));
    }
}

void OverlayHost::publishColumn(QWidget& column) {
    column.setProperty(columnProperty, true);
}

void OverlayHost::setPresented(bool presented) {
    presented_ = presented;
    update();
}

void OverlayHost::update() {
    if (!presented_) {
        dropController(); // closed by the flag: the flag is not written again
        return;
    }
    if (suppressing_) {
        // The anchor's own action, on the release of the press that closed the overlay.
        endSuppressing();
        resetFlagLater();
        return;
    }
    if (controller_ != nullptr && controller_->isOpen()) {
        controller_->setContent(chromedContent()); // width and placement of an open overlay stay
        return;
    }
    if (inWindow(anchor_)) {
        open();
    } else {
        // A widget shown with its flag already true: open once it is in a window.
        later(0, [this] { open(); });
    }
}

std::unique_ptr<QWidget> OverlayHost::chromedContent() {
    std::unique_ptr<QWidget> built = content ? content() : nullptr;
    auto chrome = std::make_unique<OverlayChrome>(built ? std::move(built) : std::make_unique<QWidget>());
    const QPointer<OverlayHost> self(this);
    chrome->close = [self] {
        if (self && self->controller_ != nullptr) {
            self->controller_->close();
        }
    };
    return chrome;
}

void OverlayHost::open() {
    if (!inWindow(anchor_) || controller_ != nullptr || !presented_ || manager_ == nullptr) {
        return;
    }
    QWidget* column = nullptr;
    for (QWidget* w = anchor_; w != nullptr; w = w->parentWidget()) {
        if (w->property(columnProperty).toBool()) {
            column = w;
            break;
        }
    }
    controller_ = std::make_unique<OverlayController>(*manager_, width_, placement_);
    controller_->setContent(chromedContent());
    const QPointer<OverlayHost> self(this);
    controller_->onClosed = [self] {
        if (!self || self->controller_ == nullptr) {
            return;
        }
        // The controller is still running its close: it goes at the next turn.
        self->controller_.release()->deleteLater();
        self->resetFlagLater();
    };
    controller_->onAnchorClick = [self] {
        if (self) {
            self->suppressUntilRelease();
        }
    };
    controller_->show(anchor_, column);
    if (controller_ != nullptr && !controller_->isOpen()) {
        controller_.reset(); // no window to show in: the next update tries again
    }
}

void OverlayHost::dropController() {
    if (controller_ == nullptr) {
        return;
    }
    OverlayController* controller = controller_.release();
    controller->onClosed = nullptr;
    controller->close();
    controller->deleteLater();
}

void OverlayHost::resetFlagLater() {
    const QPointer<OverlayHost> self(this);
    later(0, [self] {
        if (self->presented_) {
            self->presented_ = false;
            if (self->onPresentedChanged) {
                self->onPresentedChanged(false);
            }
            if (self) { // the opener may have let the host go
                self->update();
            }
        }
    });
}

void OverlayHost::suppressUntilRelease() {
    suppressing_ = true;
    const std::uint64_t generation = ++generation_;
    if (releaseMonitor_ != nullptr) {
        releaseMonitor_->deleteLater();
    }
    // The press being handled, when there is one, is not the release or the next press.
    const std::optional<quint64> press = manager_ != nullptr ? manager_->pressTimestamp() : std::nullopt;
    releaseMonitor_ = new ReleaseMonitor(*this, press, generation);
    later(suppressionLimit, [this, generation] {
        if (generation_ == generation) {
            endSuppressing();
        }
    });
}

void OverlayHost::endSuppressing() {
    suppressing_ = false;
    if (releaseMonitor_ != nullptr) {
        // It may be the caller: stop it now, free it at the next turn.
        qApp->removeEventFilter(releaseMonitor_);
        releaseMonitor_->deleteLater();
        releaseMonitor_ = nullptr;
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && event->type() == QEvent::ParentChange && !inWindow(anchor_)) {
        // Out of its window; one taken out and put back within the same turn keeps its overlay.
        later(0, [this] {
            if (!inWindow(anchor_) && controller_ != nullptr) {
                controller_->close(); // and the flag resets through onClosed
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelto
