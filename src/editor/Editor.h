#pragma once

// The editor of one open document: the only live document of a window and everything that changes
// it. The canvas, the command layer, the MCP server and peers all change the document through the
// typed operations here; JSON appears only at the edges (files, MCP, the wire).
//
// Every local change runs inside the edit transaction: each step is settled (variable bindings,
// auto layout, group refits) and announced on `documentChanged`; the transaction is committed as a
// named undo record and, while collaborating, sent to peers as one sync batch on `outgoing`.
//
//     editor.edit([&](Document& d) { d.mutate(id, [](Node& n) { n.setX(40); }); });
//     editor.commit("Move", false);
//     editor.undo();
//
// Observing: a published property announces each change with a signal named after the property
// and "Published", carrying the new value and emitted after the value is stored, so a slot that reads
// the editor sees the new state; assigning the value it already holds sends nothing (the view flags
// still send their subject, `overlayChanged` or `repaintAll`, on every assignment). Subjects
// (`documentChanged`, `overlayChanged`, ...) are signals too. Connections should be direct: everything
// runs on the main thread, synchronously, in the order sent.
//
// A slot may edit and commit from inside any announcement, undo and redo included: the editor's
// history is settled before it announces.
//
// Time: the revision raise is throttled through the editor's clock. On the system clock the deferred
// raise is a Qt timer, so a process that drives an editor without a running event loop (a headless
// tool, a test) must either give the editor a `FakeClock` and advance it, or run the loop; otherwise a
// throttled raise never arrives.
//
// Peers' batches and live previews enter only through a `CollaborationSession`, which checks their
// sender; the operations that merge them are private to the editor and the session.
//
// The implementation is split by concern: Editor.cpp (state, selection, observers, load),
// EditorTransaction.cpp (the edit frame and settle pass), EditorCommit.cpp (commit, publish, batches),
// EditorRebase.cpp (history rebase), EditorUndo.cpp, EditorPreviews.cpp (live previews and remote
// batches), EditorViewport.cpp, EditorBriefing.cpp and EditorAgents.cpp.

#include "core/document/sync/DocumentSync.h"
#include "core/document/sync/PreviewEntry.h"
#include "core/document/sync/SyncBatch.h"
#include "editor/DocumentMeta.h"
#include "editor/EditorClock.h"
#include "editor/EditorHooks.h"
#include "editor/GivenIDs.h"
#include "editor/Presence.h"
#include "editor/Sharing.h"
#include "editor/UndoRecord.h"
#include "editor/VectorTool.h"
#include "editor/Viewport.h"
#include "layout/LayoutContext.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class CollaborationSession;
struct Briefing;
struct ClientMove;

