// Live previews of unfinished gestures, both ways, and the merge of peers' committed batches.

#include "editor/Editor.h"

#include "core/document/sync/DocumentSync.h"

#include <algorithm>

namespace pelto {

std::optional<std::vector<SyncChange>> Editor::gesturePreview() const {
    if (!previewing_ || !pendingDocument_ || pendingBefore_.size() > maxPreviewNodes)
        return std::nullopt;
    std::vector<NodeID> ids;
    for (const auto& [id, box] : pendingBefore_)
        ids.push_back(id);
    std::vector<SyncChange> out;
    for (SyncChange& change :
         DocumentSync::syncChanges(document_, *pendingDocument_, ids, DocumentLevel::excluded)) {
        const NodeChange* n = change.nodeChange();
        if (n && n->kind != NodeChange::Kind::delete_ && !n->ref.isInstanceLayer())
            out.push_back(std::move(change));
    }
    return out;
}

std::set<std::uint32_t> Editor::previewingClients() const {
    std::set<std::uint32_t> out;
    for (const auto& [client, changes] : previewChanges_)
        out.insert(client);
    return out;
}

void Editor::applyPreview(std::uint32_t client, std::vector<SyncChange> changes) {
    // A peer's preview is held to what this editor would send: layer creates and updates, at most
    // `maxPreviewNodes` of them. A larger one is not shown; the committed batch will bring the result.
    std::erase_if(changes, [](const SyncChange& c) {
        const NodeChange* n = c.nodeChange();
        return !n || n->kind == NodeChange::Kind::delete_;
    });
    if (changes.size() > maxPreviewNodes) {
        dropPreview(client);
        return;
    }
    previewChanges_[client] = std::move(changes);
    previewEndStamp_.erase(client);
    // At most one refresh per peer per `previewInterval`: a faster stream is shown at its latest state.
    const double now = clock_->now();
    const auto shownAt = previewShownAt_.find(client);
    const double last = shownAt == previewShownAt_.end() ? EditorClock::distantPast : shownAt->second;
    if (now - last >= previewInterval) {
        previewShownAt_[client] = now;
        refreshPreviews();
        return;
    }
    if (previewRefreshScheduled_.insert(client).second)
        clock_->schedule(last + previewInterval - now, this, [this, client] {
            previewRefreshScheduled_.erase(client);
            if (!previewChanges_.contains(client))
                return;
            previewShownAt_[client] = clock_->now();
            refreshPreviews();
        });
}

void Editor::endPreview(std::uint32_t client, std::optional<SyncStamp> stamp) {
    if (!previewChanges_.contains(client))
        return;
    if (stamp) {
        const auto it = lastApplied_.find(client);
        const SyncStamp applied = it == lastApplied_.end() ? SyncStamp::zero() : it->second;
        if (applied < *stamp) {
            previewEndStamp_[client] = *stamp;
            return;
        }
    }
    dropPreview(client);
}

void Editor::dropPreview(std::uint32_t client) {
    if (!previewChanges_.contains(client))
        return;
    previewChanges_.erase(client);
    previewEndStamp_.erase(client);
    refreshPreviews();
}

void Editor::dropAllPreviews() {
    if (previewChanges_.empty() && previews_.empty())
        return;
    previewChanges_.clear();
    previewEndStamp_.clear();
    refreshPreviews();
}

void Editor::liftPreviews() {
    for (auto it = previews_.rbegin(); it != previews_.rend(); ++it)
        DocumentSync::revertPreview(document_, it->second);
    previews_.clear();
}

void Editor::liftPreviewsNow() {
    if (previews_.empty())
        return;
    const Document old = document_;
    (void)document_.takeChanges();
    liftPreviews();
    const std::set<NodeID> ids = settle(false);
    if (!ids.empty())
        Q_EMIT documentChanged(DocumentChange{old, document_, ids, false});
}

void Editor::pruneSelection(bool announce) {
    std::vector<NodeID> kept = existing(selection_);
    if (kept != selection_) {
        setSelectionValue(std::move(kept));
        if (announce)
            Q_EMIT overlayChanged();
    }
}

void Editor::refreshPreviews() {
    if (previews_.empty() && (previewChanges_.empty() || isEditing()))
        return;
    const Document old = document_;
    (void)document_.takeChanges();
    liftPreviews();
    std::map<std::uint32_t, std::vector<PreviewEntry>> shown;
    if (!isEditing())
        for (const auto& [client, changes] : previewChanges_)
            if (std::vector<PreviewEntry> entries = DocumentSync::applyPreview(document_, changes);
                !entries.empty())
                shown.emplace(client, std::move(entries));
    const std::set<NodeID> ids = settle(false);
    for (auto& [client, entries] : shown)
        for (PreviewEntry& e : entries)
            e.shown = document_.node(e.id);
    previews_ = std::move(shown);
    pruneSelection(true);
    if (hovered_ && !document_.contains(*hovered_))
        setHovered(std::nullopt);
    if (!ids.empty()) {
        Q_EMIT documentChanged(DocumentChange{old, document_, ids, false});
        publish(false);
    }
}

std::optional<std::vector<NodeID>> Editor::previewMovingNodes() const {
    if (isEditing())
        return std::nullopt;
    for (const auto& [client, entries] : previews_) {
        if (entries.empty())
            continue;
        const bool qualifies = std::all_of(entries.begin(), entries.end(), [&](const PreviewEntry& e) {
            if (!e.before || !e.shown || e.groups.size() != 1 || e.groups.front() != "transform")
                return false;
            const AffineTransform& a = e.before->transform;
            const AffineTransform& b = e.shown->transform;
            return e.shown->parent == currentPage_ && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
        });
        if (!qualifies)
            continue;
        std::vector<NodeID> ids;
        for (const PreviewEntry& e : entries)
            ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    return std::nullopt;
}

void Editor::applyQueuedRemote() {
    if (isEditing())
        return;
    std::vector<SyncBatch> queue = std::move(remoteQueue_);
    remoteQueue_.clear();
    for (const SyncBatch& batch : queue)
        applyRemote(batch);
}

void Editor::applyRemote(const SyncBatch& batch) {
    if (isEditing()) {
        remoteQueue_.push_back(batch);
        return;
    }
    const Document old = document_;
    (void)document_.takeChanges();
    liftPreviews();
    const std::vector<NodeID> moved = DocumentSync::apply(document_, batch);
    const std::uint32_t client = batch.stamp.client;
    if (const auto it = lastApplied_.find(client); it == lastApplied_.end() || it->second < batch.stamp)
        lastApplied_[client] = batch.stamp;
    if (const auto end = previewEndStamp_.find(client);
        end != previewEndStamp_.end() && !(batch.stamp < end->second)) {
        previewEndStamp_.erase(end);
        previewChanges_.erase(client);
    }
    const std::set<NodeID> ids = settle(false);
    pruneSelection(true);
    if (!document_.contains(currentPage_) && !document_.pages().empty())
        setCurrentPage(document_.pages().front());
    setHasUnsavedChanges(true);
    Q_EMIT documentChanged(
        DocumentChange{old, document_, ids, DocumentMeta::of(old).differs(DocumentMeta::of(document_))});
    publishNow();
    if (!moved.empty())
        (void)sendBatch(old, std::set<NodeID>(moved.begin(), moved.end()));
    refreshPreviews();
}

} // namespace pelto
