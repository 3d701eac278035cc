// The crash test's child process: one editor tracked by autosave on a fake clock, driven by lines on
// standard input, each answered by "ok" on standard output:
//
//     edit <name>     adds a rectangle named <name> as one undo step
//     advance <s>     moves the clock by <s> seconds and waits for the backup writer
//
// SIGTERM, SIGINT and SIGHUP flush every pending backup and end the process with status 0. The
// parent kills it with SIGKILL between edits to show what a crash leaves behind.
//
//     pelto_autosave_child <backup directory>

#include "editor/Editor.h"
#include "services/Autosave.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void answer() {
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pelto_autosave_child <backup directory>\n", stderr);
        return 2;
    }
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);

    auto clock = std::make_shared<pelto::FakeClock>();
    pelto::Editor editor(pelto::Document(), clock);
    pelto::Autosave autosave(argv[1], 2, 20, clock);
    autosave.track(editor);
    answer();

    std::string pending;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            autosave.flush();
            return 0;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return 0;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("edit ", 0) == 0) {
                const std::string name = line.substr(5);
                editor.perform("Add " + name, [&](pelto::Document& d) {
                    d.create(pelto::NodeKind::rectangle, name, d.pages().front(), std::nullopt,
                             [](pelto::Node&) {});
                });
            } else if (line.rfind("advance ", 0) == 0) {
                clock->advance(std::stod(line.substr(8)));
                autosave.waitUntilIdle();
            }
            answer();
        }
    }
}
