#pragma once

// The coding agents the program can set up to work with it, in the order they are offered.

#include <array>
#include <optional>
#include <string_view>

namespace pelto::AgentSetup {

enum class Agent { claude, codex, cursor, openCode, antigravity, copilot, vsCode, other };

inline constexpr std::array<Agent, 8> allCases = {Agent::claude,   Agent::codex,       Agent::cursor,
                                                  Agent::openCode, Agent::antigravity, Agent::copilot,
                                                  Agent::vsCode,   Agent::other};

/// The stored name of an agent ("claude", "openCode", "vsCode", ...).
[[nodiscard]] constexpr std::string_view rawValue(Agent agent) {
    constexpr std::array<std::string_view, 8> names = {"claude",      "codex",   "cursor", "openCode",
                                                       "antigravity", "copilot", "vsCode", "other"};
    return names[static_cast<std::size_t>(agent)];
}

[[nodiscard]] constexpr std::optional<Agent> agent(std::string_view raw) {
    for (Agent a : allCases)
        if (rawValue(a) == raw)
            return a;
    return std::nullopt;
}

/// The name under which people mention the agent in comments ("@claude"); none for `other`.
[[nodiscard]] constexpr std::optional<std::string_view> mentionName(Agent agent) {
    constexpr std::array<std::string_view, 7> names = {"claude",      "codex",   "cursor", "opencode",
                                                       "antigravity", "copilot", "vscode"};
    if (agent == Agent::other)
        return std::nullopt;
    return names[static_cast<std::size_t>(agent)];
}

} // namespace pelto::AgentSetup
