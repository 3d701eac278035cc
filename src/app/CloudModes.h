#pragma once

// The one-shot command-line modes' sharing services ("--cloud-schema", "--lookup", "--whoami",
// "--publish-update", "--latest-update"), on the sharing store this profile is set up for.

#include "app/shell/AppLaunch.h"

namespace pelto {

[[nodiscard]] AppLaunch::CloudModes cloudModes(const std::vector<std::string>& args);

} // namespace pelto
