#include "ui/controls/OptionScrubArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace pelto {

OptionScrubArea::OptionScrubArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        // The pointer's entry into the field, not into this area (which is invisible to the pointer
        // while Alt is up), starts the watch on the modifier keys.
        parent->installEventFilter(this);
    }
}

OptionScrubArea::~OptionScrubArea() {
    start_.reset();
    leave();
}

void OptionScrubArea::setEnabledForScrub(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (!enabled && !start_) {
        dropCursor();
    }
    updateHitTesting(QGuiApplication::keyboardModifiers());
}

void OptionScrubArea::updateHitTesting(Qt::KeyboardModifiers modifiers) {
    const bool takes = enabled_ && ((modifiers & Qt::AltModifier) || start_);
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

void OptionScrubArea::setResizeCursor() {
    if (!cursorSet_) {
        QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
        cursorSet_ = true;
    }
}

void OptionScrubArea::dropCursor() {
    // Taking the area's cursor off the stack shows the one of the view below again: the label's
    // resize cursor over the label column, the text's I-beam elsewhere.
    if (cursorSet_) {
        QGuiApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

void OptionScrubArea::updateCursor(Qt::KeyboardModifiers modifiers) {
    if (enabled_ && (modifiers & Qt::AltModifier)) {
        setResizeCursor();
    } else {
        dropCursor();
    }
}

void OptionScrubArea::enter() {
    inside_ = true;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    updateHitTesting(modifiers);
    updateCursor(modifiers);
    if (!monitoring_) {
        qApp->installEventFilter(this);
        monitoring_ = true;
    }
}

void OptionScrubArea::leave() {
    inside_ = false;
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
    if (!start_) {
        dropCursor();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
}

bool OptionScrubArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Enter:
            enter();
            break;
        case QEvent::Leave:
            leave();
            break;
        case QEvent::Hide:
            start_.reset();
            scrubbing_ = false;
            leave();
            break;
        default:
            break;
        }
        return false;
    }
    // The monitor: installed on the application while the pointer is inside, it follows the modifier
    // keys (and the modifiers that pointer events carry) and passes every event on unchanged.
    if (!inside_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        Qt::KeyboardModifiers modifiers = key->modifiers();
        if (key->key() == Qt::Key_Alt) {
            modifiers.setFlag(Qt::AltModifier, event->type() == QEvent::KeyPress);
        }
        updateHitTesting(modifiers);
        updateCursor(modifiers);
        break;
    }
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        const Qt::KeyboardModifiers modifiers = static_cast<QInputEvent*>(event)->modifiers();
        updateHitTesting(modifiers);
        if (!start_) {
            updateCursor(modifiers);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void OptionScrubArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_) {
        event->ignore();
        return;
    }
    start_ = event->scenePosition().x();
    scrubbing_ = false;
    fine_ = event->position().x() < fineWidth_;
    updateHitTesting(event->modifiers());
    event->accept(); // not passed on: the text below does not take the press
}

void OptionScrubArea::mouseMoveEvent(QMouseEvent* event) {
    if (!start_) {
        return;
    }
    const double distance = event->scenePosition().x() - *start_;
    if (!scrubbing_ && std::abs(distance) < threshold) {
        return;
    }
    scrubbing_ = true;
    setResizeCursor();
    report(distance, NumberEdit::Phase::live);
}

void OptionScrubArea::mouseReleaseEvent(QMouseEvent* event) {
    if (!start_ || event->button() != Qt::LeftButton) {
        return;
    }
    const double from = *start_;
    start_.reset();
    if (scrubbing_) {
        scrubbing_ = false;
        report(event->scenePosition().x() - from, NumberEdit::Phase::commit);
    }
    if (!inside_) {
        leave();
    } else {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        updateHitTesting(modifiers);
        updateCursor(modifiers);
    }
}

void OptionScrubArea::report(double distance, NumberEdit::Phase phase) {
    if (onScrub) {
        const Report scrub = onScrub; // the receiver may rebuild the field
        scrub(distance, phase, fine_);
    }
}

} // namespace pelto
