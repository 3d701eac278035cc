#pragma once

// The model behind the canvas's prototype links: which layers carry interactions pointing at other
// frames (`PrototypeIndex`, kept up to date from the editor's document changes and cached per page),
// the curve of one link (`ConnectionRoute`), and the editor operations that find a link's target and
// add, retarget and remove interactions as named undo steps.
//
//     PrototypeIndex index(editor);                  // held by the canvas view, beside the editor
//     for (const PrototypeConnection& c : index.connections()) { ... draw ... }
//     prototype::addPrototypeConnection(editor, button, screen);   // "Add interaction"

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace pelto {

class Document;
class Editor;
struct DocumentChange;

/// One link: action `action` of reaction `reaction` of layer `source` leads to `destination`.
struct PrototypeConnection {
    NodeID source;
    std::int64_t reaction = 0;
    std::int64_t action = 0;
    NodeID destination;
    bool operator==(const PrototypeConnection&) const = default;
};

/// The cubic curve of a link, in a plane whose y grows downwards.
struct ConnectionRoute {
    enum class Side { left, right, top, bottom };

    Point start;
    Point c1;
    Point c2;
    Point end;

    [[nodiscard]] Point point(double t) const;
    /// The unit direction in which the curve arrives at `end`, for the arrowhead.
    [[nodiscard]] Point endDirection() const;
    /// The distance from `p` to the curve walked as `samples` straight pieces (at least 1).
    [[nodiscard]] double distance(Point p, int samples) const;

    /// The route between a source frame's bounds and a destination frame's, with handles at least
    /// `minHandle` long.
    [[nodiscard]] static ConnectionRoute between(const Rect& source, const Rect& destination,
                                                 double minHandle);
    /// The route from a point on `side` of a layer to a free point, while a link is dragged.
    [[nodiscard]] static ConnectionRoute toPoint(Point from, Side side, Point to, double minHandle);

    bool operator==(const ConnectionRoute&) const = default;
};

/// Which layers carry links and which start flows, patched per changed layer as the editor's
/// document changes, and the current page's links and flow starts, cached by the page's subtree
/// stamp. Holds the editor weakly: when the editor is gone every list is empty.
class PrototypeIndex {
public:
    explicit PrototypeIndex(Editor& editor);
    ~PrototypeIndex();
    PrototypeIndex(const PrototypeIndex&) = delete;
    PrototypeIndex& operator=(const PrototypeIndex&) = delete;

    /// The current page's links: sources in document order, then reactions, then actions.
    [[nodiscard]] std::vector<PrototypeConnection> connections();
    /// The current page's visible flow-start layers, in document order.
    [[nodiscard]] std::vector<NodeID> flowStarts();
    /// Any layer of the document starts a flow.
    [[nodiscard]] bool hasAnyFlow();
    /// Rises whenever the sets of sources or flow starts change or are rebuilt.
    [[nodiscard]] std::int64_t version() const { return version_; }

private:
    struct Cache {
        NodeID page;
        std::uint64_t stamp = 0;
        std::int64_t version = 0;
        std::vector<PrototypeConnection> connections;
        std::vector<NodeID> flows;
    };
    void apply(const DocumentChange& change);
    void update(NodeID id, const Document& document);
    void ensure();
    const Cache& refresh();

    QPointer<Editor> editor_;
    std::set<NodeID> sources_;
    std::set<NodeID> flowFrames_;
    bool valid_ = false;
    std::int64_t version_ = 0;
    QMetaObject::Connection subscription_;
    std::optional<Cache> cache_;
    Cache empty_;
};

namespace prototype {

/// The frame a link from `source` would point to when dropped at page point `at`: the outermost
/// frame-like layer under it (sections are looked through), none when that is the source or holds it.
[[nodiscard]] std::optional<NodeID> prototypeTarget(const Editor& editor, Point at, NodeID source);
/// The outermost frame-like layer holding `id` (or `id` itself), below the page or the nearest
/// section.
[[nodiscard]] std::optional<NodeID> topLevelFrame(const Editor& editor, NodeID id);
/// Adds a click-to-navigate interaction from `source` to `destination` as "Add interaction"; the
/// first on a page without flow starts names the source's top-level frame "Flow 1". The new
/// reaction's index, or none when nothing was added (missing layers, the same layer, or an editor
/// that refused the edit).
std::optional<std::int64_t> addPrototypeConnection(Editor& editor, NodeID source, NodeID destination);
/// Points action `action` of reaction `reaction` at `destination` as "Change destination".
void retargetPrototypeConnection(Editor& editor, NodeID source, std::int64_t reaction, std::int64_t action,
                                 NodeID destination);
/// Removes reaction `reaction` with its actions as "Remove interaction".
void removePrototypeReaction(Editor& editor, NodeID source, std::int64_t reaction);

} // namespace prototype

} // namespace pelto
