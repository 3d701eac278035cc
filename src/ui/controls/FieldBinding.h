#pragma once

// What binding a design token to a field acts on, and how a bound token is named in the field.

#include "core/model/NodeID.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;
enum class VariableType;

struct FieldBinding {
    /// The editor whose document supplies the tokens and whose layers are bound; borrowed, it outlives
    /// the field.
    Editor* editor = nullptr;
    /// The key that decides which tokens fit: the first of `keys`.
    std::string key;
    /// Every binding key the field stands for; binding and detaching act on all of them.
    std::vector<std::string> keys;
    /// The token bound to every key alike; none when unbound or bound to different tokens.
    std::optional<std::string> name;
    VariableType type{};
    /// The layers acted on; none means the editor's selection.
    std::optional<std::vector<NodeID>> ids;

    /// The bound-name map a layer reports: binding key → name of the variable bound to it.
    using BoundNames = std::map<std::string, std::string>;

    /// One key: `name` is the map's entry for it.
    FieldBinding(Editor& editor, std::string key, const BoundNames& bound, VariableType type,
                 std::optional<std::vector<NodeID>> ids = std::nullopt);
    /// Several keys (at least one): `name` is their common entry, none when any two differ (a name and
    /// no entry differ too).
    FieldBinding(Editor& editor, std::vector<std::string> keys, const BoundNames& bound, VariableType type,
                 std::optional<std::vector<NodeID>> ids = std::nullopt);

    /// The name a field shows for the token `name`: its leaf without the longest category prefix and
    /// its hyphen ("font-weight-bold" → "bold", "text-lg" → "lg"); a leaf that is only a prefix and a
    /// hyphen ("spacing-") stays whole.
    [[nodiscard]] static QString shortName(const QString& name);
};

} // namespace pelto
