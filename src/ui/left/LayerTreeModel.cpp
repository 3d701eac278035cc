#include "ui/left/LayerTreeModel.h"

#include "editor/Editor.h"

#include <QPointer>

namespace pelto {

LayerTreeModel::LayerTreeModel(Editor& editor, QObject* parent) : QObject(parent), editor_(editor) {
    rebuild();
    const std::vector<NodeID>& current = editor.selection();
    selected_ = std::set<NodeID>(current.begin(), current.end());
    connect(&editor, &Editor::documentChanged, this, [this](const DocumentChange& change) {
        if (!rebuildScheduled_ && LayerTree::affectsRows(change)) {
            scheduleRebuild();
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
    if (rebuildScheduled_) {
        return;
    }
    rebuildScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildScheduled_ = false;
            rebuild();
            changed();
        },
        Qt::QueuedConnection);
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
