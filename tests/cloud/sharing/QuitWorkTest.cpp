// Store calls on the way out: started together, waited for together at most a limit, and let go
// (not cancelled) when the store does not answer. The limits are given by the test; nothing here
// measures time.

#include "cloud/Background.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quitworktest {

using namespace pelto;

/// Calls that wait until the test opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    int finished = 0;

    std::function<void()> call() {
        return [this] {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            ++finished;
            changed.notify_all();
        };
    }
    bool waitFor(int& counter, int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return counter == count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(QuitWork, UnansweredCallsAreLetGoAtTheLimitAndStillFinishLater) {
    Gate gate;
    {
        QuitWork quit;
        for (int i = 0; i < 3; ++i)
            quit.start(gate.call());
        // All three run at once: none waits for another to be answered.
        ASSERT_TRUE(gate.waitFor(gate.entered, 3));
        EXPECT_FALSE(quit.waitAtMost(0));
        EXPECT_EQ(quit.running(), 3);
    } // the waiter goes first, as a quitting program's does
    gate.release();
    EXPECT_TRUE(gate.waitFor(gate.finished, 3));
}

TEST(QuitWork, AnsweredAndFailingCallsEndTheWait) {
    QuitWork quit;
    int done = 0;
    quit.start([&done] { ++done; });
    quit.start([] { throw std::runtime_error("the store refused"); });
    EXPECT_TRUE(quit.waitAtMost(60));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(quit.running(), 0);
    EXPECT_TRUE(QuitWork().waitAtMost(0)); // nothing started: nothing to wait for
}

TEST(QuitWork, PoolsAreWaitedForAtMostWhatIsLeftOfTheQuit) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    struct Case {
        const char* label;
        std::optional<steady_clock::time_point> quitBy;
        int expected;
    };
    const Case cases[] = {
        {"not quitting", std::nullopt, 3000},
        {"the quit's limit has passed", now - hours(1), 0},
        {"a limit further away than the usual wait", now + hours(1), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(poolWaitMilliseconds(c.quitBy, 3000), c.expected);
    }
}

} // namespace quitworktest
