#pragma once

// The onboarding check run ("--onboarding-snapshot PREFIX"): pictures of every state of the sheets and
// of the progress sheet, the keyboard checks of real sheets ("--key-checks"), the account texts and
// the e-mail rules. Every sheet and profile here lives on a throw-away settings file: a sample profile
// must never finish the person's own onboarding, so when no such file can be made the run fails.
//
// Each routine answers the failures, each one English line; none when all passed.

#include <functional>
#include <string>
#include <vector>

namespace pelto::OnboardingChecks {

/// The sheet states, in the order they are written (21 of them).
[[nodiscard]] const std::vector<std::string>& sheetStates();

/// Writes every sheet state and the two progress states in light and dark, as `prefix` + "-" + state
/// + "-light.png" (or "-dark.png"): 46 pictures for a writable prefix. `written` counts them. A file
/// that cannot be written is left out without failing the run.
[[nodiscard]] std::vector<std::string> writeSnapshots(const std::string& prefix, int* written = nullptr);

/// Real sheets on screen driven by Return, Esc and typing through the application's key routing.
[[nodiscard]] std::vector<std::string> keyChecks();

/// Every account state names itself and offers the button that helps.
[[nodiscard]] std::vector<std::string> accountChecks();

/// The account checks, then the e-mail step's rules on models, then `serviceChecks` (the
/// subscription service's own, which the application runs where the cloud is), then the address test.
[[nodiscard]] std::vector<std::string>
emailChecks(const std::function<std::vector<std::string>()>& serviceChecks = {});

} // namespace pelto::OnboardingChecks
