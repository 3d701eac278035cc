#pragma once

// The Home move self-check of the onboarding check run ("--onboarding-snapshot"): real files in a
// fresh temporary folder moved through the Home mover while two documents are open on them, then the
// store's rules of what may move where. Each failure is one English sentence; none when all passed.

#include <string>
#include <vector>

namespace pelto {

class HomeStore;

/// Runs the checks; `store` answers the Drafts rule and refreshes after the moves.
[[nodiscard]] std::vector<std::string> homeMoveChecks(HomeStore& store);

} // namespace pelto
