#pragma once

// The variables window's model: the snapshot of the document's collections and variables, the view
// state the sidebar, table, cells and details share, and every change the window makes, each one
// named undo step through the editor. The rules (names of new things, grouping, renames, scope
// toggles, alias candidates) are plain functions of values, so they are tested without a window.
//
// Names and texts come from files, peers and the MCP server: they are shown as plain text, and an
// alias the window writes never closes a cycle (an alias chain that cannot resolve leaves both
// variables empty and detaches the layers bound to them).

#include "core/document/styles/Variables.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"
#include "ui/controls/NumberEdit.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;

struct VariablesSnapshot {
    std::vector<VariableCollection> collections;
    std::map<std::string, Variable> variables;
    bool operator==(const VariablesSnapshot&) const = default;

    [[nodiscard]] static VariablesSnapshot make(const Document& doc);
    [[nodiscard]] const Variable* variable(const std::string& id) const;
};

struct CellRef {
    std::string variable;
    std::string mode;
    bool operator==(const CellRef&) const = default;
};

struct GroupedRows {
    std::string group;
    std::vector<Variable> variables;
    bool operator==(const GroupedRows&) const = default;
};

namespace VariablesRules {

/// The collection shown: the selected one, else the first; none without collections.
[[nodiscard]] const VariableCollection* shown(const VariablesSnapshot& snapshot,
                                              const std::optional<std::string>& selected);
/// The table's groups in order of first appearance, filtered by the trimmed, lower-cased query.
[[nodiscard]] std::vector<GroupedRows> groups(const VariablesSnapshot& snapshot,
                                              const VariableCollection& collection, const std::string& query);
/// "Collection", "Collection 2" ...: the count decides.
[[nodiscard]] std::string newCollectionName(std::size_t collectionCount);
/// "Mode " and the mode count plus one.
[[nodiscard]] std::string newModeName(const VariableCollection& collection);
/// "color", "color 2" ... (under "group/" when given), unique among the collection's own variables.
[[nodiscard]] std::string newVariableName(const VariablesSnapshot& snapshot,
                                          const VariableCollection& collection, VariableType type,
                                          const std::string& group);
/// The group of a name: the part before the last "/"; empty without one.
[[nodiscard]] std::string groupOf(const std::string& name);
/// The last component of a name.
[[nodiscard]] std::string leafOf(const std::string& name);
/// Trims spaces and tabs (collection and mode names).
[[nodiscard]] std::string trimBlanks(const std::string& text);
/// Trims spaces and "/" (group paths and variable names).
[[nodiscard]] std::string trimPath(const std::string& text);
/// The full name a variable called `current` gets when its leaf field commits `typed`; none: no change.
[[nodiscard]] std::optional<std::string> renamedVariable(const std::string& current,
                                                         const std::string& typed);
/// Renames the group `from` of the collection to the typed path (trimmed); false when nothing changes.
bool renameGroup(Document& doc, const std::string& collectionID, const std::string& from,
                 const std::string& typed);
/// Copies the variable as "<name> copy" right after it in its collection; the copy's id.
std::optional<std::string> duplicateVariable(Document& doc, const std::string& id);

/// The value a cell shows: the stored one, else the type's default.
[[nodiscard]] VariableValue shownValue(const Variable& variable, const std::string& mode);
/// What detaching an alias stores: the value it resolves to in the mode, else the type's default.
[[nodiscard]] VariableValue detachedValue(const Document& doc, const Variable& variable,
                                          const std::string& mode);
/// "RRGGBB", and the alpha's two digits ("…80") when it is below 0.999.
[[nodiscard]] std::string hexText(const RGBA& color);
/// Whether following aliases from `from` in any mode reaches `target` (or runs past the resolver's depth).
[[nodiscard]] bool reaches(const Document& doc, const std::string& from, const std::string& target);

struct AliasCandidate {
    std::string id;
    std::string title;    ///< the leaf of the name
    std::string subtitle; ///< the collection's name
    std::string group;    ///< the folders joined with " / "
    std::optional<RGBA> swatch;
    bool operator==(const AliasCandidate&) const = default;
};
/// The variables `variable` may alias: same type, never itself, never one whose chain leads back.
[[nodiscard]] std::vector<AliasCandidate> aliasCandidates(const Document& doc, const Variable& variable);

// ---- Types
[[nodiscard]] std::string_view typeName(VariableType type);  ///< "color" ...
[[nodiscard]] std::string_view typeTitle(VariableType type); ///< "Color" ...
[[nodiscard]] std::string_view typeIcon(VariableType type);  ///< "color-palette" ...
inline constexpr VariableType allTypes[] = {VariableType::color, VariableType::number, VariableType::string,
                                            VariableType::boolean};

// ---- Details
struct ScopeOption {
    VariableScope scope;
    std::string_view title;
};
/// The scope checkboxes of a type, "Show in all supported properties" first.
[[nodiscard]] std::vector<ScopeOption> scopeOptions(VariableType type);
[[nodiscard]] bool scopeIsOn(const std::vector<VariableScope>& scopes, VariableScope scope);
/// The scopes after turning `scope` on or off.
[[nodiscard]] std::vector<VariableScope>
toggledScopes(VariableType type, const std::vector<VariableScope>& scopes, VariableScope scope, bool on);
struct CodePlatform {
    std::string_view key, label, placeholder;
};
inline constexpr CodePlatform codePlatforms[] = {
    {"WEB", "Web", "--token-name"}, {"ANDROID", "Android", "tokenName"}, {"iOS", "iOS", "tokenName"}};
/// Empty text removes the key; anything else is stored as it is.
void setCodeSyntax(std::map<std::string, std::string>& table, const std::string& key,
                   const std::string& text);

} // namespace VariablesRules

