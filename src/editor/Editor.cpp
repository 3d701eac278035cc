#include "editor/Editor.h"

#include "core/document/sync/HeldChanges.h"
#include "editor/HeardBatches.h"
#include "layout/LayoutEngine.h"
#include "render/text/TextLayout.h"

#include <algorithm>
#include <filesystem>

namespace pelto {

Editor::Editor(Document document, std::shared_ptr<EditorClock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), document_(std::move(document)), sharing_(new Sharing(this)),
      presence_(new Presence(this)) {
    if (document_.pages().empty())
        document_.addPage("Page 1");
    (void)document_.takeChanges();
    currentPage_ = document_.pages().front();
    layoutContext_.measureText = [](const TextData& text, std::optional<double> width) {
        return TextLayout::metrics(text, width);
    };
    // The members' users colour the peers; the connection lives with the presence, not the editor.
    Presence* presence = presence_;
    connect(sharing_, &Sharing::membersPublished, presence_,
            [presence](const std::vector<ShareMember>& members) {
                std::set<std::string> users;
                for (const ShareMember& m : members)
                    if (m.user)
                        users.insert(*m.user);
                presence->setMemberUsers(std::move(users));
            });
}

Editor::~Editor() = default;

// ---- Published properties and their observers

void Editor::setRevision(std::int64_t value) {
    revision_ = value;
    Q_EMIT revisionPublished(revision_);
}

void Editor::setSelectionValue(std::vector<NodeID> ids) {
    selection_ = std::move(ids);
    Q_EMIT selectionPublished(selection_);
}

void Editor::setCurrentPage(NodeID page) {
    const NodeID old = currentPage_;
    if (page == old)
        return;
    currentPage_ = page;
    Q_EMIT currentPagePublished(page);
    if (!applyingFollow_)
        presence_->setFollowing(std::nullopt);
    viewports_[old] = viewport_;
    setSelectionValue({});
    setHovered(std::nullopt);
    if (const auto saved = viewports_.find(page); saved != viewports_.end())
        setViewport(saved->second);
    Q_EMIT pageChanged();
}

namespace {

// Stores a published value and announces it; an equal assignment announces nothing. True when the
// value changed.
template <class T, class Signal> bool publishValue(Editor* editor, T& field, T value, Signal signal) {
    if (field == value)
        return false;
    field = std::move(value);
    Q_EMIT(editor->*signal)(field);
    return true;
}

} // namespace

void Editor::setOpenComment(std::optional<std::string> id) {
    publishValue(this, openComment_, std::move(id), &Editor::openCommentPublished);
}
void Editor::setCommentDraft(std::optional<Point> point) {
    publishValue(this, commentDraft_, point, &Editor::commentDraftPublished);
}
void Editor::setShowResolvedComments(bool v) {
    publishValue(this, showResolvedComments_, v, &Editor::showResolvedCommentsPublished);
}

void Editor::setTool(Tool tool) {
    const Tool old = tool_;
    if (!publishValue(this, tool_, tool, &Editor::toolPublished))
        return;
    if (!canEdit_ && !ToolInfo::isForViewing(tool)) {
        setTool(ToolInfo::isForViewing(old) ? old : Tool::move);
        Q_EMIT editBlocked();
        return;
    }
    if (interaction_)
        interaction_->toolChanged(old);
    if (old == Tool::comment && tool != Tool::comment) {
        setCommentDraft(std::nullopt);
        setOpenComment(std::nullopt);
    }
}

void Editor::setCanEdit(bool value) {
    const bool old = canEdit_;
    publishValue(this, canEdit_, value, &Editor::canEditPublished);
    if (!(old && !value))
        return;
    if (isEditing())
        cancel();
    if (interaction_) {
        interaction_->endTextEditing(true);
        interaction_->endVectorEditing();
    }
    setVectorEditNode(std::nullopt);
    Q_EMIT overlayChanged();
    if (!ToolInfo::isForViewing(tool_))
        setTool(Tool::move);
}

void Editor::setHovered(std::optional<NodeID> id) {
    publishValue(this, hovered_, id, &Editor::hoveredPublished);
}

void Editor::setHasUnsavedChanges(bool value) {
    // Every mark is a change of its own, even of a dirty document: savers compare the count around a
    // write, and autosave restarts its delay on each one. So this property announces every
    // assignment, equal or not.
    if (value)
        ++changeCount_;
    hasUnsavedChanges_ = value;
    Q_EMIT hasUnsavedChangesPublished(value);
}

void Editor::setShowRulers(bool v) {
    publishValue(this, showRulers_, v, &Editor::showRulersPublished);
    Q_EMIT overlayChanged();
}
void Editor::setShowPixelGrid(bool v) {
    publishValue(this, showPixelGrid_, v, &Editor::showPixelGridPublished);
    Q_EMIT overlayChanged();
}
void Editor::setPrototypeMode(bool v) {
    publishValue(this, prototypeMode_, v, &Editor::prototypeModePublished);
    Q_EMIT overlayChanged();
}
void Editor::setShowLayoutGrids(bool v) {
    publishValue(this, showLayoutGrids_, v, &Editor::showLayoutGridsPublished);
    Q_EMIT repaintAll();
}
void Editor::setOutlineMode(bool v) {
    publishValue(this, outlineMode_, v, &Editor::outlineModePublished);
    Q_EMIT repaintAll();
}
void Editor::setVectorTool(VectorTool tool) {
    publishValue(this, vectorTool_, tool, &Editor::vectorToolPublished);
    Q_EMIT overlayChanged();
}
void Editor::setSnapToPixelGrid(bool v) {
    publishValue(this, snapToPixelGrid_, v, &Editor::snapToPixelGridPublished);
}
void Editor::setSnapToObjects(bool v) {
    publishValue(this, snapToObjects_, v, &Editor::snapToObjectsPublished);
}
void Editor::setShowUI(bool v) {
    publishValue(this, showUI_, v, &Editor::showUIPublished);
}
void Editor::setVectorEditNode(std::optional<NodeID> id) {
    publishValue(this, vectorEditNode_, id, &Editor::vectorEditNodePublished);
}

void Editor::setViewport(Viewport viewport) {
    const Viewport old = viewport_;
    viewport_ = viewport;
    viewportObserver(old);
}

void Editor::setViewSize(Size size) {
    const bool changed = size.width != viewSize_.width || size.height != viewSize_.height;
    viewSize_ = size;
    if (changed)
        Q_EMIT viewportChanged();
}

void Editor::refreshUndoFlags() {
    publishValue(this, canUndo_, !undoStack_.empty(), &Editor::canUndoPublished);
    publishValue(this, canRedo_, !redoStack_.empty(), &Editor::canRedoPublished);
}

// ---- Lifecycle

void Editor::load(Document document, std::optional<std::string> path) {
    if (document.pages().empty())
        document.addPage("Page 1");
    LayoutEngine::layoutAll(document, layoutContext_);
    (void)document.takeChanges();
    Document old = std::move(document_);
    document_ = std::move(document);
    undoStack_.clear();
    redoStack_.clear();
    pendingBefore_.clear();
    pendingMeta_.reset();
    pendingSelection_.reset();
    pendingPage_.reset();
    pendingDocument_.reset();
    remoteQueue_.clear();
    if (previewing_) {
        previewing_ = false;
        Q_EMIT previewEnded(std::nullopt);
    }
    previews_.clear();
    previewChanges_.clear();
    previewEndStamp_.clear();
    lastApplied_.clear();
    previewShownAt_.clear();
    viewports_.clear();
    givenIDs_.clear();
    setSelectionValue({});
    setCurrentPage(document_.pages().front());
    setFilePath(std::move(path));
    setHasUnsavedChanges(false);
    refreshUndoFlags();
    setRevision(revision_ + 1);
    Q_EMIT documentChanged(DocumentChange{std::move(old), document_, {}, true});
    Q_EMIT repaintAll();
    Q_EMIT pageChanged();
}

void Editor::markUnsaved() {
    setHasUnsavedChanges(true);
    setRevision(revision_ + 1);
}

void Editor::markSaved(const std::string& path) {
    setFilePath(path);
    document_.name = std::filesystem::path(path).stem().string();
    setHasUnsavedChanges(false);
    setRevision(revision_ + 1);
    Q_EMIT saved();
}

void Editor::moveToFreshClient() {
    document_.moveToFreshClientID();
}

void Editor::retireClient() {
    document_.retireClientID();
    setHasUnsavedChanges(true);
    retired_.clear();
    for (const auto& [client, successor] : document_.clientSuccessors())
        retired_[client] = 0;
    const auto note = [this](const SyncStamp& stamp) {
        if (const auto found = retired_.find(stamp.client); found != retired_.end())
            found->second = std::max(found->second, stamp.counter);
    };
    const SyncState& sync = document_.sync();
    for (const auto& [id, groups] : sync.nodeStamps)
        for (const auto& [group, stamp] : groups)
            note(stamp);
    for (const auto& [entry, stamp] : sync.entryStamps)
        note(stamp);
    for (const HeldChange& held : sync.held.list())
        note(held.stamp);
}

void Editor::keepForPeers(std::vector<SyncBatch> heard,
                          const std::map<std::uint32_t, std::uint64_t>& retiring) {
    // A file holds no more of them than a connection would: a crafted one cannot make this copy keep
    // and re-save more.
    heard_ = HeardBatches::bounded(std::move(heard));
    for (const auto& [client, through] : retiring)
        if (client != document_.clientID())
            retired_.emplace(client, through);
}

void Editor::leaveClientAsCopy() {
    document_.retireClientID();
}

void Editor::setFilePath(std::optional<std::string> path) {
    if (path == filePath_)
        return;
    filePath_ = std::move(path);
    Q_EMIT filePathPublished(filePath_);
}

// ---- Selection

std::vector<NodeID> Editor::existing(const std::vector<NodeID>& ids) const {
    std::vector<NodeID> out;
    for (NodeID id : ids)
        if (document_.contains(id))
            out.push_back(id);
    return out;
}

void Editor::select(const std::vector<NodeID>& ids) {
    std::vector<NodeID> kept;
    std::set<NodeID> seen;
    for (NodeID id : ids) {
        const Node* n = document_.find(id);
        if (n && n->kind != NodeKind::page && seen.insert(id).second)
            kept.push_back(id);
    }
    if (kept == selection_)
        return;
    setSelectionValue(std::move(kept));
    Q_EMIT overlayChanged();
}

void Editor::select(std::optional<NodeID> id) {
    select(id ? std::vector<NodeID>{*id} : std::vector<NodeID>{});
}

void Editor::toggleSelection(NodeID id) {
    std::vector<NodeID> next;
    if (isSelected(id)) {
        for (NodeID s : selection_)
            if (s != id)
                next.push_back(s);
    } else {
        for (NodeID s : selection_)
            if (!document_.isDescendant(s, id) && !document_.isDescendant(id, s))
                next.push_back(s);
        next.push_back(id);
    }
    select(next);
}

bool Editor::isSelected(NodeID id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

std::vector<NodeID> Editor::topLevelSelection() const {
    return document_.topLevel(selection_);
}

std::vector<Node> Editor::selectedNodes() const {
    std::vector<Node> out;
    for (NodeID id : selection_)
        if (const Node* n = document_.find(id))
            out.push_back(*n);
    return out;
}

std::optional<Node> Editor::singleSelection() const {
    if (selection_.size() != 1)
        return std::nullopt;
    return document_.node(selection_.front());
}

Rect Editor::selectionBounds() const {
    return document_.absoluteBounds(selection_);
}

} // namespace pelto
