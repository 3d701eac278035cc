#include "editor/AgentSetup.h"

#include <string>

namespace pelto::AgentSetup {

std::string_view toString(Agent agent) {
    switch (agent) {
    case Agent::claude:
        return "claude";
    case Agent::codex:
        return "codex";
    case Agent::cursor:
        return "cursor";
    case Agent::openCode:
        return "openCode";
    case Agent::antigravity:
        return "antigravity";
    case Agent::copilot:
        return "copilot";
    case Agent::vsCode:
        return "vsCode";
    case Agent::other:
        return "other";
    }
    return {};
}

std::optional<Agent> fromString(std::string_view text) {
    for (const Agent agent : allCases)
        if (toString(agent) == text)
            return agent;
    return std::nullopt;
}

std::optional<Agent> app(std::string_view key) {
    for (const Agent agent : allCases) {
        if (agent == Agent::other)
            continue;
        std::string lower(toString(agent));
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (key.starts_with(lower))
            return agent;
    }
    return std::nullopt;
}

std::optional<std::string_view> mentionName(Agent agent) {
    switch (agent) {
    case Agent::openCode:
        return "opencode";
    case Agent::vsCode:
        return "vscode";
    case Agent::other:
        return std::nullopt;
    default:
        return toString(agent);
    }
}

} // namespace pelto::AgentSetup
