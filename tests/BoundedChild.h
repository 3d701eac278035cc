#pragma once

// Runs one case of a hostile-input test in a forked child under a time limit, so that a case that
// hangs (a pipe where a file should be) or overflows the stack fails with its name instead of holding
// or ending the whole test program. The parent never sleeps: it waits on a pipe the child holds open,
// whose end comes when the child exits or when the limit passes.
//
//     const std::string outcome = testing::runBounded([&] { return checkCase(c); });
//     EXPECT_EQ(outcome, "") << c.label;

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace pelto::testing {

/// What the child reported: the body's own text ("" for a pass) or why the child did not finish.
/// The body runs in a copy of the process, so it reports through its result, never through
/// assertions.
inline std::string runBounded(const std::function<std::string()>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("threw: ") + e.what();
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    bool hung = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            hung = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // the child closed its end: it exited
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    if (hung)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (hung)
        return "hung past " + std::to_string(limit.count()) + " ms";
    if (WIFSIGNALED(status))
        return "crashed with signal " + std::to_string(WTERMSIG(status)) +
               (report.empty() ? "" : ": " + report);
    return report;
}

} // namespace pelto::testing
