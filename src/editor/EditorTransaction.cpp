// The edit frame: opening a transaction, the settle pass that re-derives what depends on the written
// layers, announcing a step, gesture steps from the baseline, cancel and the named-step forms.

#include "editor/Editor.h"

#include "base/Error.h"
#include "core/document/styles/Bindings.h"
#include "core/model/VariableRefs.h"
#include "layout/LayoutEngine.h"

#include <utility>

namespace pelto {

namespace {

constexpr int maxSettlePasses = 6;

std::set<NodeID> keysOf(const NodeVersions& versions) {
    std::set<NodeID> out;
    for (const auto& [id, box] : versions)
        out.insert(out.end(), id);
    return out;
}

} // namespace

bool Editor::refuseIfViewOnly() {
    if (canEdit_)
        return false;
    ++refusals_;
    Q_EMIT editBlocked();
    return true;
}

void Editor::beginIfNeeded() {
    if (pendingMeta_)
        return;
    // Peers' unfinished work never enters the snapshot or the transaction.
    liftPreviewsNow();
    pendingMeta_ = DocumentMeta::of(document_);
    pendingSelection_ = selection_;
    pendingPage_ = currentPage_;
    pendingWatermark_ = document_.idWatermark();
    pendingDocument_ = document_;
    (void)document_.takeChanges();
    // What loading, a peer's batch or an earlier step kept out is no news of this step.
    (void)document_.takeNewlyKeptBoundText();
}

std::set<NodeID> Editor::settle(bool recording, std::vector<NodeID>* firstTouched) {
    std::set<NodeID> result;
    for (int pass = 1;; ++pass) {
        const ChangeLog log = document_.takeChanges();
        if (log.isEmpty())
            return result;
        std::set<NodeID> touched;
        std::vector<NodeID> bindList;
        std::vector<NodeID> modeRoots;
        // The log ascends, and the ids of new layers are larger than any before them: each insert is
        // hinted at the end, so that a step making 100,000 layers does not search three growing trees
        // for every one (an insert that does not belong there searches as before).
        for (const auto& [id, before] : log.before) {
            if (recording) {
                const std::size_t had = pendingBefore_.size();
                pendingBefore_.try_emplace(pendingBefore_.end(), id, before);
                if (pendingBefore_.size() != had && firstTouched)
                    firstTouched->push_back(id);
            }
            result.insert(result.end(), id);
            touched.insert(touched.end(), id);
            const Node* current = document_.find(id);
            const Node* old = before ? &before->node : nullptr;
            // A layer that left its parent makes the old parent lay out and refit again.
            if (old && old->parent && (!current || current->parent != old->parent))
                touched.insert(*old->parent);
            if (!current)
                continue;
            if (!old) {
                if (usesVariables(*current))
                    bindList.push_back(id);
                continue;
            }
            if (!(old->explicitModes == current->explicitModes)) {
                modeRoots.push_back(id);
                continue;
            }
            // A moved layer may fall under other variable modes.
            if (!(old->bindings == current->bindings) || old->parent != current->parent) {
                bindList.push_back(id);
                continue;
            }
            if (usesVariables(*current) && variableRefs(*old) != variableRefs(*current))
                bindList.push_back(id);
        }
        if (!bindList.empty())
            applyBindings(document_, bindList);
        for (NodeID root : modeRoots)
            applyBindingsUnder(document_, root);
        LayoutEngine::update(document_, touched, layoutContext_);
        std::vector<NodeID> refit;
        for (NodeID id : touched)
            if (document_.contains(id))
                refit.push_back(id);
        document_.refitGroups(refit);
        // Derivations that keep changing each other are cut here; what the last pass wrote stays in
        // the log for the next take.
        if (pass == maxSettlePasses)
            return result;
    }
}

void Editor::notify(const Document& old, const std::set<NodeID>& ids) {
    const bool metaChanged = pendingMeta_ && pendingMeta_->differs(DocumentMeta::of(document_));
    if (ids.empty() && !metaChanged)
        return;
    Q_EMIT documentChanged(DocumentChange{old, document_, ids, metaChanged});
    publish(false);
}

void Editor::streamPreviewStep() {
    if (collaborating_ && quietEdits_ == 0 && pendingDocument_) {
        previewing_ = true;
        Q_EMIT previewChanged();
    }
}

void Editor::rollBackStep(const Document& start, bool opened) {
    document_ = start;
    (void)document_.takeChanges();
    // A transaction the failed step opened closes as if it had never begun: the peers' previews it
    // lifted come back and the batches that queued behind it are merged.
    if (opened)
        cancel();
}

void Editor::edit(const Body& body) {
    if (refuseIfViewOnly())
        return;
    const Document old = document_;
    const bool opened = !isEditing();
    beginIfNeeded();
    const Document start = document_;
    std::vector<NodeID> firstTouched;
    std::set<NodeID> ids;
    try {
        body(document_);
        ids = settle(true, &firstTouched);
    } catch (...) {
        // Nothing of a failed step may stay: a write left in the document would sit in no undo record
        // and never reach the peers.
        for (NodeID id : firstTouched)
            pendingBefore_.erase(id);
        rollBackStep(start, opened);
        throw;
    }
    notify(old, ids);
    streamPreviewStep();
}

void Editor::editFromBaseline(const Body& body) {
    if (refuseIfViewOnly())
        return;
    const Document old = document_;
    const bool opened = !isEditing();
    beginIfNeeded();
    const Document start = document_;
    // Layers the previous step changed and this one leaves alone are announced as they go back.
    std::set<NodeID> ids = keysOf(pendingBefore_);
    NodeVersions previousStep = std::exchange(pendingBefore_, {});
    try {
        if (!previousStep.empty()) {
            document_.restore(previousStep);
            (void)document_.takeChanges();
        }
        if (pendingMeta_) {
            pendingMeta_->writeInto(document_);
            (void)document_.takeChanges();
        }
        // A layer the gesture creates gets the same id on every step.
        document_.setIdWatermark(pendingWatermark_);
        body(document_);
        ids.merge(settle(true));
    } catch (...) {
        pendingBefore_ = std::move(previousStep);
        rollBackStep(start, opened);
        throw;
    }
    notify(old, ids);
    streamPreviewStep();
}

namespace {

// Holds the editor's count of named steps raised for a scope, however the scope ends.
class QuietEdits {
public:
    explicit QuietEdits(int& count) : count_(count) { ++count_; }
    ~QuietEdits() { --count_; }
    QuietEdits(const QuietEdits&) = delete;
    QuietEdits& operator=(const QuietEdits&) = delete;

private:
    int& count_;
};

} // namespace

void Editor::quietEdit(const Body& body) {
    const QuietEdits quiet(quietEdits_);
    edit(body);
}

void Editor::perform(const std::string& name, const Body& body) {
    (void)perform(name, std::nullopt, body);
}

std::optional<std::int64_t> Editor::perform(const std::string& name, std::optional<std::int64_t> joining,
                                            const Body& body) {
    quietEdit(body);
    const std::optional<std::int64_t> serial = commit(name, false, joining, false);
    return serial ? serial : joining;
}

std::optional<std::int64_t> Editor::performAutomatic(const std::string& name,
                                                     std::optional<std::int64_t> joining, const Body& body) {
    if (!canEdit_)
        return std::nullopt;
    const bool joins = joining && !undoStack_.empty() && undoStack_.back().serial == *joining;
    if (joins) {
        const bool redoEmpty = redoStack_.empty();
        edit(body);
        if (redoEmpty) {
            const std::optional<std::int64_t> serial = commit(name, false, joining, false);
            return serial ? serial : joining;
        }
    } else {
        edit(body);
    }
    (void)commit(name, false, std::nullopt, true);
    return std::nullopt;
}

void Editor::cancel() {
    if (!isEditing())
        return;
    const Document old = document_;
    const std::set<NodeID> ids = keysOf(pendingBefore_);
    document_.restore(pendingBefore_);
    (void)document_.takeChanges();
    pendingMeta_->writeInto(document_);
    (void)document_.takeChanges();
    const std::optional<std::vector<NodeID>> selection = pendingSelection_;
    const std::optional<NodeID> startPage = pendingPage_;
    pendingBefore_.clear();
    pendingMeta_.reset();
    pendingSelection_.reset();
    pendingPage_.reset();
    pendingDocument_.reset();
    // The restore can remove the page on display (a page the transaction created): fall back to the
    // page the transaction started on, else the first page.
    if (!document_.contains(currentPage_) && !document_.pages().empty())
        setCurrentPage(startPage && document_.contains(*startPage) ? *startPage : document_.pages().front());
    if (selection) {
        std::vector<NodeID> kept = existing(*selection);
        if (kept != selection_)
            setSelectionValue(std::move(kept));
    }
    notify(old, ids);
    lastPublish_ = clock_->now();
    setRevision(revision_ + 1);
    if (previewing_) {
        previewing_ = false;
        Q_EMIT previewEnded(std::nullopt);
    }
    applyQueuedRemote();
    refreshPreviews();
}

void Editor::runCommand(const std::function<void()>& command) {
    if (canEdit_) {
        command();
        return;
    }
    const std::int64_t refused = refusals_;
    const std::vector<NodeID> selection = selection_;
    const NodeID page = currentPage_;
    command();
    if (refusals_ == refused || canEdit_)
        return;
    if (currentPage_ != page && document_.contains(page))
        setCurrentPage(page);
    std::vector<NodeID> kept = existing(selection);
    if (kept != selection_)
        setSelectionValue(std::move(kept));
}

bool Editor::attempt(const std::function<void()>& change) {
    try {
        change();
        return true;
    } catch (const Error& error) {
        Q_EMIT refused(error.what());
        return false;
    }
}

void Editor::updateLive(std::optional<std::vector<NodeID>> ids, const std::function<void(Node&)>& change) {
    const std::vector<NodeID> targets = ids ? *ids : selection_;
    if (targets.empty())
        return;
    edit([&](Document& d) {
        for (NodeID id : targets)
            d.mutate(id, change);
    });
}

void Editor::update(const std::string& name, std::optional<std::vector<NodeID>> ids,
                    const std::function<void(Node&)>& change) {
    const std::vector<NodeID> targets = ids ? *ids : selection_;
    if (targets.empty())
        return;
    quietEdit([&](Document& d) {
        for (NodeID id : targets)
            d.mutate(id, change);
    });
    (void)commit(name, false);
}

} // namespace pelto
