#pragma once

// One change of a sync batch: a layer, a shared style, variable or collection, the document name, an
// image or a comment thread. Its JSON form is what the collaboration transports carry, so the case
// names and payload keys are fixed:
//
//     {"node": {"_0": {...NodeChange...}}}
//     {"style": {"_0": "S:1a2b3c4d", "_1": {...Style...}}}      "_1" left out for a deletion
//     {"documentName": {"_0": "Landing page"}}
//     {"image": {"hash": "…", "data": "base64…"}}

#include "core/coding/CompiledCoder.h"
#include "core/document/styles/CommentThread.h"
#include "core/document/sync/NodeChange.h"
#include "core/model/Bytes.h"
#include "core/model/Style.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pelto {

/// A document entry kept under an id: the value it now has, or none when it was deleted.
template <class T> struct SyncEntry {
    std::string id;
    std::optional<T> value;

    bool operator==(const SyncEntry&) const = default;
};

/// An image the document holds, with its stored bytes.
struct SyncImage {
    std::string hash;
    Bytes data;

    bool operator==(const SyncImage&) const = default;
};

struct SyncChange {
    /// The cases in their declaration order, which is also the order of `value`'s alternatives.
    enum class Case { node, style, variable, collection, documentName, image, comment };

    /// The case names as written.
    static constexpr std::array<std::string_view, 7> caseNames{
        "node", "style", "variable", "collection", "documentName", "image", "comment"};

    std::variant<NodeChange, SyncEntry<Style>, SyncEntry<Variable>, SyncEntry<VariableCollection>,
                 std::string, SyncImage, SyncEntry<CommentThread>>
        value;

    [[nodiscard]] static SyncChange node(NodeChange change) { return {std::move(change)}; }
    [[nodiscard]] static SyncChange style(std::string id, std::optional<Style> style) {
        return {SyncEntry<Style>{std::move(id), std::move(style)}};
    }
    [[nodiscard]] static SyncChange variable(std::string id, std::optional<Variable> variable) {
        return {SyncEntry<Variable>{std::move(id), std::move(variable)}};
    }
    [[nodiscard]] static SyncChange collection(std::string id, std::optional<VariableCollection> collection) {
        return {SyncEntry<VariableCollection>{std::move(id), std::move(collection)}};
    }
    [[nodiscard]] static SyncChange documentName(std::string name) {
        SyncChange c;
        c.value.emplace<std::string>(std::move(name));
        return c;
    }
    [[nodiscard]] static SyncChange image(std::string hash, Bytes data) {
        return {SyncImage{std::move(hash), std::move(data)}};
    }
    [[nodiscard]] static SyncChange comment(std::string id, std::optional<CommentThread> thread) {
        return {SyncEntry<CommentThread>{std::move(id), std::move(thread)}};
    }

    [[nodiscard]] Case kind() const { return static_cast<Case>(value.index()); }
    /// The layer change, or null for a document-level change.
    [[nodiscard]] const NodeChange* nodeChange() const { return std::get_if<NodeChange>(&value); }

    bool operator==(const SyncChange&) const = default;
};

/// The one-key object of the case. Reading ignores keys that name no case and fails with the type
/// mismatch "Invalid number of keys found, expected one." when none or several case keys are present;
/// every payload key is required except "_1".
template <> struct Coder<SyncChange> {
    static Json encode(const SyncChange& change, const Encoder& e);
    static SyncChange decode(const Decoder& d);
};

} // namespace pelto
