#pragma once

// The layer form agents send to create_nodes and update_nodes, applied to one existing layer: the
// lookup, the rules for layers inside instances, the raw file-format merge, geometry, appearance,
// paints and effects, text, auto layout, vector paths and variable bindings, in one fixed order on a
// working copy that is written back in one step at the end. Forms are read leniently (numeric
// strings, case-insensitive names, percentages) and refused precisely: the first value that cannot be
// used throws `ToolError` naming the key and the accepted values, and the layer stays as it was.
// Unknown keys and text keys on other layers come back as notes.

#include "core/coding/Json.h"
#include "core/model/NodeID.h"

#include <map>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Args;
class Document;
struct AutoLayout;
struct Effect;
struct Node;
struct Paint;
enum class Constraint;
enum class LayoutAlign;
enum class SizingMode;

namespace NodeSpec {

/// What one tool call allows the form to reach outside the document.
struct Context {
    /// Whether image paints may name local files; false while an agent answers a comment.
    bool allowsFiles = true;
    /// The image files read for this call before it ran (`ImageFiles::load`), an object from the
    /// path as given to {"bytes": binary} or {"error": text}; null when none were read. Paints never
    /// touch the file system themselves.
    const Json* files = nullptr;
    /// The ids the caller was given before its document moved to another client number, old to new
    /// (`Args::moves`): those a raw form gives follow to the layers they named. Null when none moved.
    const std::map<NodeID, NodeID>* moved = nullptr;
};

/// Applies the form to the layer `id` and returns the notes. Throws `ToolError`; nothing is written
/// then (images already added to the document go with the caller's cancelled transaction).
std::vector<std::string> apply(const Json& form, NodeID id, Document& doc, const Context& context = {});

/// The refusal for a layer inside an instance whose `changing` part cannot change.
[[nodiscard]] std::string instanceLayerMessage(const std::string& name, NodeID id,
                                               const std::string& changing);

/// Deep merge: objects merge key by key, null removes the key, anything else replaces the value.
void merge(const Json& patch, Json& target);

/// The 58 keys the form understands.
[[nodiscard]] const std::set<std::string, std::less<>>& knownKeys();

// Paints and effects.

/// A paint list: an array, one paint, or "none" / "transparent" / "" for no paints.
[[nodiscard]] std::vector<Paint> paints(const Json& value, Document& doc, const Context& context);
/// One paint: a colour, or an object of type solid, a gradient or image.
[[nodiscard]] Paint paint(const Json& value, Document& doc, const Context& context);
[[nodiscard]] Effect effect(const Json& value);

// Text and auto layout.

/// The text keys on a text layer; `widthGiven` and `heightGiven` decide the automatic resize mode.
void applyText(const Args& form, Node& node, bool widthGiven, bool heightGiven);
/// The "layout" object on a layer's auto-layout settings.
void applyLayout(const Args& layout, AutoLayout& settings);
[[nodiscard]] LayoutAlign align(std::string_view name);
[[nodiscard]] SizingMode sizing(std::string_view name);
[[nodiscard]] Constraint constraint(std::string_view name);

// Variable bindings.

/// The variable with that id, else one whose name matches without regard to case.
[[nodiscard]] std::optional<std::string> variableID(const std::string& reference, const Document& doc);
/// Binds the key to the variable, or unbinds it without one.
void bind(const std::string& key, const std::optional<std::string>& variable, Node& node,
          const Document& doc);

} // namespace NodeSpec

} // namespace pelto
