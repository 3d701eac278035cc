// Undo and redo: a snapshot apply when alone, or while collaborating a revert of only the field
// groups and entries that are still this user's own.

#include "editor/Editor.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync.h"

#include <algorithm>

namespace pelto {

void Editor::undo() {
    step(true);
}
void Editor::redo() {
    step(false);
}

void Editor::step(bool undo) {
    if (!canEdit_) {
        Q_EMIT editBlocked();
        return;
    }
    if (isEditing()) {
        // Undo drops the unfinished edit; redo waits for it to close.
        if (undo)
            cancel();
        return;
    }
    std::vector<UndoRecord>& from = undo ? undoStack_ : redoStack_;
    std::vector<UndoRecord>& to = undo ? redoStack_ : undoStack_;
    if (from.empty())
        return;
    // The record reaches its new stack before anything is announced, so a slot that commits while
    // the step is announced meets a settled history: its commit empties the redo stack like any other.
    to.push_back(std::move(from.back()));
    from.pop_back();
    const UndoRecord record = to.back();
    liftPreviewsNow();
    // While collaborating every revert takes the own-step road, so a group or entry a peer wrote
    // since is never overwritten, and layers come back through the tree's own linking.
    const std::set<SyncStamp> sent = collaborating_ ? applyOwnStep(record, undo)
                                     : undo ? apply(record.before, record.metaBefore, record.selectionBefore,
                                                    record.pageBefore, record.relayout)
                                            : apply(record.after, record.metaAfter, record.selectionAfter,
                                                    record.pageAfter, record.relayout);
    // A revert that sent nothing keeps the stamps that still tell this user's groups from a peer's.
    if (!sent.empty() || !collaborating_) {
        const auto placed = std::find_if(to.rbegin(), to.rend(),
                                         [&](const UndoRecord& r) { return r.serial == record.serial; });
        if (placed != to.rend())
            placed->stamps = sent;
    }
    refreshUndoFlags();
    if (moodboards_) {
        std::vector<NodeID> ids;
        for (const auto& [id, box] : undo ? record.before : record.after)
            ids.push_back(id);
        moodboards_->stepApplied(ids);
    }
    refreshPreviews();
}

void Editor::repairPageAndSelection(NodeID page, const std::vector<NodeID>& selection) {
    if (document_.contains(page) && page != currentPage_)
        setCurrentPage(page);
    if (!document_.contains(currentPage_) && !document_.pages().empty())
        setCurrentPage(document_.pages().front());
    std::vector<NodeID> kept = existing(selection);
    if (kept != selection_)
        setSelectionValue(std::move(kept));
}

std::set<SyncStamp> Editor::apply(const NodeVersions& nodes, const DocumentMeta& meta,
                                  const std::vector<NodeID>& selection, NodeID page, bool relayout) {
    if (interaction_)
        interaction_->endTextEditing(true);
    const Document old = document_;
    const DocumentMeta oldMeta = DocumentMeta::of(document_);
    const bool metaChanged = oldMeta.differs(meta);
    document_.restore(nodes);
    meta.writeInto(document_);
    // Undo and redo never drop an image: one still referenced elsewhere must stay loadable.
    // addImage keeps a stored image as it is, without detaching the shared table.
    for (const auto& [hash, asset] : oldMeta.images)
        document_.addImage(asset);
    std::set<NodeID> ids;
    for (const auto& [id, box] : nodes)
        ids.insert(ids.end(), id);
    if (relayout)
        ids.merge(settle(false));
    else
        (void)document_.takeChanges();
    repairPageAndSelection(page, selection);
    setHasUnsavedChanges(true);
    Q_EMIT documentChanged(DocumentChange{old, document_, ids, metaChanged});
    Q_EMIT overlayChanged();
    publishNow();
    const std::optional<SyncBatch> batch = sendBatch(old, ids);
    return batch ? std::set<SyncStamp>{batch->stamp} : std::set<SyncStamp>{};
}

std::set<SyncStamp> Editor::applyOwnStep(const UndoRecord& record, bool undo) {
    if (interaction_)
        interaction_->endTextEditing(true);
    const Document old = document_;
    (void)document_.takeChanges();
    const NodeVersions& target = undo ? record.before : record.after;
    const NodeVersions& source = undo ? record.after : record.before;
    // A step with stamps is still its own where the document holds one of them. A step made before
    // the document was shared was never sent: it is its own where no peer has written since, that is
    // where the recorded stamp is absent or this client's.
    const std::uint32_t client = document_.clientID();
    const DocumentSync::OwnStamp own =
        record.stamps.empty()
            ? DocumentSync::OwnStamp([client](const SyncStamp* s) { return !s || s->client == client; })
            : DocumentSync::OwnStamp([&](const SyncStamp* s) { return s && record.stamps.contains(*s); });
    std::set<NodeID> touched = DocumentSync::revertOwnStepWhere(document_, target, source, own);
    revertMeta(undo ? record.metaBefore : record.metaAfter, undo ? record.metaAfter : record.metaBefore, own);
    if (const std::set<NodeID> components = componentsContaining(document_, touched); !components.empty())
        syncInstances(document_, components);
    touched.merge(settle(false));
    repairPageAndSelection(undo ? record.pageBefore : record.pageAfter,
                           undo ? record.selectionBefore : record.selectionAfter);
    setHasUnsavedChanges(true);
    const bool metaChanged = DocumentMeta::of(document_).differs(DocumentMeta::of(old));
    Q_EMIT documentChanged(DocumentChange{old, document_, touched, metaChanged});
    Q_EMIT overlayChanged();
    publishNow();
    const std::optional<SyncBatch> batch = sendBatch(old, touched);
    return batch ? std::set<SyncStamp>{batch->stamp} : std::set<SyncStamp>{};
}

namespace {

// The entry still shows the step's own work, judged from its recorded stamp.
bool ownEntry(const Document& doc, const std::string& key, const DocumentSync::OwnStamp& own) {
    const auto& entries = doc.sync().entryStamps;
    const auto it = entries.find(key);
    return own(it != entries.end() ? &it->second : nullptr);
}

// Puts back, from `from` to `to`, the entries of one table that differ and are still this user's own.
// The two sides usually share one table (a step that changed no style shares the styles of its
// record's two sides), which means no entry differs. Otherwise the sorted maps are walked together:
// an undo allocates nothing for the entries it leaves alone, however many the table holds.
template <class Map, class Member>
void revertEntries(Document& doc, Member member, const CowMember<Map>& to, const CowMember<Map>& from,
                   const std::string& prefix, const DocumentSync::OwnStamp& own) {
    if (to.sharesStorageWith(from))
        return;
    const auto less = to->key_comp();
    auto t = to.begin();
    auto f = from.begin();
    while (t != to.end() || f != from.end()) {
        const bool inTo = t != to.end() && (f == from.end() || !less(f->first, t->first));
        const bool inFrom = f != from.end() && (t == to.end() || !less(t->first, f->first));
        const std::string& id = inTo ? t->first : f->first;
        if (!(inTo && inFrom && t->second == f->second) && ownEntry(doc, prefix + id, own)) {
            // Writes detach the document's table, never the record's tables walked here.
            if (inTo)
                (doc.*member).insert_or_assign(id, t->second);
            else
                (doc.*member).erase(id);
        }
        if (inTo)
            ++t;
        if (inFrom)
            ++f;
    }
}

// The collections are a list in display order: compared by id, an entry put back in place.
void revertCollections(Document& doc, const std::vector<VariableCollection>& to,
                       const std::vector<VariableCollection>& from, const DocumentSync::OwnStamp& own) {
    const auto byID = [](const std::vector<VariableCollection>& list) {
        std::map<std::string, VariableCollection> out;
        for (const VariableCollection& c : list)
            out.try_emplace(c.id, c);
        return out;
    };
    const auto toCollections = byID(to);
    const auto fromCollections = byID(from);
    std::set<std::string> ids;
    for (const auto& [id, c] : toCollections)
        ids.insert(id);
    for (const auto& [id, c] : fromCollections)
        ids.insert(id);
    for (const std::string& id : ids) {
        const auto t = toCollections.find(id);
        const auto f = fromCollections.find(id);
        if (t != toCollections.end() && f != fromCollections.end() && t->second == f->second)
            continue;
        if (!ownEntry(doc, "collection:" + id, own))
            continue;
        std::vector<VariableCollection>& list = doc.collections.write();
        if (t != toCollections.end()) {
            const auto at = std::find_if(list.begin(), list.end(),
                                         [&](const VariableCollection& c) { return c.id == id; });
            if (at != list.end())
                *at = t->second;
            else
                list.push_back(t->second);
        } else {
            std::erase_if(list, [&](const VariableCollection& c) { return c.id == id; });
        }
    }
}

} // namespace

void Editor::revertMeta(const DocumentMeta& to, const DocumentMeta& from, const DocumentSync::OwnStamp& own) {
    if (to.name != from.name && ownEntry(document_, "name", own))
        document_.name = to.name;
    revertEntries(document_, &Document::styles, to.styles, from.styles, "style:", own);
    revertEntries(document_, &Document::variables, to.variables, from.variables, "variable:", own);
    revertEntries(document_, &Document::comments, to.comments, from.comments, "comment:", own);
    if (!to.collections.sharesStorageWith(from.collections))
        revertCollections(document_, to.collections, from.collections, own);
}

std::optional<std::string> Editor::undoName() const {
    return undoStack_.empty() ? std::nullopt : std::optional(undoStack_.back().name);
}
std::optional<std::string> Editor::redoName() const {
    return redoStack_.empty() ? std::nullopt : std::optional(redoStack_.back().name);
}
std::optional<double> Editor::undoDate() const {
    return undoStack_.empty() ? std::nullopt : std::optional(undoStack_.back().date);
}

} // namespace pelto
