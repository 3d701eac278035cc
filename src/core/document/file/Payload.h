#pragma once

// The record stored as "document.json" in a document file: the whole document except the bytes of
// its images and previews. Building one from a document and assembling a document from one live in
// DocumentFile.h; reading one from bytes (three roads) in PayloadDecoder.h.

#include "core/coding/CompiledCoder.h"
#include "core/document/styles/CommentThread.h"
#include "core/document/sync/HeldChanges.h"
#include "core/document/sync/SyncStamp.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"
#include "core/model/Style.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto::DocumentFile {

/// The newest payload version written and read; a payload with a higher version is refused.
inline constexpr std::int64_t currentVersion = 6;
/// The version written when no moodboard takes its images from a Photos album. Readers that predate
/// Photos moodboards accept it, so files without one stay readable for them.
inline constexpr std::int64_t baseVersion = 5;

/// Group name → stamp, per layer id in decimal text.
using SyncStampsByNode = std::map<std::string, std::map<std::string, SyncStamp>>;

struct Payload {
    /// `currentVersion` when a layer has a Photos moodboard, else `baseVersion`.
    std::int64_t version = currentVersion;
    std::string name;
    /// The page order, unchanged.
    std::vector<NodeID> pages;
    /// Every layer reachable from a listed page: each page followed by its descendants; then, while
    /// the document is shared, the layers its merges keep out of the tree (a layer waiting under a
    /// parent a peer deleted, a deleted component its instances still follow), in ascending id order.
    std::vector<Node> nodes;
    /// Sorted by id.
    std::vector<Style> styles;
    /// In the document's own order.
    std::vector<VariableCollection> collections;
    /// Sorted by id.
    std::vector<Variable> variables;
    /// Sorted by the date of the first message, then id. Always written; older files may lack it.
    std::optional<std::vector<CommentThread>> comments;
    /// Client number in decimal → next free local id counter of that client.
    std::map<std::string, std::uint32_t> idCounters;
    /// Given-up client number in decimal → the number the document's writing went on under. Written
    /// only while there are any.
    std::optional<std::map<std::string, std::uint32_t>> clientSuccessors;
    std::uint64_t syncClock = 0;
    /// Layer id in decimal → the stamps of its field groups.
    SyncStampsByNode syncStamps;
    /// Document entry key ("style:S:…", "name", …) → stamp.
    std::map<std::string, SyncStamp> entryStamps;
    /// Deleted components kept out of the tree, and the layers deleted with them: layer id in decimal
    /// → the parent its tree group names (null for none). Written only while there are any, so that
    /// a document that was never shared keeps its twelve keys.
    std::optional<std::map<std::string, std::optional<NodeID>>> syncTombstones;
    /// The tops of the branches kept out of the tree under a parent a peer deleted, waiting for a
    /// later move, in ascending id order. Written only while there are any; a reader leaves them out
    /// of the tree instead of putting them back on a page as layers a damaged file lost.
    std::optional<std::vector<NodeID>> syncWaiting;
    /// Layer id in decimal → group → the value an instance holds back while it follows its component
    /// there (the compact JSON object of the group's fields). Written only while there are any.
    std::optional<std::map<std::string, std::map<std::string, std::string>>> syncHeldValues;
    /// The changes made to layers inside instances, by path with their stamps, in the order they were
    /// made or arrived. Written only while there are any; a file without them holds none.
    std::optional<std::vector<HeldChange>> syncHeld;
    /// Layer id in decimal → group → the value the latest write of the group set on an instance that
    /// shows its component's value there instead. Written only while there are any.
    std::optional<std::map<std::string, std::map<std::string, std::string>>> syncWrittenLooks;

    bool operator==(const Payload&) const = default;

    /// What a file that lacks a key reads as: version 6, everything empty, the comment list present.
    static Payload schemaDefault() {
        Payload p;
        p.comments = std::vector<CommentThread>{};
        return p;
    }

    template <class Self = Payload> static constexpr auto codingFields() {
        return std::tuple{field("version", &Self::version),
                          field("name", &Self::name),
                          field("pages", &Self::pages),
                          field("nodes", &Self::nodes),
                          field("styles", &Self::styles),
                          field("collections", &Self::collections),
                          field("variables", &Self::variables),
                          field("comments", &Self::comments),
                          field("idCounters", &Self::idCounters),
                          field("clientSuccessors", &Self::clientSuccessors),
                          field("syncClock", &Self::syncClock),
                          field("syncStamps", &Self::syncStamps),
                          field("entryStamps", &Self::entryStamps),
                          field("syncTombstones", &Self::syncTombstones),
                          field("syncWaiting", &Self::syncWaiting),
                          field("syncHeldValues", &Self::syncHeldValues),
                          field("syncHeld", &Self::syncHeld),
                          field("syncWrittenLooks", &Self::syncWrittenLooks)};
    }
};

} // namespace pelto::DocumentFile

namespace pelto {
template <> struct Coder<DocumentFile::Payload> : CompiledCoder<DocumentFile::Payload> {};
extern template struct CompiledCoder<DocumentFile::Payload>;
} // namespace pelto

namespace pelto::DocumentFile {

/// The version a payload holding `nodes` is written with: 6 when one of them has a moodboard fed by
/// a Photos album, else 5.
[[nodiscard]] std::int64_t payloadVersion(const std::vector<Node>& nodes);
[[nodiscard]] std::int64_t payloadVersion(const std::vector<const Node*>& nodes);

/// Sorts threads by (date of the first message, id); a thread without messages counts as the
/// earliest date, so it comes first.
void sortComments(std::vector<CommentThread>& threads);

/// The bytes of "document.json": keys sorted in every object, layers in compact form, no white
/// space unless `pretty`. Throws `EncodingError` when a number is not finite.
[[nodiscard]] std::string encodePayload(const Payload& payload, bool pretty = false);

} // namespace pelto::DocumentFile
