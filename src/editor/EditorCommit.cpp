// Closing a transaction into the history, the revision throttle, outgoing batches and the document
// written to files.

#include "editor/Editor.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync.h"
#include "core/model/TextLimit.h"
#include "layout/LayoutEngine.h"

#include <ranges>

namespace pelto {

std::optional<std::int64_t> Editor::commit(const std::string& name, bool coalesce,
                                           std::optional<std::int64_t> joining, bool untracked) {
    if (!pendingMeta_)
        return std::nullopt;
    lastBatchStamp_.reset();
    const std::optional<Document> baseline = pendingDocument_;
    const Document old = document_;

    // Instances follow the components the transaction changed.
    const std::set<NodeID> components = componentsContaining(document_, std::views::keys(pendingBefore_));
    std::set<NodeID> synced;
    if (!components.empty()) {
        syncInstances(document_, components, pendingBefore_);
        synced = settle(true);
    }
    const bool metaChanged = pendingMeta_->differs(DocumentMeta::of(document_));
    if (!synced.empty())
        notify(old, synced);

    // Only layers that really changed: identity first, then value.
    NodeVersions before;
    NodeVersions after;
    for (const auto& [id, first] : pendingBefore_) {
        const NodeBox::Ptr& current = document_.box(id);
        if (first == current || (first && current && first->node == current->node))
            continue;
        // Ascending, as the transaction's map is: each goes last.
        before.emplace_hint(before.end(), id, first);
        after.emplace_hint(after.end(), id, current);
    }

    std::optional<std::int64_t> result;
    if (!before.empty() || metaChanged) {
        std::vector<NodeID> pruned = existing(selection_);
        if (pruned != selection_)
            setSelectionValue(pruned);
        UndoRecord record{name,
                          std::move(before),
                          std::move(after),
                          *pendingMeta_,
                          DocumentMeta::of(document_),
                          pendingSelection_ ? *pendingSelection_ : pruned,
                          pruned,
                          pendingPage_ ? *pendingPage_ : currentPage_,
                          currentPage_,
                          clock_->now(),
                          0,
                          {},
                          false};
        const bool joined = joining && !undoStack_.empty() && undoStack_.back().serial == *joining;
        bool tracked = true;
        bool merge = false;
        if (joined) {
            if (untracked && !redoStack_.empty())
                tracked = false;
            else
                merge = redoStack_.empty() || untracked;
        } else if (untracked) {
            tracked = false;
        } else if (coalesce && !undoStack_.empty()) {
            const UndoRecord& top = undoStack_.back();
            merge = top.name == name && redoStack_.empty() && record.date - top.date < coalesceWindow;
        }
        // Only a batch for the peers reads them.
        const std::set<NodeID> ids = [&] {
            std::set<NodeID> out;
            if (collaborating_)
                for (const auto& [id, box] : record.before)
                    out.insert(out.end(), id);
            return out;
        }();
        if (tracked) {
            pushOrMerge(std::move(record), merge);
            redoStack_.clear();
            setHasUnsavedChanges(true);
            refreshUndoFlags();
            publishNow();
            if (baseline)
                if (const std::optional<SyncBatch> batch = sendBatch(*baseline, ids);
                    batch && !undoStack_.empty())
                    undoStack_.back().stamps.insert(batch->stamp);
            result = undoStack_.empty() ? std::nullopt : std::optional(undoStack_.back().serial);
        } else {
            rebaseHistory(record);
            setHasUnsavedChanges(true);
            publishNow();
            if (baseline)
                (void)sendBatch(*baseline, ids);
        }
    }
    closeTransaction();
    // A step that would swap a bound text past the limit into a layer (a mode switch) leaves the layer
    // on its text: said once, as the other roads to a text say their refusal.
    if (const std::optional<std::int64_t> kept = document_.takeNewlyKeptBoundText())
        if (const std::optional<std::string> why = TextLimit::refusal(*kept))
            Q_EMIT refused(*why);
    if (previewing_) {
        previewing_ = false;
        Q_EMIT previewEnded(lastBatchStamp_);
    }
    applyQueuedRemote();
    refreshPreviews();
    return result;
}

void Editor::pushOrMerge(UndoRecord record, bool merge) {
    if (merge) {
        UndoRecord& top = undoStack_.back();
        for (auto& [id, box] : record.before)
            top.before.try_emplace(id, std::move(box));
        for (auto& [id, box] : record.after)
            top.after.insert_or_assign(id, std::move(box));
        top.metaAfter = std::move(record.metaAfter);
        top.selectionAfter = std::move(record.selectionAfter);
        top.date = record.date;
        return;
    }
    record.serial = ++undoSerial_;
    undoStack_.push_back(std::move(record));
    if (undoStack_.size() > undoLimit)
        undoStack_.erase(undoStack_.begin(),
                         undoStack_.begin() + static_cast<std::ptrdiff_t>(undoStack_.size() - undoLimit));
}

void Editor::closeTransaction() {
    pendingBefore_.clear();
    pendingMeta_.reset();
    pendingSelection_.reset();
    pendingPage_.reset();
    pendingDocument_.reset();
}

void Editor::publishNow() {
    lastPublish_ = clock_->now();
    setRevision(revision_ + 1);
}

void Editor::publish(bool force) {
    const double now = clock_->now();
    if (!force && now - lastPublish_ <= publishInterval) {
        if (!publishScheduled_) {
            publishScheduled_ = true;
            clock_->schedule(publishInterval, this, [this] {
                publishScheduled_ = false;
                publishNow();
            });
        }
        return;
    }
    lastPublish_ = now;
    setRevision(revision_ + 1);
}

std::optional<SyncBatch> Editor::sendBatch(const Document& old, const std::set<NodeID>& ids) {
    if (!collaborating_)
        return std::nullopt;
    const std::vector<NodeID> list(ids.begin(), ids.end());
    std::optional<SyncBatch> batch = DocumentSync::makeBatch(document_, old, list);
    if (!batch)
        return std::nullopt;
    lastBatchStamp_ = batch->stamp;
    Q_EMIT outgoing(*batch);
    return batch;
}

Document Editor::savableDocument() const {
    if (previews_.empty())
        return document_;
    Document copy = document_;
    std::set<NodeID> collected;
    for (auto it = previews_.rbegin(); it != previews_.rend(); ++it) {
        DocumentSync::revertPreview(copy, it->second);
        for (const PreviewEntry& e : it->second) {
            collected.insert(e.id);
            if (e.before && e.before->parent)
                collected.insert(*e.before->parent);
        }
    }
    std::set<NodeID> present;
    for (NodeID id : collected)
        if (copy.contains(id))
            present.insert(id);
    LayoutEngine::update(copy, present, layoutContext_);
    (void)copy.takeChanges();
    return copy;
}

std::optional<std::int64_t> Editor::lastUndoStep() const {
    return undoStack_.empty() ? std::nullopt : std::optional(undoStack_.back().serial);
}

bool Editor::closeStrayTransaction() {
    if (!isEditing())
        return false;
    if (interaction_ && (interaction_->isDragging() || interaction_->isTextEditing()))
        return false;
    if (moodboards_ && moodboards_->searching())
        return false;
    if (liveField_)
        return false;
    (void)commit("Edit", false);
    return true;
}

} // namespace pelto
