#pragma once

// The rows of one document tab's layer list: the current page flattened, or while a find text is set
// the layers that match it; the expanded layers; a copy of the editor's selection for drawing. Bursts
// of editor announcements turn into at most one rebuild and one selection sync per event-loop turn,
// and document changes that cannot alter a row (moves, resizes, colours) rebuild nothing. A turn whose
// changes name a few layers patches the rows of those layers and of their child lists in place instead
// of flattening the page again, so one layer added to a page of 100,000 costs what it costs on a page
// of ten.
//
// A selection made in the list itself (the list sets `selectingFromList` through `selectFromList`)
// neither opens rows nor scrolls; one made elsewhere opens the ancestors of the selected layers and
// asks the view to reveal the first one.

#include "commands/FindReplace.h"
#include "core/document/tree/Document.h"
#include "ui/left/LayerTree.h"

#include <QObject>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

class Editor;

class LayerTreeModel final : public QObject {
    Q_OBJECT
public:
    /// Find results are capped here.
    static constexpr std::size_t findLimit = 2000;
    /// Changes naming more layers than this in one turn flatten the page again instead of patching.
    static constexpr std::size_t patchLimit = 64;
    /// An outside selection opens the ancestors of at most this many of its layers.
    static constexpr std::size_t revealLimit = 200;

    explicit LayerTreeModel(Editor& editor, QObject* parent = nullptr);

    [[nodiscard]] Editor& editor() const { return editor_; }
    [[nodiscard]] const std::vector<LayerRow>& rows() const { return rows_; }
    [[nodiscard]] const std::set<NodeID>& selected() const { return selected_; }
    [[nodiscard]] const std::set<NodeID>& expanded() const { return expanded_; }
    /// Replaces the expanded set; the caller rebuilds and calls `onChange`.
    void setExpandedSet(std::set<NodeID> ids) { expanded_ = std::move(ids); }
    /// Empties the expanded set, rebuilds and redraws ("Collapse layers").
    void collapseAll();

    /// Recomputes the rows now; does not call `onChange`.
    void rebuild();
    /// Opens (`expand`) or closes `id`, with `recursive` also every descendant that has children;
    /// rebuilds and calls `onChange`.
    void setExpanded(NodeID id, bool expand, bool recursive);
    /// Queues one rebuild and `onChange` for the next turn (coalesced with any other).
    void scheduleRebuild();
    /// Queues `onChange` for the next turn after the rows of `ids` were patched (coalesced; a
    /// scheduled rebuild covers it).
    void schedulePatch(const std::set<NodeID>& ids);

    [[nodiscard]] const std::string& query() const { return query_; }
    void setQuery(std::string query);
    [[nodiscard]] const commands::FindOptions& findOptions() const { return findOptions_; }
    void setFindOptions(const commands::FindOptions& options);
    [[nodiscard]] bool searchAllPages() const { return searchAllPages_; }
    /// A stored flag: whoever changes it rebuilds and calls `onChange`.
    void setSearchAllPages(bool value) { searchAllPages_ = value; }
    /// Whether the rows are find results (the trimmed query is not empty).
    [[nodiscard]] bool showsFindResults() const;

    /// Runs `change` on the editor's selection as a list action: the sync it causes neither opens
    /// rows nor scrolls.
    void selectFromList(const std::function<void()>& change);

    /// The index of the row of `id`, or -1.
    [[nodiscard]] int rowOf(NodeID id) const;

    /// Called after the rows or the selection copy changed.
    std::function<void()> onChange;
    /// Called when a row should be scrolled into view.
    std::function<void(int row)> onReveal;

private:
    void changed();
    void scheduleTurn();
    /// Brings the rows from `shown_` to the editor's document through the layers in `dirty_`; false
    /// when that cannot be done in place (the caller rebuilds).
    [[nodiscard]] bool patch();
    /// Makes the row of `id`, where it is listed, from the editor's document, with its child list or
    /// its whole subtree as needed.
    [[nodiscard]] bool patchLayer(NodeID id);
    /// Lists anew the children of `parent` whose rows begin at `first`, at `depth`, handed `handed`,
    /// where its child list differs from the one in `shown_`.
    [[nodiscard]] bool reconcileChildren(NodeID parent, std::size_t first, int depth, std::uint16_t handed);
    /// The index after the rows of the layer at `row` and its listed subtree.
    [[nodiscard]] std::size_t blockEnd(std::size_t row) const;
    /// Replaces rows [`from`, `to`) with `rows`.
    void replaceRows(std::size_t from, std::size_t to, std::vector<LayerRow> rows);
    void scheduleSelectionSync();
    void selectionChanged();

    Editor& editor_;
    std::vector<LayerRow> rows_;
    std::set<NodeID> selected_;
    std::set<NodeID> expanded_;
    /// The document and page the rows were last made from, and the layers changed since.
    Document shown_;
    NodeID shownPage_;
    std::set<NodeID> dirty_;
    bool wholeDirty_ = false;
    bool rebuildScheduled_ = false;
    bool selectionScheduled_ = false;
    bool selectingFromList_ = false;
    std::string query_;
    commands::FindOptions findOptions_;
    bool searchAllPages_ = false;
};

} // namespace pelto
