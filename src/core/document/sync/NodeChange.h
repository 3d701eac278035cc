#pragma once

// One layer's part of a sync batch: what happened to the layer, which layer, and the values of the
// sync groups that changed.

#include "core/coding/CompiledCoder.h"
#include "core/document/sync/NodeRef.h"
#include "core/document/sync/SyncStamp.h"
#include "core/model/Bytes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

struct NodeChange {
    enum class Kind {
        create,
        update,
        delete_, ///< written "delete"; the name itself is reserved in C++
    };

    NodeChange() = default;
    // Spelled out so that the changes written without the last, optional fields stay complete.
    NodeChange(Kind kind, NodeRef ref, std::vector<std::string> groups, Bytes values,
               std::optional<SyncStamp> rootSwapSeen = std::nullopt)
        : kind(kind), ref(std::move(ref)), groups(std::move(groups)), values(std::move(values)),
          rootSwapSeen(rootSwapSeen) {}

    Kind kind = Kind::create;
    NodeRef ref;
    /// Names of the sync groups whose values this change carries: all of them in table order for a
    /// create, the changed ones sorted ascending for an update. A delete carries none, or only
    /// `keptInTombstone` when its sender keeps the layer out of the tree in a deleted component.
    std::vector<std::string> groups;
    /// UTF-8 JSON text of the layer's fields in those groups; empty for a delete. A field of a listed
    /// group that the text leaves out has its value in a freshly made layer.
    Bytes values;
    /// For a change to a layer inside an instance: the stamp of the latest swap of the outermost
    /// instance (`ref.root`) that its sender had seen, zero for none. A later swap of it, when it
    /// reaches the sender, builds the layers below afresh or clears their overrides, taking what the
    /// change set; so a peer that knows of a later swap drops the change, whatever its stamp. Absent
    /// when the batch's own stamp stands in: the step itself swapped the instance, or an older peer
    /// sent the change.
    std::optional<SyncStamp> rootSwapSeen;
    /// For an update of an instance outside instances: the groups it carries that the instance takes
    /// from its component (its sender stopped overriding them). Their values are only the sender's view
    /// of the component then, not values anyone wrote; a layer that is no longer an instance where the
    /// change arrives keeps the look that was last written. Absent when there are none, or from an
    /// older peer, whose changes read as written values.
    std::optional<std::vector<std::string>> followsComponent;

    [[nodiscard]] bool follows(std::string_view group) const {
        return followsComponent && std::find(followsComponent->begin(), followsComponent->end(), group) !=
                                       followsComponent->end();
    }

    /// The mark on a delete whose sender keeps the layer in a deleted component's tombstone. A peer
    /// that received a concurrent move of the layer sees it elsewhere, and would decide otherwise.
    static constexpr std::string_view keptInTombstone = "tombstone";

    [[nodiscard]] bool isKeptInTombstone() const {
        return kind == Kind::delete_ && groups.size() == 1 && groups.front() == keptInTombstone;
    }

    bool operator==(const NodeChange&) const = default;
    template <class Self = NodeChange> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("ref", &Self::ref),
                          field("groups", &Self::groups),
                          field("values", &Self::values),
                          field("rootSwapSeen", &Self::rootSwapSeen),
                          field("followsComponent", &Self::followsComponent)};
    }
};

template <> struct EnumNames<NodeChange::Kind> {
    static constexpr std::string_view typeName = "NodeChange.Kind";
    static constexpr std::array<std::string_view, 3> names{"create", "update", "delete"};
};

} // namespace pelto
