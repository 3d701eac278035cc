#pragma once

// The e-mail subscription service's part of the onboarding check run: a sign-up kept in step with the
// sharing account online and offline, across a restart, across changes made on another computer, in a
// build that does not offer sign-up and across a switch of account. The account is a fake held in
// memory and the settings a throw-away file; nothing reaches the person's own.

#include <string>
#include <vector>

namespace pelto {

/// The failures, each one English line; none when all passed.
[[nodiscard]] std::vector<std::string> emailServiceChecks();

} // namespace pelto
