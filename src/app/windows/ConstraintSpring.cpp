#include "app/windows/ConstraintSpring.h"

#include "editor/EditorClock.h"

#include <cmath>

namespace pelto {

ConstraintSpring::ConstraintSpring(EditorClock& clock, std::function<double()> read,
                                   std::function<void(double)> write, QObject* parent)
    : QObject(parent), clock_(clock), read_(std::move(read)), write_(std::move(write)) {}

double ConstraintSpring::valueAt(double from, double target, double seconds) {
    return target + (from - target) * (1 + omega * seconds) * std::exp(-omega * seconds);
}

void ConstraintSpring::animate(double target) {
    stop();
    from_ = read_();
    target_ = target;
    if (std::abs(from_ - target) <= snapDistance) {
        write_(target);
        return;
    }
    start_ = clock_.now();
    running_ = true;
    const unsigned ticket = ticket_;
    clock_.schedule(tick, this, [this, ticket] { step(ticket); });
}

void ConstraintSpring::step(unsigned ticket) {
    if (ticket != ticket_) {
        return;
    }
    const double value = valueAt(from_, target_, clock_.now() - start_);
    if (std::abs(value - target_) < stopDistance) {
        running_ = false;
        write_(target_);
        return;
    }
    write_(value);
    clock_.schedule(tick, this, [this, ticket] { step(ticket); });
}

} // namespace pelto