class Editor final : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void(Document&)>;

    /// The most layers a live preview of this editor's gesture carries, and the most layers a peer's
    /// preview may write here.
    static constexpr std::size_t maxPreviewNodes = 50;
    /// Peers' previews are shown at most this often per peer (seconds); a faster stream is coalesced
    /// to its latest state.
    static constexpr double previewInterval = 0.05;
    static constexpr std::size_t undoLimit = 500;
    static constexpr double publishInterval = 0.05;
    static constexpr double coalesceWindow = 1.0;

    /// The editor of `document` (a page "Page 1" is added when it has none). Times and deferred work
    /// come from `clock`.
    explicit Editor(Document document, std::shared_ptr<EditorClock> clock = EditorClock::system(),
                    QObject* parent = nullptr);
    ~Editor() override;

    // ---- State
    [[nodiscard]] const Document& document() const { return document_; }
    [[nodiscard]] std::int64_t revision() const { return revision_; }
    [[nodiscard]] const std::vector<NodeID>& selection() const { return selection_; }
    [[nodiscard]] NodeID currentPage() const { return currentPage_; }
    void setCurrentPage(NodeID page);
    [[nodiscard]] const std::optional<std::string>& openComment() const { return openComment_; }
    void setOpenComment(std::optional<std::string> id);
    [[nodiscard]] std::optional<Point> commentDraft() const { return commentDraft_; }
    void setCommentDraft(std::optional<Point> point);
    [[nodiscard]] Tool tool() const { return tool_; }
    void setTool(Tool tool);
    [[nodiscard]] bool canEdit() const { return canEdit_; }
    void setCanEdit(bool value);
    /// While a question about the document's file is up (whether it is the project's shared file), the
    /// document must not change: an id or stamp drawn now would be drawn under a client number the
    /// answer may give up. Writes that do not come through the person's own hands (an agent's tools,
    /// which run in the question's event loop) are refused with `why`; none lifts the hold.
    void holdWrites(std::optional<std::string> why) { writesHeld_ = std::move(why); }
    [[nodiscard]] const std::optional<std::string>& writesHeld() const { return writesHeld_; }
    [[nodiscard]] std::int64_t refusals() const { return refusals_; }
    [[nodiscard]] Sharing& sharing() { return *sharing_; }
    [[nodiscard]] Presence& presence() { return *presence_; }
    [[nodiscard]] const Presence& presence() const { return *presence_; }
    [[nodiscard]] std::optional<NodeID> hovered() const { return hovered_; }
    void setHovered(std::optional<NodeID> id);
    [[nodiscard]] bool canUndo() const { return canUndo_; }
    [[nodiscard]] bool canRedo() const { return canRedo_; }
    [[nodiscard]] int zoomPercent() const { return zoomPercent_; }
    [[nodiscard]] const std::optional<std::string>& filePath() const { return filePath_; }
    [[nodiscard]] bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    /// Every assignment of true raises `changeCount`. Unlike the other published properties, every
    /// assignment is announced, an equal one too: each mark is a change of its own.
    void setHasUnsavedChanges(bool value);
    [[nodiscard]] std::int64_t changeCount() const { return changeCount_; }
    [[nodiscard]] bool showRulers() const { return showRulers_; }
    void setShowRulers(bool v);
    [[nodiscard]] bool showPixelGrid() const { return showPixelGrid_; }
    void setShowPixelGrid(bool v);
    [[nodiscard]] bool showLayoutGrids() const { return showLayoutGrids_; }
    void setShowLayoutGrids(bool v);
    [[nodiscard]] bool outlineMode() const { return outlineMode_; }
    void setOutlineMode(bool v);
    [[nodiscard]] bool prototypeMode() const { return prototypeMode_; }
    void setPrototypeMode(bool v);
    [[nodiscard]] bool snapToPixelGrid() const { return snapToPixelGrid_; }
    void setSnapToPixelGrid(bool v);
    [[nodiscard]] bool snapToObjects() const { return snapToObjects_; }
    void setSnapToObjects(bool v);
    [[nodiscard]] bool showUI() const { return showUI_; }
    void setShowUI(bool v);
    [[nodiscard]] bool showResolvedComments() const { return showResolvedComments_; }
    void setShowResolvedComments(bool v);
    /// The layer of the running vector edit session; the interaction mirrors its session here.
    [[nodiscard]] std::optional<NodeID> vectorEditNode() const { return vectorEditNode_; }
    void setVectorEditNode(std::optional<NodeID> id);
    [[nodiscard]] VectorTool vectorTool() const { return vectorTool_; }
    void setVectorTool(VectorTool tool);
    [[nodiscard]] const Viewport& viewport() const { return viewport_; }
    /// Stores the viewport and runs its observer with the previous value.
    void setViewport(Viewport viewport);
    [[nodiscard]] Size viewSize() const { return viewSize_; }
    void setViewSize(Size size);
    [[nodiscard]] bool collaborating() const { return collaborating_; }
    void setCollaborating(bool value) { collaborating_ = value; }
    [[nodiscard]] const LayoutContext& layoutContext() const { return layoutContext_; }
    /// Replaces the text measurer of every later layout run (tests and tools without fonts).
    void setLayoutContext(LayoutContext context) { layoutContext_ = std::move(context); }
    [[nodiscard]] EditorClock& clock() const { return *clock_; }
    /// The canvas interaction of this document, registered by the interaction itself (none: no
    /// gesture, text edit or vector session runs). Not owned.
    [[nodiscard]] EditorInteraction* interaction() const { return interaction_; }
    void setInteraction(EditorInteraction* interaction) { interaction_ = interaction; }
    /// The moodboard syncer of this document, registered by the syncer itself. Not owned.
    [[nodiscard]] EditorMoodboards* moodboards() const { return moodboards_; }
    void setMoodboards(EditorMoodboards* moodboards) { moodboards_ = moodboards; }
    /// A panel field that writes the document live while the person types (a text of the brief) holds
    /// the open transaction until its editing ends: `closeStrayTransaction` leaves it open meanwhile, as
    /// for an in-canvas text edit, so each key press does not close a step of its own. The hold ends
    /// with `setLiveField(nullptr)` or when the field goes. Not owned.
    void setLiveField(QObject* field) { liveField_ = field; }
    [[nodiscard]] QObject* liveField() const { return liveField_.data(); }

    // ---- Lifecycle (Editor.cpp)
    void load(Document document, std::optional<std::string> path);
    void markUnsaved();
    /// Records a save to `path`: the document takes the file's name without its extension. The file
    /// now holds everything this editor sent to its peers (see `saved`).
    void markSaved(const std::string& path);
    /// Makes the document send under a client number it has never used, so that nothing sent from
    /// now on can be named like a batch an earlier run sent but never saved; batches of the old number
    /// then arrive as any peer's would.
    void moveToFreshClient();
    /// This document's file took its project over from an older state (a backup used as the shared
    /// file, one restored over it): the newer state may have sent more under the client number than
    /// the file holds, to peers that hold it still. The document gives the number up for good and goes
    /// on under a fresh one before it stamps or names anything; unsaved, as the file names the old one.
    void retireClient();
    /// Each client number `retireClient` gave up (every one the document gave up so far), with the
    /// highest counter of the document's stamps under it: what the number sent later came from a state
    /// that went away. Taken once, by the connection that tells the peers.
    [[nodiscard]] std::map<std::uint32_t, std::uint64_t> takeRetired() { return std::exchange(retired_, {}); }
    /// The given-up numbers no connection has taken yet, for a save to keep.
    [[nodiscard]] const std::map<std::uint32_t, std::uint64_t>& retired() const { return retired_; }
    /// What this document's file kept for its peers when it was last saved: other writers' batches only
    /// the live link brought (in the document, not yet in the store), and the numbers it gave up that the
    /// store had not recorded so. Held for the next connection (`takeHeard`, `takeRetired`), and kept
    /// by saves until then.
    void keepForPeers(std::vector<SyncBatch> heard, const std::map<std::uint32_t, std::uint64_t>& retiring);
    [[nodiscard]] std::vector<SyncBatch> takeHeard() { return std::exchange(heard_, {}); }
    [[nodiscard]] const std::vector<SyncBatch>& heard() const { return heard_; }
    /// This document's file opens as a copy of its own, though it names a project whose writing goes on
    /// elsewhere under this document's client number: it gives the number up and draws what it makes
    /// under a fresh one, so that if it is used as the project's file later, none of its layers is named
    /// like one the other writer made. Not unsaved: until it makes something, it has drawn nothing.
    void leaveClientAsCopy();
    /// Another writer sends under this document's client number (a copied profile, a process whose
    /// number could not be claimed), and the store refused one of `unconfirmed`, the batches this
    /// editor sent that it has not stored yet: the document moves to a fresh client number, and those
    /// batches with it. Answers them as they go out now (their counters kept, what they create under
    /// new ids); the layers they created here take the same ids, and the stamps they recorded here,
    /// the history's included, the new stamps. None while a step is open: ask again after it.
    /// `made`, when given, gets the move.
    std::optional<std::vector<SyncBatch>> moveUnconfirmed(const std::vector<SyncBatch>& unconfirmed,
                                                          ClientMove* made = nullptr);
    /// Moves the document as an earlier run moved it with its batches, which its file was not saved
    /// with since: the layers those batches created take the ids the store knows them by, and the stamps
    /// recorded here the batches' new stamps. False while a step is open.
    bool followMove(const ClientMove& move);
    /// The ids this document gave out to agents, and how each holder's are read after this session's
    /// moves.
    [[nodiscard]] GivenIDs& givenIDs() { return givenIDs_; }
    /// The document's file moved or was renamed (or is gone: nothing); unsaved changes stay unsaved.
    void setFilePath(std::optional<std::string> path);
    [[nodiscard]] std::optional<Node> node(NodeID id) const { return document_.node(id); }
    [[nodiscard]] std::optional<Node> pageNode() const { return node(currentPage_); }

    // ---- Selection (Editor.cpp)
    void select(const std::vector<NodeID>& ids);
    void select(std::optional<NodeID> id);
    void clearSelection() { select(std::vector<NodeID>{}); }
    void toggleSelection(NodeID id);
    [[nodiscard]] bool isSelected(NodeID id) const;
    [[nodiscard]] std::vector<NodeID> topLevelSelection() const;
    [[nodiscard]] std::vector<Node> selectedNodes() const;
    [[nodiscard]] std::optional<Node> singleSelection() const;
    [[nodiscard]] Rect selectionBounds() const;

    // ---- Editing (EditorTransaction.cpp, EditorCommit.cpp)
    /// One step of the open transaction (opened when none is). A body that throws leaves nothing:
    /// the document is put back as it was before the body (a transaction this step opened is
    /// closed), nothing is recorded or sent, and the exception continues to the caller.
    void edit(const Body& body);
    /// One step of a pointer gesture: the touched layers go back to the transaction's start, then
    /// `body` applies the gesture's whole effect again.
    void editFromBaseline(const Body& body);
    void perform(const std::string& name, const Body& body);
    std::optional<std::int64_t> perform(const std::string& name, std::optional<std::int64_t> joining,
                                        const Body& body);
    std::optional<std::int64_t> performAutomatic(const std::string& name, std::optional<std::int64_t> joining,
                                                 const Body& body);
    /// Closes the open transaction; the serial of the top record when the step was recorded.
    std::optional<std::int64_t> commit(const std::string& name, bool coalesce,
                                       std::optional<std::int64_t> joining = std::nullopt,
                                       bool untracked = false);
    void cancel();
    void runCommand(const std::function<void()>& command);
    /// Runs `change`, a change asked for in a panel or window of the document. One that refuses with an
    /// `Error` (a text past what a text layer holds) leaves the document as it was, as every step that
    /// throws does, and its sentence goes out on `refused` for the window to show. Whether it ran through.
    bool attempt(const std::function<void()>& change);
    /// Applies `change` to each id (the selection when none) as one named step.
    void update(const std::string& name, std::optional<std::vector<NodeID>> ids,
                const std::function<void(Node&)>& change);
    /// The same step, left open (a live edit the caller commits later).
    void updateLive(std::optional<std::vector<NodeID>> ids, const std::function<void(Node&)>& change);
    [[nodiscard]] Document savableDocument() const;
    [[nodiscard]] bool isEditing() const { return pendingMeta_.has_value(); }
    [[nodiscard]] std::optional<std::int64_t> lastUndoStep() const;
    bool closeStrayTransaction();

    // ---- Undo (EditorUndo.cpp)
    void undo();
    void redo();
    [[nodiscard]] std::optional<std::string> undoName() const;
    [[nodiscard]] std::optional<std::string> redoName() const;
    [[nodiscard]] std::optional<double> undoDate() const;
    [[nodiscard]] const std::vector<UndoRecord>& undoStack() const { return undoStack_; }
    [[nodiscard]] const std::vector<UndoRecord>& redoStack() const { return redoStack_; }

    // ---- Live previews (EditorPreviews.cpp)
    [[nodiscard]] std::optional<std::vector<SyncChange>> gesturePreview() const;
    [[nodiscard]] bool isSendingPreview() const { return previewing_; }
    [[nodiscard]] std::set<std::uint32_t> previewingClients() const;
    [[nodiscard]] std::optional<std::vector<NodeID>> previewMovingNodes() const;

    // ---- Viewport (EditorViewport.cpp)
    void zoom(double to, std::optional<Point> around = std::nullopt);
    void scroll(Point byView);
    void zoomToFitAll();
    void zoomToFit(const Rect& rect, double maxZoom, double padding);
    void zoomToSelection();
    void zoomStep(int direction);
    [[nodiscard]] Point viewCenterInPage() const;
    [[nodiscard]] ViewState viewState() const;
    void follow(const PresenceState& state);
    void toggleFollow(const Peer& peer);
    void reveal(const Peer& peer);

    // ---- Briefing page (EditorBriefing.cpp)
    [[nodiscard]] std::optional<NodeID> briefingPage() const;
    void openBriefing();
    void makeBriefingPage(NodeID page);
    void removeBriefing(NodeID id);
    void editBriefing(const std::string& name, bool live, const std::function<void(Briefing&)>& body);

    // ---- Agents as peers (EditorAgents.cpp)
    struct AgentPoint {
        NodeID page;
        Point at;
    };
    void agentWorked(const std::string& key, const std::string& name, const std::optional<std::string>& step,
                     const Document* before, const std::set<NodeID>& changed,
                     const std::vector<NodeID>& looked, std::optional<AgentPoint> point, double now);
    [[nodiscard]] static std::vector<AgentVisit> agentVisits(const Document& document,
                                                             const std::set<NodeID>& changed);
    void toggleFollow(const AgentPeer& agent);
    void pruneAgents(double now);

