#pragma once

// Moving a writer's unconfirmed batches to a client number of its own. Two writers under one client
// number (a profile copied to another computer, a claim that could not be taken) make batches named
// alike and layers with the same ids; the store keeps the first batch of each name. The writer whose
// batch was refused sends its batches not yet stored again under a fresh number: each keeps its
// counter, each layer they create under the old number gets a new id (and every reference to it in
// them follows), and the writer's own document is moved the same way, so that it holds the very
// stamps and ids every peer that merges the moved batches holds.
//
//     doc.moveToFreshClientID();
//     const ClientMove move = DocumentSync::planClientMove(doc, unconfirmed);
//     DocumentSync::moveClient(doc, move);
//     for (SyncBatch& batch : unconfirmed)
//         batch = DocumentSync::moveBatch(batch, move);

#include "core/document/sync/SyncBatch.h"
#include "core/document/tree/Document.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelto {

struct ClientMove {
    /// Each moved batch's stamp, old to new.
    std::map<SyncStamp, SyncStamp> stamps;
    /// Each layer the moved batches create under their old number, and each layer inside an instance
    /// the document drew under it, old id to new.
    std::map<NodeID, NodeID> ids;

    [[nodiscard]] NodeID id(NodeID old) const {
        const auto it = ids.find(old);
        return it != ids.end() ? it->second : old;
    }
    [[nodiscard]] SyncStamp stamp(const SyncStamp& old) const {
        const auto it = stamps.find(old);
        return it != stamps.end() ? it->second : old;
    }
};

namespace DocumentSync {

/// The move of `batches` (this writer's, not yet stored) to the document's client number, which the
/// document took already: new stamps with the same counters, and a fresh id of the document for each
/// layer they create under the client number of their batch and for each layer inside an instance the
/// document drew under that number (the other writer's layers would take those ids).
[[nodiscard]] ClientMove planClientMove(Document& doc, std::span<const SyncBatch> batches);

/// `later` after `earlier`: each old stamp and id of either to where the two take it.
[[nodiscard]] ClientMove composeMoves(const ClientMove& earlier, const ClientMove& later);
/// The move as compact JSON text, and back (none for text that is no move).
[[nodiscard]] std::string encodeMove(const ClientMove& move);
[[nodiscard]] std::optional<ClientMove> decodeMove(std::string_view text);

/// The batch as it goes under the move: its stamp, the layers it names, the references inside their
/// values and in comment threads, and the swap stamps its changes had seen.
[[nodiscard]] SyncBatch moveBatch(const SyncBatch& batch, const ClientMove& move);

/// A layer change under the move (also the changes the document holds for layers inside instances).
[[nodiscard]] NodeChange moveChange(const NodeChange& change, const ClientMove& move);

/// The ids under the move, in place; true when any changed.
bool moveIDs(std::vector<NodeID>& ids, const ClientMove& move);
/// The comment threads' pages and anchors under the move; only the threads that change are written.
void moveComments(Document::CommentTable& comments, const ClientMove& move);

/// Every id a layer holds under the move: its own, parent, children, component, source, property
/// values and choices, pattern sources and prototype destinations. True when any changed.
bool moveReferences(Node& node, const ClientMove& move);

/// Moves the document's layers to their new ids (each reference to them follows, the page list and
/// comment threads too) and its recorded stamps of the moved batches to their new stamps.
void moveClient(Document& doc, const ClientMove& move);

} // namespace DocumentSync

} // namespace pelto
