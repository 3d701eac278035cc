#pragma once

// What the self-test and the frame-time benchmark read from the command line, and the texts they
// print, as plain functions a test can hold against a table.
//
//     if (std::optional<std::filesystem::path> folder = SelfTest::directory(args)) ...
//     const std::vector<std::size_t> kept = SelfTest::keptSteps(names, SelfTest::onlyPieces(args));

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::SelfTest {

/// The output folder: the argument after the first "--selftest", whatever it looks like, made
/// absolute against the working folder; none when the switch is absent or the last argument.
[[nodiscard]] std::optional<std::filesystem::path> directory(const std::vector<std::string>& args);
/// The switch "--selftest" is on the command line, with or without a folder after it: the self-test
/// runs, writing its snapshots only when it has a folder.
[[nodiscard]] bool requested(const std::vector<std::string>& args);
/// The Figma file named after "--import"; none when absent or the last argument.
[[nodiscard]] std::optional<std::filesystem::path> importFile(const std::vector<std::string>& args);
/// Some argument is exactly `flag`.
[[nodiscard]] bool has(const std::vector<std::string>& args, std::string_view flag);
/// The pieces of "--selftest-only": its argument split at commas, empty pieces dropped, nothing
/// trimmed; none (run everything) when the switch is absent or the last argument.
[[nodiscard]] std::optional<std::vector<std::string>> onlyPieces(const std::vector<std::string>& args);
/// The positions of the steps a run keeps: the first always, then every step whose name contains
/// one of the pieces (case counts), in list order; every step when `pieces` is none.
[[nodiscard]] std::vector<std::size_t> keptSteps(const std::vector<std::string>& names,
                                                 const std::optional<std::vector<std::string>>& pieces);
/// "%02d-<name>.png".
[[nodiscard]] std::string snapshotName(int number, std::string_view name);
/// Texts printed as an array: "[", each in double quotes separated by ", ", "]".
[[nodiscard]] std::string quotedList(const std::vector<std::string>& entries);
/// The number with a fractional part, as the guides and the Home height print (600 → "600.0").
[[nodiscard]] std::string decimal(double value);

/// The index of the 95th percentile in a sorted series of `count` samples: min(n − 1, ⌊0.95 n⌋).
[[nodiscard]] std::size_t p95Index(std::size_t count);
/// The benchmark's report line of a series (at least one sample; none prints nothing), newline
/// excluded: "bench: <name> — avg …, p95 …, max … ms per frame (main thread)".
[[nodiscard]] std::string reportLine(std::string_view name, std::vector<double> series);

} // namespace pelto::SelfTest
