#pragma once

// The one-shot command-line modes' sharing services ("--cloud-schema", "--lookup", "--whoami",
// "--publish-update", "--latest-update") and the updater's releases, on the sharing store this
// profile is set up for.

#include "app/shell/AppLaunch.h"

#include <memory>

namespace pelto {

[[nodiscard]] AppLaunch::CloudModes cloudModes(const std::vector<std::string>& args);

class ReleaseSource;
class SettingsStore;
/// The updater's releases from the profile's sharing store; none when no store is set up.
[[nodiscard]] std::unique_ptr<ReleaseSource> cloudReleaseSource(SettingsStore& settings);

} // namespace pelto