/// The view state and operations of one editor's variables window. Operations name things by id; one
/// whose id is gone changes nothing. On a view-only document the editor refuses and announces it.
class VariablesContent {
public:
    explicit VariablesContent(Editor& editor) : editor_(editor) {}

    [[nodiscard]] Editor& editor() const { return editor_; }

    std::optional<std::string> selected;
    std::optional<std::string> renamingCollection;
    std::optional<std::string> renamingMode;
    std::optional<std::string> renamingGroup;
    std::optional<std::string> hoveredRow;
    std::optional<std::string> details;
    std::optional<CellRef> colorCell;
    std::optional<CellRef> aliasCell;
    std::string aliasQuery;
    std::string query;
    static constexpr int nameWidth = 230;
    static constexpr int modeWidth = 176;
    static constexpr int rowH = 32;
    /// 274 + 176 a mode.
    [[nodiscard]] static int contentWidth(std::size_t modeCount) {
        return nameWidth + modeWidth * int(modeCount) + 44;
    }

    void addCollection(const VariablesSnapshot& snapshot);
    void renameCollection(const std::string& id, const std::string& typed);
    void deleteCollection(const std::string& id);
    void addMode(const VariableCollection& collection);
    void renameMode(const std::string& collectionID, const std::string& modeID, const std::string& typed);
    void setDefaultMode(const std::string& collectionID, const std::string& modeID);
    void deleteMode(const std::string& collectionID, const std::string& modeID);
    void renameGroup(const std::string& collectionID, const std::string& from, const std::string& typed);
    void create(const VariablesSnapshot& snapshot, VariableType type, const VariableCollection& collection,
                const std::string& group);
    void renameVariable(const std::string& id, const std::string& typed);
    void duplicate(const std::string& id);
    void deleteVariable(const std::string& id);
    /// The one write path of the cells: live steps join the open transaction, a commit closes it as
    /// "Edit variable"; a commit with none open is a step of its own. An alias that would close a
    /// cycle is refused; so is a text longer than a text layer holds, said on the window (false then).
    bool setValue(const std::string& id, const std::string& mode, const VariableValue& value,
                  NumberEdit::Phase phase);
    void detach(const std::string& id, const std::string& mode);
    /// The details popover's write path: `change` applied to the variable as one step `name`.
    void update(const std::string& id, const std::string& name, const std::function<void(Variable&)>& change);

private:
    Editor& editor_;
};

} // namespace pelto
