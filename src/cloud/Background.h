#pragma once

// Store calls keep off the main thread; their answers come back to it, where the objects that asked
// for them live.

#include <functional>

class QObject;

namespace pelto {

/// Runs `work` through `executor`, or on the global thread pool when there is none, then calls the
/// function it returns on the main thread unless `owner`, which lives there, is gone by then.
void runInBackground(QObject* owner, const std::function<void(std::function<void()>)>& executor,
                     std::function<std::function<void()>()> work);

/// Runs `work` on a thread of its own, ignoring its errors, and waits for it at most `timeout`
/// seconds: on the way out an unreachable store must not keep the program from quitting.
void runWaitingAtMost(double timeout, std::function<void()> work);

} // namespace pelto
