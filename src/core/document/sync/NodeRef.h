#pragma once

// How a sync change names a layer. A plain layer is named by its own id. A layer inside an instance
// has a different id in every copy of the document, so it is named by the outermost instance that
// contains it and the chain of source ids leading down to it, which all copies share.

#include "core/coding/CompiledCoder.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelto {

struct NodeRef {
    /// The layer itself, or for a layer inside an instance the outermost instance containing it.
    NodeID root;
    /// Empty for a plain layer; else the `sourceID` of each layer from the outermost instance's child
    /// down to the layer itself.
    std::vector<NodeID> path;

    [[nodiscard]] bool isInstanceLayer() const { return !path.empty(); }

    /// The root in decimal, then "/" and each path element in decimal: "5", "5/12/13".
    [[nodiscard]] std::string description() const {
        std::string text = root.description();
        for (NodeID source : path)
            text += "/" + source.description();
        return text;
    }

    bool operator==(const NodeRef&) const = default;
    template <class Self = NodeRef> static constexpr auto codingFields() {
        return std::tuple{field("root", &Self::root), field("path", &Self::path)};
    }
};

} // namespace pelto

/// Combines the root, the path length and each path element.
template <> struct std::hash<pelto::NodeRef> {
    std::size_t operator()(const pelto::NodeRef& ref) const noexcept {
        std::size_t h = std::hash<pelto::NodeID>{}(ref.root);
        h = h * 1099511628211u ^ std::hash<std::size_t>{}(ref.path.size());
        for (pelto::NodeID source : ref.path)
            h = h * 1099511628211u ^ std::hash<pelto::NodeID>{}(source);
        return h;
    }
};
