#pragma once

// What the process decides from its command line before any window exists: whether it is a
// developer test run, the value of a switch, which one-shot mode (if any) does one job and ends the
// process, which arguments name documents to open, and the installation's client number.
//
//     const std::vector<std::string> args(argv, argv + argc);
//     if (std::optional<int> status = AppLaunch::runOneShot(args, cloud, std::cout, std::cerr))
//         return *status;
//     AppLaunch::settleClientNumber(settings);

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class SettingsStore;

namespace AppLaunch {

/// The switches that make a process a developer test run.
inline constexpr std::array<std::string_view, 9> testRunFlags{"--selftest",
                                                              "--bench",
                                                              "--pantest",
                                                              "--dump-menus",
                                                              "--home-snapshot",
                                                              "--agent-snapshot",
                                                              "--update-dialog-snapshot",
                                                              "--onboarding-snapshot",
                                                              "--prototype-snapshot"};

/// True when some argument (the program path included) is exactly one of `testRunFlags`.
[[nodiscard]] bool isTestRun(const std::vector<std::string>& args);

/// The argument after the first one equal to `flag`; nothing when `flag` is absent or that first one
/// is the last argument (a later occurrence is not looked at).
[[nodiscard]] std::optional<std::string> value(const std::vector<std::string>& args, std::string_view flag);

/// The arguments that name files to open, in order: from the second argument on, skipping every
/// argument that begins with "-", and the value after a snapshot or self-test switch.
[[nodiscard]] std::vector<std::string> documentArguments(const std::vector<std::string>& args);

/// The release the publish mode sends.
struct Release {
    std::string version;
    std::int64_t build = 0;
    std::string notes;

    bool operator==(const Release&) const = default;
};

/// The sharing and update services the one-shot modes ask. Each answers its result or throws an
/// exception whose `what()` is the sentence printed after the mode's failure text. The defaults are
/// what a machine without a sharing service answers.
struct CloudModes {
    std::function<bool()> sharingAvailable;
    /// Why sharing is not available, as a phrase.
    std::function<std::string()> sharingUnavailable;
    std::function<std::vector<std::string>()> createSchema;
    std::function<void(const std::string& zip, const Release& release)> publish;
    std::function<std::string(const std::string& value)> lookupReport;
    std::function<std::string()> whoami;
    /// The newest published release, or nothing when none is published.
    std::function<std::optional<Release>()> latest;

    [[nodiscard]] static CloudModes unavailable();
};

/// The usage line of a malformed publish command, newline included.
inline constexpr std::string_view publishUsage =
    "usage: Pelto --publish-update <zip> --version <version> --build <number> [--notes <text>]\n";

/// Runs the first one-shot mode on the command line (other than "--mcp-stdio", which the entry runs
/// itself) and answers its exit status; nothing when the process starts normally.
[[nodiscard]] std::optional<int> runOneShot(const std::vector<std::string>& args, const CloudModes& cloud,
                                            std::ostream& out, std::ostream& err);

/// Fixes the installation's client number: the one stored under "PeltoClientID" when it is a valid
/// client number, else the current one, which is then stored as a number. The number belongs to one
/// installation: the settings remember the place it was settled at (the computer and the settings
/// file), and settings found at another place (a profile copied to another computer or home, whose
/// first computer goes on under the number) take a fresh number before anything is made under it,
/// and forget the numbers kept for processes beside the old one. Each place also has an installation
/// identity of its own ("PeltoInstallationID"), which the stores bind with the numbers it writes under.
void settleClientNumber(SettingsStore& settings);

/// The identity of the installation these settings belong to (made by `settleClientNumber`); empty
/// before it ran.
[[nodiscard]] std::string installationID(const SettingsStore& settings);

} // namespace AppLaunch
} // namespace pelto
