#pragma once

// The installation's MCP access token: 32 random bytes as 64 hexadecimal digits, kept in the file
// "mcp-token" of the user's Pelto config folder ($XDG_CONFIG_HOME/pelto, mode 0600). The server
// requires it as a bearer token on every request; the stdio bridge and the agent configurations that
// the program writes read it from there.

#include <optional>
#include <string>

namespace pelto::AccessToken {

/// "$XDG_CONFIG_HOME/pelto/mcp-token" (~/.config when the variable is unset).
[[nodiscard]] std::string path();
/// The stored token, made and stored first when there is none (or the file holds no token). Nothing
/// when it can neither be read nor written.
[[nodiscard]] std::optional<std::string> loadOrCreate(const std::string& file = path());
/// The stored token, without making one.
[[nodiscard]] std::optional<std::string> load(const std::string& file = path());

} // namespace pelto::AccessToken
