#pragma once

// The application delegate as the shell tests make it: no MCP server, no signal handlers, the
// tests' own clock, and tiles that draw nothing on an executor the test controls.

#include "../windows/WindowTestSupport.h"

#include "app/shell/AppDelegate.h"

#include <filesystem>
#include <memory>

namespace pelto::shelltest {

inline AppDelegate::Options quietOptions(const std::filesystem::path& backups,
                                         std::shared_ptr<EditorClock> clock, TileExecutor& executor) {
    AppDelegate::Options options;
    options.backups = backups;
    options.mcpServer = false;
    options.signals = false;
    options.clock = std::move(clock);
    options.renderer = std::make_shared<windowtest::NullRenderer>();
    options.executor = &executor;
    return options;
}

} // namespace pelto::shelltest
