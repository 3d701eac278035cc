#include "ui/foundation/Derived.h"

#include "editor/Editor.h"

#include <algorithm>

namespace pelto {

DerivedBase::DerivedBase(Editor& editor, DerivedTriggers triggers)
    : editor_(&editor), triggers_(std::move(triggers)), lastRefresh_(EditorClock::distantPast) {}

DerivedBase::~DerivedBase() = default;

void DerivedBase::start() {
    Editor* editor = editor_.data();
    QPointer<DerivedBase> self(this);
    for (EditorTick tick : triggers_.on) {
        connectTick(*editor, tick, this, [self] {
            if (self) {
                self->schedule(0);
            }
        });
    }
    for (EditorTick tick : triggers_.deferred) {
        connectTick(*editor, tick, this, [self] {
            if (self) {
                self->schedule(deferredDelay);
            }
        });
    }
    // Published properties tell a new subscriber their value at once; the first such subscription
    // schedules the one refresh a new snapshot gets, and the rest fold into it.
    const auto delivers = [](const std::vector<EditorTick>& ticks) {
        return std::any_of(ticks.begin(), ticks.end(), deliversOnSubscribe);
    };
    if (delivers(triggers_.on)) {
        schedule(0);
    } else if (delivers(triggers_.deferred)) {
        schedule(deferredDelay);
    }
}

void DerivedBase::schedule(double minimumDelay) {
    if (scheduled_) {
        return;
    }
    Editor* editor = editor_.data();
    if (editor == nullptr) {
        return;
    }
    scheduled_ = true;
    const double throttle = triggers_.throttle ? triggers_.throttle(*editor) : 0;
    EditorClock& clock = editor->clock();
    const double elapsed = clock.now() - lastRefresh_;
    const double delay = std::max(minimumDelay, throttle - elapsed);
    clock.schedule(delay, this, [this] { refresh(); });
}

void DerivedBase::refresh() {
    scheduled_ = false; // first, so events raised while rebuilding schedule another refresh
    Editor* editor = editor_.data();
    if (editor == nullptr) {
        return;
    }
    lastRefresh_ = editor->clock().now();
    if (rebuild(*editor)) {
        Q_EMIT valueChanged();
    }
}

} // namespace pelto
