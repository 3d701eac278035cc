// Undo and redo: a snapshot apply when alone, or while collaborating a revert of only the field
// groups and entries that are still this user's own.

#include "editor/Editor.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync.h"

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
    UndoRecord record = std::move(from.back());
    from.pop_back();
    liftPreviewsNow();
    if (collaborating_ && !record.stamps.empty())
        record.stamps = applyOwnStep(record, undo);
    else if (undo)
        record.stamps = apply(record.before, record.metaBefore, record.selectionBefore, record.pageBefore,
                              record.relayout);
    else
        record.stamps =
            apply(record.after, record.metaAfter, record.selectionAfter, record.pageAfter, record.relayout);
    to.push_back(std::move(record));
    refreshUndoFlags();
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
    const Document old = document_;
    (void)document_.takeChanges();
    const NodeVersions& target = undo ? record.before : record.after;
    const NodeVersions& source = undo ? record.after : record.before;
    std::set<NodeID> touched = DocumentSync::revertOwnStep(document_, target, source, record.stamps);
    revertMeta(undo ? record.metaBefore : record.metaAfter, undo ? record.metaAfter : record.metaBefore,
               record.stamps);
    std::vector<NodeID> present;
    for (NodeID id : touched)
        if (document_.contains(id))
            present.push_back(id);
    if (const std::set<NodeID> components = componentsContaining(document_, present); !components.empty())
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

// The entry is still this user's own: its recorded stamp is one of the step's.
bool own(const Document& doc, const std::string& key, const std::set<SyncStamp>& stamps) {
    const auto& entries = doc.sync().entryStamps;
    const auto it = entries.find(key);
    return it != entries.end() && stamps.contains(it->second);
}

template <class Map, class Member>
void revertEntries(Document& doc, Member member, const Map& to, const Map& from, const std::string& prefix,
                   const std::set<SyncStamp>& stamps) {
    std::set<std::string> ids;
    for (const auto& [id, value] : to)
        ids.insert(id);
    for (const auto& [id, value] : from)
        ids.insert(id);
    for (const std::string& id : ids) {
        const auto t = to.find(id);
        const auto f = from.find(id);
        if (t != to.end() && f != from.end() && t->second == f->second)
            continue;
        if (!own(doc, prefix + id, stamps))
            continue;
        if (t != to.end())
            (doc.*member).insert_or_assign(id, t->second);
        else
            (doc.*member).erase(id);
    }
}

} // namespace

void Editor::revertMeta(const DocumentMeta& to, const DocumentMeta& from, const std::set<SyncStamp>& stamps) {
    if (to.name != from.name && own(document_, "name", stamps))
        document_.name = to.name;
    revertEntries(document_, &Document::styles, to.styles.get(), from.styles.get(), "style:", stamps);
    revertEntries(document_, &Document::variables, to.variables.get(), from.variables.get(),
                  "variable:", stamps);
    revertEntries(document_, &Document::comments, to.comments.get(), from.comments.get(), "comment:", stamps);
    const auto byID = [](const std::vector<VariableCollection>& list) {
        std::map<std::string, VariableCollection> out;
        for (const VariableCollection& c : list)
            out.try_emplace(c.id, c);
        return out;
    };
    const auto toCollections = byID(to.collections);
    const auto fromCollections = byID(from.collections);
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
        if (!own(document_, "collection:" + id, stamps))
            continue;
        std::vector<VariableCollection>& list = document_.collections.write();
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
