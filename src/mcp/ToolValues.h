#pragma once

// What every MCP tool shares: `Args`, the argument object of one call with lenient typed readers;
// `JSONValue`, the conversions of one untyped value; `ToolResult`, a tool's answer (MCP content items
// and an error flag); `ToolError`, the one-sentence failure a tool body throws.
//
// Agents write numbers as strings, ids as numbers or strings and single values where lists are
// expected; all of that is read. JSON null counts as absent everywhere. Numbers that are not finite
// are refused, and conversions to integers saturate at the ends of the target type.

#include "base/Error.h"
#include "core/coding/Json.h"
#include "core/model/Color.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Document;
struct Node;

struct ToolError : Error {
    explicit ToolError(const std::string& description) : Error(description) {}
};

namespace JSONValue {
[[nodiscard]] std::optional<std::string> string(const Json& v);
/// A finite number from a number or a numeric string; nothing for infinities and not-a-number.
[[nodiscard]] std::optional<double> number(const Json& v);
[[nodiscard]] std::optional<bool> boolean(const Json& v);
[[nodiscard]] std::optional<NodeID> nodeID(const Json& v);
[[nodiscard]] std::optional<RGBA> color(const Json& v);
/// `value` truncated toward zero and clamped to the 64-bit range.
[[nodiscard]] std::int64_t saturatingInt(double value);
} // namespace JSONValue

/// "#RRGGBB", with "AA" appended when alpha is below 0.999.
[[nodiscard]] std::string hexString(const RGBA& color);

class Args {
public:
    Args() : raw_(Json::object()) {}
    explicit Args(Json raw) : raw_(raw.is_object() ? std::move(raw) : Json::object()) {}
    /// The readers over `object` without copying it (an empty object when it is none): for the
    /// nested forms of a call, which would otherwise be copied whole, children and all, at every
    /// level they are read. `object` must outlive the view and its copies; writing through `raw()`
    /// copies it first.
    [[nodiscard]] static Args view(const Json& object) { return object.is_object() ? Args(&object) : Args(); }
    /// A view of these arguments whose ids follow `moved` (old to new, `GivenIDs::followedBy`): an agent
    /// keeps the ids it was given before its document moved to another client number, and each must
    /// still name the layer it named then. `moved` must outlive the view and its copies.
    [[nodiscard]] Args following(const std::map<NodeID, NodeID>& moved) const;
    /// `view` of an object inside these arguments, its ids following as these do.
    [[nodiscard]] Args within(const Json& object) const;
    /// `id` as the ids these arguments name are read.
    [[nodiscard]] NodeID followed(NodeID id) const;
    /// What `following` gave these arguments; null when their ids are read as they stand.
    [[nodiscard]] const std::map<NodeID, NodeID>* moves() const { return moved_; }

    [[nodiscard]] const Json* operator[](const std::string& key) const;
    [[nodiscard]] std::optional<std::string> string(const std::string& key) const;
    [[nodiscard]] std::optional<double> number(const std::string& key) const;
    [[nodiscard]] std::optional<std::int64_t> integer(const std::string& key) const;
    [[nodiscard]] std::optional<bool> boolean(const std::string& key) const;
    /// Throws `ToolError` "<key>: not a node id: <value>" for a present value that is no id.
    [[nodiscard]] std::optional<NodeID> nodeID(const std::string& key) const;
    /// One value or an array; throws like `nodeID` for the first element that is no id.
    [[nodiscard]] std::vector<NodeID> nodeIDs(const std::string& key) const;
    [[nodiscard]] const Json* object(const std::string& key) const;
    [[nodiscard]] const Json* array(const std::string& key) const;
    [[nodiscard]] const Json& raw() const { return viewed_ ? *viewed_ : raw_; }
    [[nodiscard]] Json& raw() {
        if (viewed_)
            raw_ = *std::exchange(viewed_, nullptr);
        return raw_;
    }

private:
    explicit Args(const Json* viewed) : viewed_(viewed) {}

    Json raw_;
    const Json* viewed_ = nullptr;
    const std::map<NodeID, NodeID>* moved_ = nullptr;
};

struct ToolResult {
    Json content = Json::array();
    bool isError = false;

    [[nodiscard]] static ToolResult text(const std::string& text);
    [[nodiscard]] static ToolResult error(const std::string& text);
    /// Pretty-printed JSON text with sorted keys; a value that cannot be written gives empty text.
    [[nodiscard]] static ToolResult json(const Json& value);
    void appendText(const std::string& text);
};

/// The layer under `id`, or `ToolError` "Node <id> not found. Use get_tree or find_nodes for current ids."
[[nodiscard]] const Node& requireNode(const Document& document, NodeID id);
[[nodiscard]] std::string notFoundMessage(NodeID id);
[[nodiscard]] std::string idText(NodeID id);

} // namespace pelto
