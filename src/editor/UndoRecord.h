#pragma once

// One step of the editor's history: the layers it changed on both sides, the metadata, selection
// and page around it, and the sync stamps of the batches that carried it to collaborators.

#include "editor/DocumentMeta.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto {

/// Layer versions by id; a null box means the layer does not exist on that side.
using NodeVersions = std::map<NodeID, NodeBox::Ptr>;

struct UndoRecord {
    std::string name;
    NodeVersions before;
    NodeVersions after;
    DocumentMeta metaBefore;
    DocumentMeta metaAfter;
    std::vector<NodeID> selectionBefore;
    std::vector<NodeID> selectionAfter;
    NodeID pageBefore;
    NodeID pageAfter;
    /// Seconds on the editor's clock: the commit that made the record, or the last one merged into it.
    double date = 0;
    /// Unique within an editor; 0 until pushed.
    std::int64_t serial = 0;
    std::set<SyncStamp> stamps;
    /// A history rebase rewrote the layer versions: undo and redo settle after restoring them.
    bool relayout = false;
};

} // namespace pelto
