#pragma once

// Renaming layers: many at once by a rule (find text or a pattern, a template with counters and the
// current name, a first number), the cleaning of a typed name, the selection in the layers list's
// order, a name search, and the request that asks a layers panel to rename its selected row in
// place.

#include "core/model/NodeID.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;

namespace commands {

struct RenameRule {
    /// What to look for in each name; empty: the expanded template replaces the whole name.
    std::string match;
    /// The template: "$&" the current name, "$n..." the counter rising down the list, "$N..." the one
    /// falling, as many digits at least as letters.
    std::string replace;
    /// `match` is a regular expression and the expanded template a replacement template ("$1",
    /// backslash escapes). The current name inserted by "$&" is always literal text.
    bool regex = false;
    std::int64_t start = 1;

    bool operator==(const RenameRule&) const = default;
};

namespace renamer {

/// `replaceTemplate` with "$&" and the counters put in; with `literalName`, the inserted name has
/// "$" and "\" escaped so that a replacement template reads it as text.
[[nodiscard]] std::string expand(std::string_view replaceTemplate, std::string_view name, std::int64_t up,
                                 std::int64_t down, bool literalName = false);
/// The new name of `name` under `rule` with the two counters; the name itself when the rule changes
/// nothing or its pattern does not compile.
[[nodiscard]] std::string rename(const std::string& name, const RenameRule& rule, std::int64_t up,
                                 std::int64_t down);
/// The new names of `names` (top of the list first): up counts from `start`, down towards it.
[[nodiscard]] std::vector<std::string> preview(const std::vector<std::string>& names, const RenameRule& rule);
/// The name to store for typed text: trimmed; a text of spaces keeps its spaces; nothing else empty.
[[nodiscard]] std::optional<std::string> typedName(std::string_view typed);

} // namespace renamer

/// The selected ids in the order the layers list shows them (front-most first).
[[nodiscard]] std::vector<NodeID> selectionInListOrder(const Editor& editor);

/// Renames the selected layers by `rule` ("Rename layers"), top of the list first; layers inside an
/// instance (not instances themselves) are skipped and empty results keep the old name.
void bulkRename(Editor& editor, const RenameRule& rule);

/// Current-page layers whose names contain `query` (trimmed), ignoring case and accents, in the
/// layer search's visiting order, at most `limit`.
[[nodiscard]] std::vector<NodeID> findLayersByName(const Editor& editor, std::string_view query,
                                                   std::size_t limit);

/// Requests to a layers panel to rename its selected row in place; shared by every editor, each
/// panel listens for its own.
class RenameRequests final : public QObject {
    Q_OBJECT
public:
    static RenameRequests& shared();
    void request(Editor& editor) { Q_EMIT requested(&editor); }

Q_SIGNALS:
    void requested(pelto::Editor* editor);
};

} // namespace commands
} // namespace pelto
