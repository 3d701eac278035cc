#pragma once

// The swap targets of a document, one row per component or component set with its display name and
// folder path, cached per editor revision; and the component naming rules the header shares: the
// title of an instance's component, the folders of a slash name, and which variant a swap keeps.

#include "core/model/NodeID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Document;
class Editor;

namespace SwapIndex {

struct Entry {
    /// The row's node: the set when the component has one, else the component.
    NodeID node;
    /// What a pick or a drag uses by default: a set's first child, else the component.
    NodeID component;
    std::string name;
    std::vector<std::string> folders;
    bool isSet = false;
    [[nodiscard]] std::string id() const { return std::to_string(node.raw); }
    bool operator==(const Entry&) const = default;
};

/// The cache one panel keeps: rebuilt only when the editor's revision or the preferred list changes.
class Index {
public:
    [[nodiscard]] const std::vector<Entry>& entries(const Editor& editor, const std::vector<NodeID>& preferred);
    [[nodiscard]] int builds() const { return builds_; }

    [[nodiscard]] static std::vector<Entry> build(const Document& doc, const std::vector<NodeID>& preferred);
    /// The nearest page above the node.
    [[nodiscard]] static std::optional<NodeID> page(NodeID id, const Document& doc);
    /// The ancestor that sits directly on a page; none for a node that sits there itself.
    [[nodiscard]] static std::optional<NodeID> topContainer(NodeID id, const Document& doc);

private:
    std::int64_t revision_ = -1;
    std::vector<NodeID> preferred_;
    std::vector<Entry> entries_;
    int builds_ = 0;
};

} // namespace SwapIndex

namespace ComponentNames {
/// "Missing component" when the id names nothing; else the leaf of its set's name, or its own.
[[nodiscard]] std::string title(std::optional<NodeID> id, const Document& doc);
/// The folder pieces of a slash name (trimmed of spaces and tabs, empty ones dropped), without the leaf.
[[nodiscard]] std::vector<std::string> folders(std::string_view name);
/// The variant of `set` to swap to: the one named exactly like `keeping`, else the first.
[[nodiscard]] std::optional<NodeID> variant(NodeID set, std::optional<NodeID> keeping, const Document& doc);
/// The leaf of a slash name.
[[nodiscard]] std::string leaf(const std::string& name);
} // namespace ComponentNames

} // namespace pelto
