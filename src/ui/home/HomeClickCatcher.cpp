#include "ui/home/HomeClickCatcher.h"

#include <QLineF>

namespace pelto {

void HomeClickCatcher::mouseDown(QPointF at, int clickCount, Qt::KeyboardModifiers modifiers) {
    down_ = at;
    downCount_ = clickCount;
    pendingClick_.reset();
    if (clickCount >= 2) {
        if (handlers_.onDoubleClick) {
            handlers_.onDoubleClick();
        }
        return;
    }
    if (handlers_.selected && handlers_.drag && !(modifiers & Qt::ShiftModifier)) {
        pendingClick_ = modifiers;
        return;
    }
    if (handlers_.onClick) {
        handlers_.onClick(modifiers);
    }
}

void HomeClickCatcher::mouseUp() {
    down_.reset();
    if (pendingClick_) {
        const Qt::KeyboardModifiers held = *pendingClick_;
        pendingClick_.reset();
        if (handlers_.onClick) {
            handlers_.onClick(held);
        }
    }
}

std::optional<std::vector<std::string>> HomeClickCatcher::mouseDragged(QPointF at) {
    if (dragging_ || !down_ || downCount_ != 1 || !handlers_.drag) {
        return std::nullopt;
    }
    std::vector<std::string> paths = handlers_.drag();
    if (paths.empty() || QLineF(*down_, at).length() < dragDistance) {
        return std::nullopt;
    }
    down_.reset();
    pendingClick_.reset();
    dragging_ = true;
    return paths;
}

bool HomeClickCatcher::dragEntered(const std::vector<std::string>& paths, bool fromHome) {
    accepted_.clear();
    if (handlers_.drop && fromHome && handlers_.drop->accepts) {
        accepted_ = handlers_.drop->accepts(paths);
    }
    if (handlers_.drop && handlers_.drop->targeted) {
        handlers_.drop->targeted(!accepted_.empty());
    }
    return !accepted_.empty();
}

void HomeClickCatcher::dragExited() {
    accepted_.clear();
    if (handlers_.drop && handlers_.drop->targeted) {
        handlers_.drop->targeted(false);
    }
}

bool HomeClickCatcher::performDrop() {
    std::vector<std::string> taken = std::move(accepted_);
    accepted_.clear();
    if (handlers_.drop && handlers_.drop->targeted) {
        handlers_.drop->targeted(false);
    }
    if (taken.empty() || !handlers_.drop) {
        return false;
    }
    if (handlers_.drop->perform) {
        handlers_.drop->perform(taken);
    }
    return true;
}

} // namespace pelto
