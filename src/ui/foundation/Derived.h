#pragma once

// How a panel reads the editor: an immutable, comparable snapshot of exactly what the panel shows,
// rebuilt on a later turn of the event loop after the editor's ticks, with bursts of events folded
// into one rebuild, an optional throttle between rebuilds, and `valueChanged` only when the rebuilt
// snapshot differs from the last one. Panels draw from `value()` and change the document through the
// editor's own operations.
//
//     Derived<std::int64_t> revision(editor, {.on = {EditorTick::revision}},
//                                    [](const Editor& e) { return e.revision(); });
//     QObject::connect(&revision, &DerivedBase::valueChanged, view, [&] { view->update(); });
//
// Nothing refers from a Derived to the editor but a guarded pointer, and queued rebuilds are guarded
// by the Derived: when either goes, pending work does nothing and the last snapshot stays.

#include "ui/foundation/EditorTicks.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace pelto {

class Editor;

struct DerivedTriggers {
    /// Rebuild on the next turn after these.
    std::vector<EditorTick> on = {};
    /// Rebuild no sooner than 1 ms after these, so an `on` event in that millisecond joins the rebuild.
    std::vector<EditorTick> deferred = {};
    /// The least spacing in seconds between the starts of two rebuilds, asked when one is scheduled;
    /// none means 0, and a negative answer acts as 0.
    std::function<double(const Editor&)> throttle = {};
};

/// The scheduling half of `Derived`, independent of the snapshot type.
class DerivedBase : public QObject {
    Q_OBJECT
public:
    static constexpr double deferredDelay = 0.001;

    ~DerivedBase() override;
    [[nodiscard]] bool isScheduled() const { return scheduled_; }
    /// How many times the snapshot was computed, the first time included.
    [[nodiscard]] int computeCount() const { return computeCount_; }

Q_SIGNALS:
    /// The snapshot changed; sent after the new one is stored.
    void valueChanged();

protected:
    DerivedBase(Editor& editor, DerivedTriggers triggers);
    /// Subscribes to the triggers; called by the derived constructor once the first snapshot is held.
    void start();
    /// Builds the snapshot and stores it; true when it differs from the previous one.
    virtual bool rebuild(const Editor& editor) = 0;
    void countCompute() { ++computeCount_; }

private:
    void schedule(double minimumDelay);
    void refresh();

    QPointer<Editor> editor_;
    DerivedTriggers triggers_;
    bool scheduled_ = false;
    double lastRefresh_;
    int computeCount_ = 0;
};

template <typename V> class Derived final : public DerivedBase {
public:
    using Compute = std::function<V(const Editor&)>;

    /// Holds `compute(editor)` at once and rebuilds it after the triggers.
    Derived(Editor& editor, DerivedTriggers triggers, Compute compute)
        : DerivedBase(editor, std::move(triggers)), compute_(std::move(compute)), value_(first(editor)) {
        start();
    }

    [[nodiscard]] const V& value() const { return value_; }

private:
    V first(const Editor& editor) {
        countCompute();
        return compute_(editor);
    }
    bool rebuild(const Editor& editor) override {
        countCompute();
        V next = compute_(editor);
        if (next == value_) {
            return false;
        }
        value_ = std::move(next);
        return true;
    }

    Compute compute_;
    V value_;
};

} // namespace pelto
