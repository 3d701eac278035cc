#pragma once

// The shared styles as the style views see them: folders by slash-separated names, the search, a
// draft of a new style from the selection, and the one-line description beside each style. Stateless.

#include "core/document/styles/Styles.h"
#include "core/model/Style.h"

#include <QString>

#include <string>
#include <vector>

namespace pelto {

class Editor;

namespace StyleCatalog {

struct Folder {
    /// The part of the names before their last "/"; empty for the top level.
    std::string path;
    std::vector<Style> styles;
    bool operator==(const Folder&) const = default;
};

/// One folder per path, the top level first, the others in the order their first style came.
[[nodiscard]] std::vector<Folder> folders(const std::vector<Style>& styles);
/// The styles whose "name description" (lower-cased) holds every space-separated word of the query.
[[nodiscard]] std::vector<Style> filter(const std::vector<Style>& styles, const QString& query);
/// A new style for the slot, valued from the first selected layer that takes the slot (or defaults);
/// not added to the document.
[[nodiscard]] Style draft(const Editor& editor, StyleSlot slot);
/// "D9D9D9", "Linear", "16/Auto", "3 effects", "1 guide".
[[nodiscard]] QString detail(const Style& style);
/// The last part of a name ("XL" of "Brand/Display/XL").
[[nodiscard]] std::string leafName(const std::string& name);

} // namespace StyleCatalog

} // namespace pelto
