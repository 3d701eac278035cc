#pragma once

// The developer switch "--home-snapshot DIR": draws the Home view in eight fixed states, light and
// dark, into 16 PNG files, over a throw-away world (sample files in a temporary folder, a settings
// file of its own, its own store and thumbnail folder) that is removed afterwards. The user's own
// settings, files and thumbnails are never touched: when the throw-away settings cannot be made, the
// run fails rather than fall back on them.

#include <QSize>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;

namespace HomeSnapshot {

/// The sample document `n`, named `name`: one to four card-like frames on its first page.
[[nodiscard]] Document sample(int n, const std::string& name);
/// Writes the 16 pictures into `folder`, building the throw-away world in `scratch` (the temporary
/// folder when none); the failures, each a sentence (empty when all went well).
[[nodiscard]] std::vector<std::string>
render(const std::filesystem::path& folder, QSize size = QSize(1280, 800),
       const std::optional<std::filesystem::path>& scratch = std::nullopt);

} // namespace HomeSnapshot
} // namespace pelto
