#include "ui/left/LayerTreeModel.h"

#include "editor/Editor.h"

#include <QPointer>

#include <algorithm>

namespace pelto {

LayerTreeModel::LayerTreeModel(Editor& editor, QObject* parent) : QObject(parent), editor_(editor) {
    rebuild();
    const std::vector<NodeID>& current = editor.selection();
    selected_ = std::set<NodeID>(current.begin(), current.end());
    connect(&editor, &Editor::documentChanged, this, [this](const DocumentChange& change) {
        // A scheduled rebuild reads the document as it is then, whatever changed meanwhile.
        if (rebuildScheduled_ && wholeDirty_) {
            return;
        }
        // A change that alters no row leaves `shown_` as it is: the rows still read the same from it,
        // and a drag's every step stays free of the list.
        if (!LayerTree::affectsRows(change)) {
            return;
        }
        if (change.ids.empty() || dirty_.size() + change.ids.size() > patchLimit) {
            scheduleRebuild();
        } else {
            schedulePatch(change.ids);
        }
    });
    connect(&editor, &Editor::currentPagePublished, this, [this](NodeID) { scheduleRebuild(); });
    connect(&editor, &Editor::selectionPublished, this,
            [this](const std::vector<NodeID>&) { scheduleSelectionSync(); });
    // The published values are delivered on subscription where they come from: one of each on the
    // first turn after creation.
    scheduleRebuild();
    scheduleSelectionSync();
}

void LayerTreeModel::changed() {
    if (onChange) {
        onChange();
    }
}

bool LayerTreeModel::showsFindResults() const {
    return !LayerTree::trimmedBlanks(query_).empty();
}

void LayerTreeModel::rebuild() {
    const Document& doc = editor_.document();
    shown_ = doc;
    shownPage_ = editor_.currentPage();
    dirty_.clear();
    wholeDirty_ = false;
    if (showsFindResults()) {
        rows_.clear();
        for (const NodeID id :
             commands::findLayers(editor_, query_, findOptions_, searchAllPages_, findLimit)) {
            if (auto row = LayerTree::findRow(doc, id, searchAllPages_)) {
                rows_.push_back(std::move(*row));
            }
        }
        return;
    }
    rows_ = LayerTree::flatten(doc, editor_.currentPage(), expanded_);
}

void LayerTreeModel::collapseAll() {
    expanded_.clear();
    rebuild();
    changed();
}

void LayerTreeModel::setExpanded(NodeID id, bool expand, bool recursive) {
    const auto apply = [&](NodeID target) {
        if (expand) {
            expanded_.insert(target);
        } else {
            expanded_.erase(target);
        }
    };
    apply(id);
    if (recursive) {
        const Document& doc = editor_.document();
        for (const NodeID d : doc.descendants(id)) {
            const Node* node = doc.find(d);
            if (node && !node->children->empty()) {
                apply(d);
            }
        }
    }
    rebuild();
    changed();
}

void LayerTreeModel::scheduleRebuild() {
    wholeDirty_ = true;
    dirty_.clear();
    scheduleTurn();
}

void LayerTreeModel::schedulePatch(const std::set<NodeID>& ids) {
    if (!wholeDirty_) {
        dirty_.insert(ids.begin(), ids.end());
    }
    scheduleTurn();
}

void LayerTreeModel::scheduleTurn() {
    if (rebuildScheduled_) {
        return;
    }
    rebuildScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildScheduled_ = false;
            if (!patch()) {
                rebuild();
            }
            changed();
        },
        Qt::QueuedConnection);
}

bool LayerTreeModel::patch() {
    const Document& doc = editor_.document();
    if (wholeDirty_ || showsFindResults() || editor_.currentPage() != shownPage_) {
        return false;
    }
    // Deepest layers first. Patching a layer keeps its rows one block at its place, so a shallower
    // layer's child list patched later still finds its children's blocks where the old document put
    // them; and a layer's new parent, being shallower, inserts it fresh only after it was patched
    // where it was. The page's own list comes last.
    std::vector<std::pair<std::int64_t, NodeID>> order;
    order.reserve(dirty_.size());
    for (const NodeID id : dirty_) {
        if (id == shownPage_) {
            continue;
        }
        // A layer that is gone leaves with its parent's list.
        if (doc.find(id)) {
            order.emplace_back(doc.nestingDepth(id), id);
        }
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, id] : order) {
        if (!patchLayer(id)) {
            return false;
        }
    }
    if (dirty_.contains(shownPage_) && !reconcileChildren(shownPage_, 0, 0, 0)) {
        return false;
    }
    shown_ = doc;
    dirty_.clear();
    return true;
}