Q_SIGNALS:
    // Published properties (new value, after the store)
    void revisionPublished(std::int64_t revision);
    void selectionPublished(const std::vector<NodeID>& selection);
    void currentPagePublished(pelto::NodeID page);
    void toolPublished(pelto::Tool tool);
    void canEditPublished(bool canEdit);
    void canUndoPublished(bool canUndo);
    void canRedoPublished(bool canRedo);
    void zoomPercentPublished(int percent);
    void hasUnsavedChangesPublished(bool value);
    /// A write of the whole current document to its file finished (`markSaved`).
    void saved();
    void filePathPublished(const std::optional<std::string>& path);
    void hoveredPublished(std::optional<pelto::NodeID> id);
    void openCommentPublished(const std::optional<std::string>& id);
    void commentDraftPublished(std::optional<pelto::Point> point);
    void showResolvedCommentsPublished(bool value);
    void showRulersPublished(bool value);
    void showPixelGridPublished(bool value);
    void showLayoutGridsPublished(bool value);
    void outlineModePublished(bool value);
    void prototypeModePublished(bool value);
    void snapToPixelGridPublished(bool value);
    void snapToObjectsPublished(bool value);
    void showUIPublished(bool value);
    void vectorEditNodePublished(std::optional<pelto::NodeID> id);
    void vectorToolPublished(pelto::VectorTool tool);
    // Subjects
    void documentChanged(const pelto::DocumentChange& change);
    void viewportChanged();
    void overlayChanged();
    void repaintAll();
    void pageChanged();
    void outgoing(const pelto::SyncBatch& batch);
    void previewChanged();
    void previewEnded(std::optional<pelto::SyncStamp> stamp);
    void editBlocked();
    /// A change asked for through `attempt` was refused: the sentence that says why.
    void refused(const std::string& why);

