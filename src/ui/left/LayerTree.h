#pragma once

// The rows of the layer list and the pure rules over them: a page flattened to rows (front-most first,
// each expanded layer followed by its subtree), the shift-click range, the filter that tells which
// document changes can alter a row, and where dragged layers would land (`drop`). No Qt widgets: the
// list view (LayerListView) and its model (LayerTreeModel) call these, and tests drive them directly.

#include "core/model/MoodboardService.h"
#include "core/model/NodeID.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace pelto {

class Document;
struct Node;
struct DocumentChange;

/// The kind icon of a row; the order is the raw value (0...19).
enum class LayerIcon : std::uint8_t {
    frame,
    autoH,
    autoV,
    autoWrap,
    autoGrid,
    group,
    section,
    component,
    componentSet,
    instance,
    rectangle,
    ellipse,
    polygon,
    star,
    line,
    vector,
    text,
    boolean,
    slice,
    image,
};

/// The icon of raw value `raw`; none from 20 on.
[[nodiscard]] std::optional<LayerIcon> layerIconFromRaw(std::uint8_t raw);
/// The icon name drawn for `icon` ("hashtag", "line.diagonal", ...).
[[nodiscard]] std::string_view symbol(LayerIcon icon);

struct LayerRow {
    /// State bits of a row.
    enum Flag : std::uint16_t {
        hasChildren = 0x001,
        expanded = 0x002,
        hidden = 0x004, ///< the layer itself is not visible
        dimmed = 0x008, ///< it or an ancestor is not visible
        locked = 0x010,
        tinted = 0x020,   ///< component, component set or instance
        topLevel = 0x040, ///< depth 0, a section or frame-like
        mask = 0x080,
        insideInstance = 0x100, ///< an ancestor is an instance
        acceptsDrop = 0x200,
    };

    NodeID id;
    int depth = 0;
    /// The text shown: plain text cut to a bounded prefix, so a huge name costs what a short one does.
    QString name;
    LayerIcon icon = LayerIcon::frame;
    std::uint16_t flags = 0;
    std::optional<MoodboardService> moodboard;

    [[nodiscard]] bool has(Flag flag) const { return (flags & flag) != 0; }
    bool operator==(const LayerRow&) const = default;
};

/// Where dragged layers land: into `parent`, directly beneath `below` (none: in front of all its
/// children). `line` is the gap the marker sits in (gap L between rows L − 1 and L) or, for an `into`
/// drop, the target row; `depth` is the marker's indentation level.
struct LayerDrop {
    NodeID parent;
    std::optional<NodeID> below;
    int line = 0;
    int depth = 0;
    bool into = false;
    bool operator==(const LayerDrop&) const = default;
};

namespace LayerTree {

/// The longest name prefix a row keeps, in UTF-8 bytes; a row is never wide enough to show more.
inline constexpr std::size_t namePrefixBytes = 1024;

/// `text` without spaces and tabs at either end (line breaks stay). Borrows `text`.
[[nodiscard]] std::string_view trimmedBlanks(std::string_view text);

/// The plain text of a name from a file, a peer or an agent: at most `namePrefixBytes` of it (cut at
/// a character boundary), line breaks and other control characters shown as spaces.
[[nodiscard]] QString displayName(std::string_view name);

/// The rows of `page`: front-most layers first, each expanded layer followed by its subtree. A page
/// missing from the document gives no rows.
[[nodiscard]] std::vector<LayerRow> flatten(const Document& doc, NodeID page,
                                            const std::set<NodeID>& expanded);

/// The rows `flatten` lists for layer `id` and its expanded subtree when its parent hands it `inherited`
/// (see `handed`) at `depth`, appended to `rows`. Nothing for a missing layer.
void appendSubtree(std::vector<LayerRow>& rows, const Document& doc, NodeID id, int depth,
                   std::uint16_t inherited, const std::set<NodeID>& expanded);

/// The row of `node` as `flatten` makes it at `depth` under a parent handing it `inherited`.
[[nodiscard]] LayerRow row(const Node& node, int depth, std::uint16_t inherited,
                           const std::set<NodeID>& expanded);

/// The bits the row of a layer of `kind` hands its children: dimmed, and inside an instance.
[[nodiscard]] std::uint16_t handed(const LayerRow& row, bool isInstance);

/// The row of a find result: depth 0, only the hidden, dimmed, locked and tinted bits, the full name,
/// and with `pageSuffix` the name of its page after "  ·  ". None for a missing node.
[[nodiscard]] std::optional<LayerRow> findRow(const Document& doc, NodeID id, bool pageSuffix);

/// The ids a shift-click from row `from` to row `to` selects, top to bottom, never a layer together
/// with one of its listed descendants. Indices are clamped to the rows.
[[nodiscard]] std::vector<NodeID> rangeSelection(const std::vector<LayerRow>& rows, int from, int to);

/// Whether `change` can alter any row: names, visibility, locks, kinds, masks, frame layout modes,
/// the top fill's kind or child lists. Moves, resizes and colours cannot.
[[nodiscard]] bool affectsRows(const DocumentChange& change);

/// Where layers `moving` dragged over row `row` at vertical `fraction` (0 at its top, 1 at its bottom)
/// would land, the pointer asking for depth `wantedDepth`; none where nothing may be dropped.
[[nodiscard]] std::optional<LayerDrop> drop(const std::vector<LayerRow>& rows, const Document& doc,
                                            NodeID page, const std::vector<NodeID>& moving, int row,
                                            double fraction, int wantedDepth);

} // namespace LayerTree
} // namespace pelto
