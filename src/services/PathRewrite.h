#pragma once

// Stored paths follow moved files. Settings hold paths as plain paths or as file URLs, alone, in lists,
// in dictionaries and inside JSON data; after a move every one under the moved item is rewritten.
//
// A prefix matches only when it ends at a path separator: moving "/A/Work" leaves "/A/Workshop"
// alone. JSON data is re-serialised only when something in it changed; otherwise its bytes stay
// exactly as they were.

#include "services/SettingValue.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class SettingsStore;

namespace PathRewrite {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Moves = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

/// The file-URL form and the path form of one move, in that order.
[[nodiscard]] Pairs pairs(const std::filesystem::path& from, const std::filesystem::path& to);
/// `text` with the old prefix of the first matching pair replaced by its new one.
[[nodiscard]] std::string replace(const std::string& text, const Pairs& pairs);
/// Any stored value with every text in it passed through `replace` (dictionary keys too).
[[nodiscard]] SettingValue rewrite(const SettingValue& value, const Pairs& pairs);
/// Rewrites every value whose key begins with `prefix`; only changed values are written.
void rewriteSettings(SettingsStore& store, const std::string& prefix, const Moves& moves);

} // namespace PathRewrite
} // namespace pelto