bool LayerTreeModel::patchLayer(NodeID id) {
    const int found = rowOf(id);
    if (found < 0) {
        return true;
    }
    const Document& doc = editor_.document();
    const auto at = static_cast<std::size_t>(found);
    const int depth = rows_[at].depth;
    std::uint16_t inherited = 0;
    if (depth > 0) {
        std::size_t up = at;
        while (up > 0 && rows_[up - 1].depth >= depth) {
            --up;
        }
        if (up == 0) {
            return false;
        }
        const LayerRow& parentRow = rows_[up - 1];
        const Node* parent = doc.find(parentRow.id);
        inherited = LayerTree::handed(parentRow, parent && parent->kind == NodeKind::instance);
    }
    const Node* was = shown_.find(id);
    const Node& node = *doc.find(id);
    LayerRow fresh = LayerTree::row(node, depth, inherited, expanded_);
    const LayerRow& old = rows_[at];
    const std::uint16_t hands = LayerTree::handed(fresh, node.kind == NodeKind::instance);
    // What the row hands its subtree changed, or the subtree appears or goes: its rows are made again.
    if (!was || old.has(LayerRow::expanded) != fresh.has(LayerRow::expanded) ||
        LayerTree::handed(old, was->kind == NodeKind::instance) != hands) {
        std::vector<LayerRow> block;
        LayerTree::appendSubtree(block, doc, id, depth, inherited, expanded_);
        replaceRows(at, blockEnd(at), std::move(block));
        return true;
    }
    const bool expanded = fresh.has(LayerRow::expanded);
    rows_[at] = std::move(fresh);
    return !expanded || reconcileChildren(id, at + 1, depth + 1, hands);
}

bool LayerTreeModel::reconcileChildren(NodeID parent, std::size_t first, int depth, std::uint16_t handed) {
    const Document& doc = editor_.document();
    const Node* was = shown_.find(parent);
    const Node* now = doc.find(parent);
    if (!was || !now) {
        return false;
    }
    const std::vector<NodeID>& before = *was->children;
    const std::vector<NodeID>& after = *now->children;
    // Only the stretch between the common head and the common tail of the two lists is listed anew.
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    if (head == before.size() && head == after.size()) {
        return true;
    }
    // The rows list the children last first: the common tail's blocks lead, then the old stretch's.
    std::size_t at = first;
    const auto skip = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i-- > to;) {
            if (!shown_.find(before[i])) {
                continue;
            }
            if (at >= rows_.size() || rows_[at].id != before[i] || rows_[at].depth != depth) {
                return false;
            }
            at = blockEnd(at);
        }
        return true;
    };
    if (!skip(before.size(), before.size() - tail)) {
        return false;
    }
    const std::size_t start = at;
    if (!skip(before.size() - tail, head)) {
        return false;
    }
    std::vector<LayerRow> block;
    for (std::size_t i = after.size() - tail; i-- > head;) {
        LayerTree::appendSubtree(block, doc, after[i], depth, handed, expanded_);
    }
    replaceRows(start, at, std::move(block));
    return true;
}

std::size_t LayerTreeModel::blockEnd(std::size_t row) const {
    const int depth = rows_[row].depth;
    std::size_t end = row + 1;
    while (end < rows_.size() && rows_[end].depth > depth) {
        ++end;
    }
    return end;
}

void LayerTreeModel::replaceRows(std::size_t from, std::size_t to, std::vector<LayerRow> rows) {
    const std::size_t common = std::min(to - from, rows.size());
    std::move(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(common),
              rows_.begin() + static_cast<std::ptrdiff_t>(from));
    if (rows.size() > common) {
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(common)),
                     std::make_move_iterator(rows.end()));
    } else {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from + common),
                    rows_.begin() + static_cast<std::ptrdiff_t>(to));
    }
}

void LayerTreeModel::setQuery(std::string query) {
    if (query == query_) {
        return;
    }
    query_ = std::move(query);
    rebuild();
    changed();
}

void LayerTreeModel::setFindOptions(const commands::FindOptions& options) {
    if (options == findOptions_) {
        return;
    }
    findOptions_ = options;
    rebuild();
    changed();
}

void LayerTreeModel::selectFromList(const std::function<void()>& change) {
    const std::vector<NodeID> before = editor_.selection();
    selectingFromList_ = true;
    change();
    if (editor_.selection() == before) {
        selectingFromList_ = false;
    }
}

int LayerTreeModel::rowOf(NodeID id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void LayerTreeModel::scheduleSelectionSync() {
    if (selectionScheduled_) {
        return;
    }
    selectionScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            selectionScheduled_ = false;
            selectionChanged();
        },
        Qt::QueuedConnection);
}

void LayerTreeModel::selectionChanged() {
    const std::vector<NodeID>& selection = editor_.selection();
    selected_ = std::set<NodeID>(selection.begin(), selection.end());
    const bool fromList = selectingFromList_;
    selectingFromList_ = false;
    if (fromList || selection.empty()) {
        changed();
        return;
    }
    const Document& doc = editor_.document();
    bool opened = false;
    const std::size_t count = std::min(selection.size(), revealLimit);
    for (std::size_t i = 0; i < count; ++i) {
        for (const NodeID up : doc.ancestors(selection[i])) {
            opened |= expanded_.insert(up).second;
        }
    }
    if (opened) {
        rebuild();
    }
    changed();
    const int row = rowOf(selection.front());
    if (row >= 0 && onReveal) {
        onReveal(row);
    }
}

} // namespace pelto
