#pragma once

// The named groups of layer fields that collaboration works in. A peer never sends, merges or reverts
// a single field, nor a whole layer: it works group by group, so two peers that change different
// groups of one layer both keep their change, and two that change the same group end with the whole
// group of the later change.
//
//     const SyncGroup* fills = NodeSync::group("fills");      // `fills` and `fillStyle`
//     if (fills->differs(mine, theirs))
//         fills->copy(theirs, mine);
//
// The group names are wire vocabulary (they travel in every layer change and key the per-layer stamp
// maps), so they are spelled exactly as in the table in NodeSync.cpp. Every `Node` field belongs to
// exactly one group except `id` and `children`, which never travel: a change names its layer by
// reference, and every peer derives children lists from its own layers' parents and order keys.

#include "core/document/sync/SyncStamp.h"
#include "core/model/Node.h"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Document;

/// One `Node` field, compared and copied through its value type's own equality and assignment. Text
/// fields compare as canonically equivalent Unicode (composed and decomposed accents are equal).
struct SyncField {
    /// The field's name, which is also its key in the layer's JSON.
    std::string_view name;
    bool (*equal)(const Node& a, const Node& b) = nullptr;
    void (*copy)(Node& target, const Node& source) = nullptr;

    /// The field of `Node` whose JSON key is `name`; nothing for a name the layer does not have.
    [[nodiscard]] static std::optional<SyncField> make(std::string_view name);
};

struct SyncGroup {
    std::string_view name;
    /// Whether a layer inside an instance may differ from its component layer in this group.
    bool overridable = false;
    /// In table order.
    std::vector<SyncField> fields;

    /// True when some field differs between the two layers; stops at the first that does.
    [[nodiscard]] bool differs(const Node& a, const Node& b) const;
    /// Copies every field of the group from `source` into `target`; other fields stay.
    void copy(const Node& source, Node& target) const;
};

namespace NodeSync {

/// The 37 groups in their fixed order: the order in which changed groups are found and in which a
/// created layer lists them. Built on first use; safe to read from any thread.
[[nodiscard]] const std::vector<SyncGroup>& groups();
/// The group of that name, or null.
[[nodiscard]] const SyncGroup* group(std::string_view name);
/// Every group by name.
[[nodiscard]] const std::map<std::string_view, const SyncGroup*>& byName();
/// The 23 groups in which an instance layer may override its component layer; the same names as the
/// override keys.
[[nodiscard]] const std::set<std::string_view>& overridableGroups();
/// "id" and "children": the fields in no group.
[[nodiscard]] const std::set<std::string_view>& derivedFields();

/// A layer inside an instance keeps among its stamps the component named by the latest write of its
/// group "component" that it merged or sent (a swap of the nested instance): under this prefix and
/// the component's id in decimal, with that write's stamp. While a property chooses the nested
/// instance's component it shows the property's choice; once none does, it shows this one again, as
/// on the peers that merged the write while no property chose.
inline constexpr std::string_view sentComponentPrefix = "component:";
/// A nested instance the user swapped by hand on this peer, in a step not sent yet, holds this key
/// among its stamps (stamped zero). A property's choice sets the same override "component", and
/// until the step's batch records the swap as sent (`sentComponentPrefix`) nothing else tells the
/// two apart: a synchronisation in the same step would take the user's swap for a choice. The batch
/// that sends the step takes the key off, so once sent the stamps are those every peer merges; a
/// document saved before that keeps it with the other stamps.
inline const std::string handSwapKey = "handSwap";
/// Takes the mark `handSwapKey` off the layer's stamps; writes nothing when it has none.
void dropHandSwap(Document& doc, NodeID id);

/// Keeps `component` as the layer's sent component, stamped `stamp`, in place of any earlier one.
void keepSentComponent(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> component,
                       const SyncStamp& stamp);
/// Keeps, in place of any sent component, that the latest write of the layer's group "component" left
/// it following its source: the write carried its overrides without "component" (a property's choice
/// withdrawn, the overrides reset). Such a write is no swap of the layer's own, on the peer that sent
/// it as on those that merge it, though the group's stamp stays.
void keepSentReset(std::map<std::string, SyncStamp>& stamps, const SyncStamp& stamp);
/// Whether the latest write of the layer's group "component" left it following its source.
[[nodiscard]] bool holdsSentReset(const std::map<std::string, SyncStamp>& stamps);
/// Keeps what a write of the layer's group "component" named: `component` when the overrides it carried
/// (`carriedOverrides`, none when the write carried none) hold "component" or are unknown, otherwise
/// that it left the layer following its source.
void keepSentWrite(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> component,
                   const std::set<std::string>* carriedOverrides, const SyncStamp& stamp);
/// The layer's sent component, or none.
[[nodiscard]] std::optional<NodeID> sentComponent(const std::map<std::string, SyncStamp>& stamps);
/// The stamp key that keeps `component` as a layer's sent component.
[[nodiscard]] std::string sentComponentKey(NodeID component);
/// The component a stamp key keeps as the sent one; none for any other key.
[[nodiscard]] std::optional<NodeID> sentComponentOfKey(std::string_view key);

/// The names of the groups in which the two layers differ, sorted ascending as text.
[[nodiscard]] std::set<std::string> changedGroups(const Node& a, const Node& b);
/// The field names of the named groups; names that are no group add nothing.
[[nodiscard]] std::set<std::string_view> fieldNames(std::span<const std::string> groupNames);

} // namespace NodeSync

} // namespace pelto
