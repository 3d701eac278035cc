#pragma once

// The coding agents the application can set up, in the order the set-up offers them. Only the
// enumeration and its names live here, below both the panels (avatars, app icons, the agents block)
// and the agent runner, so one type names an agent everywhere; the set-up itself belongs to the
// runner.

#include <array>
#include <optional>
#include <string_view>

namespace pelto::AgentSetup {

enum class Agent { claude, codex, cursor, openCode, antigravity, copilot, vsCode, other };

inline constexpr std::array<Agent, 8> allCases{Agent::claude,   Agent::codex,       Agent::cursor,
                                               Agent::openCode, Agent::antigravity, Agent::copilot,
                                               Agent::vsCode,   Agent::other};

/// The raw values: "claude", "codex", "cursor", "openCode", "antigravity", "copilot", "vsCode", "other".
[[nodiscard]] std::string_view toString(Agent agent);
[[nodiscard]] std::optional<Agent> fromString(std::string_view text);

/// The known tool an agent key names: the first case (in order, `other` aside) whose lower-cased raw
/// value begins the key, compared case-sensitively ("claude-code" is claude, "vscode-copilot" is
/// vsCode, "Claude" and "gemini" are none).
[[nodiscard]] std::optional<Agent> app(std::string_view key);

/// The name under which people mention the agent in comments ("claude" for "@claude"); none for
/// `other`.
[[nodiscard]] std::optional<std::string_view> mentionName(Agent agent);

} // namespace pelto::AgentSetup
