// The editor's part in moving its unconfirmed batches to a client number of its own.

#include "editor/Editor.h"

#include "core/document/sync/ClientMove.h"

namespace pelto {

namespace {

NodeVersions moveVersions(const NodeVersions& versions, const ClientMove& move) {
    NodeVersions out;
    for (const auto& [id, box] : versions) {
        if (!box) {
            out.emplace(move.id(id), nullptr);
            continue;
        }
        Node node = box->node;
        out.emplace(move.id(id),
                    DocumentSync::moveReferences(node, move) ? NodeBox::make(std::move(node)) : box);
    }
    return out;
}

void moveMeta(DocumentMeta& meta, const ClientMove& move) {
    DocumentSync::moveIDs(meta.pages, move);
    DocumentSync::moveComments(meta.comments, move);
}

void moveRecord(UndoRecord& record, const ClientMove& move) {
    record.before = moveVersions(record.before, move);
    record.after = moveVersions(record.after, move);
    moveMeta(record.metaBefore, move);
    moveMeta(record.metaAfter, move);
    DocumentSync::moveIDs(record.selectionBefore, move);
    DocumentSync::moveIDs(record.selectionAfter, move);
    record.pageBefore = move.id(record.pageBefore);
    record.pageAfter = move.id(record.pageAfter);
    // Undo while collaborating tells this user's own groups by the stamps of the batches that carried
    // the step: they are the moved ones now.
    std::set<SyncStamp> stamps;
    for (const SyncStamp& stamp : record.stamps)
        stamps.insert(move.stamp(stamp));
    record.stamps = std::move(stamps);
}

} // namespace

std::optional<std::vector<SyncBatch>> Editor::moveUnconfirmed(const std::vector<SyncBatch>& unconfirmed,
                                                              ClientMove* made) {
    if (isEditing())
        return std::nullopt;
    // Peers' unfinished gestures are painted over the document by id; they come again with their next
    // preview.
    dropAllPreviews();
    const Document old = document_;
    (void)document_.takeChanges();
    document_.moveToFreshClientID();
    const ClientMove move = DocumentSync::planClientMove(document_, unconfirmed);
    std::vector<SyncBatch> moved;
    moved.reserve(unconfirmed.size());
    for (const SyncBatch& batch : unconfirmed)
        moved.push_back(DocumentSync::moveBatch(batch, move));
    moveState(old, move);
    if (made)
        *made = move;
    return moved;
}

bool Editor::followMove(const ClientMove& move) {
    if (isEditing())
        return false;
    dropAllPreviews();
    const Document old = document_;
    (void)document_.takeChanges();
    moveState(old, move);
    return true;
}

void Editor::moveState(const Document& old, const ClientMove& move) {
    givenIDs_.moved(move);
    DocumentSync::moveClient(document_, move);
    (void)document_.takeChanges();
    for (UndoRecord& record : undoStack_)
        moveRecord(record, move);
    for (UndoRecord& record : redoStack_)
        moveRecord(record, move);
    if (lastBatchStamp_)
        lastBatchStamp_ = move.stamp(*lastBatchStamp_);
    // The file holds the old numbers until it is saved again.
    setHasUnsavedChanges(true);
    if (!move.ids.empty()) {
        std::map<NodeID, Viewport> viewports;
        for (const auto& [page, viewport] : viewports_)
            viewports.emplace(move.id(page), viewport);
        viewports_ = std::move(viewports);
        if (vectorEditNode_)
            vectorEditNode_ = move.id(*vectorEditNode_);
        hovered_.reset();
        const NodeID page = move.id(currentPage_);
        if (page != currentPage_) {
            // Published as a page switch would be, without the follow that a switch by hand ends.
            currentPage_ = page;
            Q_EMIT currentPagePublished(page);
        }
        std::vector<NodeID> selection = selection_;
        if (DocumentSync::moveIDs(selection, move))
            setSelectionValue(selection);
        std::set<NodeID> ids;
        for (const auto& [from, to] : move.ids) {
            ids.insert(from);
            ids.insert(to);
        }
        Q_EMIT documentChanged(
            DocumentChange{old, document_, ids, DocumentMeta::of(old).differs(DocumentMeta::of(document_))});
        Q_EMIT overlayChanged();
        publishNow();
    }
}

} // namespace pelto
