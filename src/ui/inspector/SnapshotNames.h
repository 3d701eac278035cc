#pragma once

// The names the design snapshot looks up after its fold: styles, bound variables and colour
// variables. Names come from documents and peers; they are plain text to whoever shows them.

#include "core/model/NodeID.h"
#include "ui/controls/Mixed.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pelto {

class Document;

namespace SnapshotNames {
/// The last "/"-separated piece of a name, trimmed of spaces and tabs; a name without a piece left
/// stays whole.
[[nodiscard]] std::string leaf(std::string_view name);
/// The name of the style a record uses when it is one present id ("Style" when the document lost
/// it); empty otherwise.
[[nodiscard]] std::string styleName(const Document& doc, const Mixed<std::optional<std::string>>& style);
/// Binding key → variable id, turned into binding key → the variable's full name ("Token" when gone).
[[nodiscard]] std::map<std::string, std::string> boundNames(const Document& doc,
                                                            const std::map<std::string, std::string>& ids);
/// Variable id → its leaf name ("Token" when gone).
[[nodiscard]] std::map<std::string, std::string> variableLeaves(const Document& doc,
                                                                const std::set<std::string>& ids);
} // namespace SnapshotNames

} // namespace pelto
