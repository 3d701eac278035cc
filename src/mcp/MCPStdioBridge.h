#pragma once

// The stdio bridge ("pelto --mcp-stdio"): agent tools that speak MCP over standard input and output
// reach the running program through it. Each input line is one JSON-RPC message, posted to the
// program's loopback endpoint with the installation's bearer token (read from its file, so agents
// need no configuration); each answer is written as one line. Standard output carries JSON-RPC
// messages only: failures to reach the program become JSON-RPC errors with the request's id, and log
// lines go to standard error.
//
// A message is posted again only when no connection could be made at all: once a request may have
// reached the program it is never sent twice (a tool call could run twice), and a connection lost
// after sending is answered with an error.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace pelto::MCPStdioBridge {

struct Options {
    std::uint16_t port = 29331;
    /// The bearer token; read from the token file before every post when not given.
    std::optional<std::string> token;
    /// Posts after the first that found nobody listening, and the pause between them.
    int retries = 80;
    int retryIntervalMs = 250;
    /// How long one request may take before it counts as lost.
    int timeoutMs = 300000;
    /// Starts the program; run at most once per bridge process, before the first series of retries.
    std::function<void()> launch;
};

/// Relays until `in` ends; returns the exit status (0).
int run(std::istream& in, std::ostream& out, std::ostream& log, const Options& options);

/// The options of the installed program: the configured port and a launch of this executable.
[[nodiscard]] Options defaults();

} // namespace pelto::MCPStdioBridge
