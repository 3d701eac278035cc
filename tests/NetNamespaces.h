#pragma once

// Network namespaces that a test makes for itself and removes when it ends, so that its traffic
// stays between them. Making them needs root and ip (iproute2); tests skip with `whyUnavailable`.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pelto::netnstesting {

/// Runs a shell command with its output dropped; true when it exits with 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Why namespaces cannot be made here, empty when they can. `tools` are further commands the test
/// needs, each with the package that brings it.
inline std::string whyUnavailable(const std::vector<std::pair<std::string, std::string>>& tools = {}) {
    if (::geteuid() != 0)
        return "needs root to make network namespaces";
    if (!run("command -v ip"))
        return "needs ip (iproute2)";
    for (const auto& [command, package] : tools)
        if (!run("command -v " + command))
            return "needs " + command + " (" + package + ")";
    const std::string probe = "nsprobe" + std::to_string(::getpid());
    if (!run("ip netns add " + probe))
        return "cannot make network namespaces here (no CAP_NET_ADMIN?)";
    // Making one is not enough: a chroot (as a container builder runs) makes them but cannot enter
    // them, since entering remounts /sys. Every test runs its commands inside, so that is the probe.
    const bool enters = run("ip netns exec " + probe + " true");
    run("ip netns del " + probe);
    if (!enters)
        return "cannot enter network namespaces here (ip netns exec fails, as in a chroot)";
    return {};
}

/// The namespaces of one test, named prefix, role and process number; the last made goes first.
/// A command that fails is a test failure, and `ok` stays false after it so that later commands,
/// which would fail for the same reason, are not run.
class Namespaces {
public:
    explicit Namespaces(std::string prefix) : prefix_(std::move(prefix)) {}
    ~Namespaces() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            run("ip netns del " + *it);
    }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    [[nodiscard]] std::string ns(const std::string& role) const { return prefix_ + role + suffix_; }

    void sh(const std::string& command) {
        if (ok && !run(command)) {
            ADD_FAILURE() << "failed: " << command;
            ok = false;
        }
    }
    void in(const std::string& role, const std::string& command) {
        sh("ip netns exec " + ns(role) + " " + command);
    }
    /// Makes the namespace of `role` with its loopback up.
    void add(const std::string& role) {
        sh("ip netns add " + ns(role));
        if (ok)
            made_.push_back(ns(role));
        in(role, "ip link set lo up");
    }

    bool ok = true;

private:
    std::string prefix_;
    std::string suffix_ = std::to_string(::getpid() % 100000);
    std::vector<std::string> made_;
};

} // namespace pelto::netnstesting