private:
    friend class CollaborationSession;

    // Peers' changes: reached only through the collaboration session (EditorPreviews.cpp).
    void applyRemote(const SyncBatch& batch);
    void applyPreview(std::uint32_t client, std::vector<SyncChange> changes);
    void endPreview(std::uint32_t client, std::optional<SyncStamp> stamp);
    void dropPreview(std::uint32_t client);
    void dropAllPreviews();

    // Another client number (EditorClientMove.cpp): the document, its history, selection and views
    // under `move`; `old` is the document before it.
    void moveState(const Document& old, const ClientMove& move);

    // Transaction (EditorTransaction.cpp)
    void beginIfNeeded();
    /// Settles the change log; with `recording`, layers first touched in the transaction get their
    /// before-version, and their ids are appended to `firstTouched` when given.
    std::set<NodeID> settle(bool recording, std::vector<NodeID>* firstTouched = nullptr);
    /// Puts the document back to `start` after a step that threw; closes the transaction when the
    /// step opened it.
    void rollBackStep(const Document& start, bool opened);
    /// An edit step that streams no live preview (the step of a named, at once committed change).
    void quietEdit(const Body& body);
    void notify(const Document& old, const std::set<NodeID>& ids);
    void streamPreviewStep();
    bool refuseIfViewOnly();

    // Commit (EditorCommit.cpp)
    void publish(bool force);
    void publishNow();
    std::optional<SyncBatch> sendBatch(const Document& old, const std::set<NodeID>& ids);
    void pushOrMerge(UndoRecord record, bool merge);
    void closeTransaction();
    void rebaseHistory(const UndoRecord& change);
    void refreshUndoFlags();

    // Undo (EditorUndo.cpp)
    std::set<SyncStamp> apply(const NodeVersions& nodes, const DocumentMeta& meta,
                              const std::vector<NodeID>& selection, NodeID page, bool relayout);
    std::set<SyncStamp> applyOwnStep(const UndoRecord& record, bool undo);
    void revertMeta(const DocumentMeta& to, const DocumentMeta& from, const DocumentSync::OwnStamp& own);
    void repairPageAndSelection(NodeID page, const std::vector<NodeID>& selection);
    void step(bool undo);

    // Previews (EditorPreviews.cpp)
    void refreshPreviews();
    void liftPreviews();
    void liftPreviewsNow();
    void applyQueuedRemote();
    void pruneSelection(bool announce);

    // Viewport and agents (EditorViewport.cpp, EditorAgents.cpp)
    void viewportObserver(const Viewport& old);
    void followAgentPoint(const AgentVisit& stop);
    void advanceAgentTour(std::uint32_t id);
    void fadeAgentLater(std::uint32_t id);
    void scheduleAgentPrune();

    [[nodiscard]] std::vector<NodeID> existing(const std::vector<NodeID>& ids) const;
    void setSelectionValue(std::vector<NodeID> ids);
    void setRevision(std::int64_t value);

    std::shared_ptr<EditorClock> clock_;
    Document document_;
    std::int64_t revision_ = 0;
    std::vector<NodeID> selection_;
    NodeID currentPage_;
    std::optional<std::string> openComment_;
    std::optional<Point> commentDraft_;
    Tool tool_ = Tool::move;
    bool canEdit_ = true;
    std::optional<std::string> writesHeld_;
    std::map<std::uint32_t, std::uint64_t> retired_;
    std::vector<SyncBatch> heard_;
    std::int64_t refusals_ = 0;
    Sharing* sharing_;
    Presence* presence_;
    std::optional<NodeID> hovered_;
    bool canUndo_ = false;
    bool canRedo_ = false;
    int zoomPercent_ = 100;
    std::optional<std::string> filePath_;
    bool hasUnsavedChanges_ = false;
    std::int64_t changeCount_ = 0;
    bool showRulers_ = false;
    bool showPixelGrid_ = true;
    bool showLayoutGrids_ = true;
    bool outlineMode_ = false;
    bool prototypeMode_ = false;
    bool snapToPixelGrid_ = true;
    bool snapToObjects_ = true;
    bool showUI_ = true;
    bool showResolvedComments_ = false;
    std::optional<NodeID> vectorEditNode_;
    VectorTool vectorTool_ = VectorTool::move;
    EditorInteraction* interaction_ = nullptr;
    EditorMoodboards* moodboards_ = nullptr;
    QPointer<QObject> liveField_;
    Viewport viewport_;
    Size viewSize_{1200, 800};
    std::map<NodeID, Viewport> viewports_;
    LayoutContext layoutContext_;

    NodeVersions pendingBefore_;
    std::optional<DocumentMeta> pendingMeta_;
    std::optional<std::vector<NodeID>> pendingSelection_;
    std::optional<NodeID> pendingPage_;
    std::uint32_t pendingWatermark_ = 0;
    std::optional<Document> pendingDocument_;
    bool collaborating_ = false;
    bool previewing_ = false;
    int quietEdits_ = 0;
    std::optional<SyncStamp> lastBatchStamp_;
    // Kept for the whole session, past saves: ids given out before a move live on outside the
    // document, where the move could not rewrite them.
    GivenIDs givenIDs_;
    std::map<std::uint32_t, std::vector<PreviewEntry>> previews_;
    std::map<std::uint32_t, std::vector<SyncChange>> previewChanges_;
    std::map<std::uint32_t, SyncStamp> previewEndStamp_;
    std::map<std::uint32_t, SyncStamp> lastApplied_;
    std::map<std::uint32_t, double> previewShownAt_;
    std::set<std::uint32_t> previewRefreshScheduled_;
    std::vector<SyncBatch> remoteQueue_;
    std::vector<UndoRecord> undoStack_;
    std::int64_t undoSerial_ = 0;
    std::vector<UndoRecord> redoStack_;
    double lastPublish_ = EditorClock::distantPast;
    bool publishScheduled_ = false;
    bool applyingFollow_ = false;
};

} // namespace pelto
