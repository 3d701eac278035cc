#pragma once

// What the Design tab shows, folded from the editor's selection into one record per section: for
// every field the value all selected layers share, none (no selected layer has the field) or mixed.
// Plain values that refer to nothing in the document; equal snapshots redraw nothing, and each
// section compares only its own record, so an edit of one field redraws one section.
//
//     DesignSnapshot s = DesignSnapshot::make(editor);       // on the main thread
//     if (s.layout.w.isMixed()) ...
//
// Large selections are bounded, not refused: the first `foldLimit` selected ids are folded, modes look
// at the first `modesLimit`, export ids and names keep `exportLimit`; counts report the whole
// selection. Numbers are compared exactly (rotation and opacity after their display rounding).

#include "core/model/Node.h"
#include "core/model/Style.h"
#include "core/model/VariableCollection.h"
#include "ui/controls/Mixed.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;
class Editor;
struct TextStyle;

/// Where a layer sits, for the position section: the order is the declaration order of the cases.
enum class ParentContext { canvas, frame, autoLayout, group };

struct DesignSnapshot {
    static constexpr std::size_t foldLimit = 5000;
    static constexpr std::size_t modesLimit = 256;
    static constexpr std::size_t exportLimit = 64;

    using Bound = std::map<std::string, std::string>;

    struct Header {
        struct Prop {
            ComponentPropertyDef def;
            PropValue value;
            bool operator==(const Prop&) const = default;
        };
        std::vector<NodeID> ids;
        std::int64_t count = 0;
        Mixed<std::string> name;
        Mixed<NodeKind> kind;
        bool isInstance = false;
        bool insideInstance = false;
        std::optional<NodeID> componentID;
        std::string componentName;
        bool hasOverrides = false;
        std::vector<Prop> props;
        bool isComponent = false;
        std::string description;
        bool operator==(const Header&) const = default;
    };

    struct Position {
        Mixed<double> x;
        Mixed<double> y;
        Mixed<double> rotation;
        bool readOnly = false;
        bool inInstance = false;
        Mixed<ParentContext> context;
        Mixed<Constraint> constraintH;
        Mixed<Constraint> constraintV;
        Mixed<LayoutPositioning> positioning;
        bool canAlign = false;
        bool canDistribute = false;
        std::int64_t count = 0;
        bool operator==(const Position&) const = default;
    };

    struct Layout {
        Mixed<double> w;
        Mixed<double> h;
        bool readOnly = false;
        Mixed<bool> aspectLocked;
        Mixed<SizingMode> sizingH;
        Mixed<SizingMode> sizingV;
        bool canHug = false;
        bool canFill = false;
        Mixed<std::optional<double>> minW;
        Mixed<std::optional<double>> maxW;
        Mixed<std::optional<double>> minH;
        Mixed<std::optional<double>> maxH;
        bool frameLike = false;
        bool canAddAutoLayout = false;
        Mixed<LayoutMode> mode;
        Mixed<bool> wrap;
        Mixed<double> gap;
        Mixed<double> counterGap;
        Mixed<double> padL;
        Mixed<double> padR;
        Mixed<double> padT;
        Mixed<double> padB;
        Mixed<LayoutAlign> primaryAlign;
        Mixed<LayoutAlign> counterAlign;
        Mixed<bool> counterSpaceBetween;
        Mixed<bool> strokesIncluded;
        Mixed<bool> reverseZ;
        Mixed<bool> clips;
        std::vector<GridTrack> columns;
        std::vector<GridTrack> rows;
        bool isText = false;
        Bound bound;
        bool operator==(const Layout&) const = default;
    };

    struct Appearance {
        Mixed<double> opacity;
        Mixed<BlendMode> blend;
        Mixed<bool> visible;
        bool supportsCorners = false;
        Mixed<CornerRadii> corners;
        Mixed<double> smoothing;
        Bound bound;
        bool operator==(const Appearance&) const = default;
    };

    struct Paints {
        bool applicable = false;
        Mixed<std::vector<Paint>> paints;
        /// value(absent): no style.
        Mixed<std::optional<std::string>> style;
        std::string styleName;
        /// Colour-variable id → the variable's leaf name ("Token" when it is gone).
        std::map<std::string, std::string> variableNames;
        bool operator==(const Paints&) const = default;
    };

    struct Stroke {
        Paints paints;
        Mixed<double> weight;
        Mixed<StrokeAlign> align;
        Mixed<std::optional<EdgeInsets4>> sides;
        Mixed<std::vector<double>> dashes;
        Mixed<StrokeJoin> join;
        Mixed<double> miter;
        Mixed<StrokeCap> startCap;
        Mixed<StrokeCap> endCap;
        bool supportsSides = false;
        bool supportsAlign = true;
        bool openPath = false;
        Bound bound;
        bool operator==(const Stroke&) const = default;
    };

    struct Text {
        bool applicable = false;
        bool editingRange = false;
        Mixed<std::string> family;
        Mixed<std::string> fontStyle;
        Mixed<double> size;
        Mixed<LineHeight> lineHeight;
        Mixed<LetterSpacing> letterSpacing;
        Mixed<TextCase> textCase;
        Mixed<TextDecoration> decoration;
        std::map<std::string, bool> features;
        Mixed<double> paragraphSpacing;
        Mixed<double> paragraphIndent;
        Mixed<TextAlignH> alignH;
        Mixed<TextAlignV> alignV;
        Mixed<TextAutoResize> autoResize;
        Mixed<bool> truncate;
        Mixed<std::optional<std::int64_t>> maxLines;
        Mixed<ListType> list;
        Mixed<std::optional<std::string>> style;
        std::string styleName;
        Bound bound;
        bool operator==(const Text&) const = default;
    };

    struct Effects {
        bool applicable = false;
        bool shaderable = true;
        Mixed<std::vector<Effect>> effects;
        Mixed<std::optional<std::string>> style;
        std::string styleName;
        bool operator==(const Effects&) const = default;
    };

    struct Grids {
        bool applicable = false;
        Mixed<std::vector<LayoutGrid>> grids;
        Mixed<std::optional<std::string>> style;
        std::string styleName;
        bool operator==(const Grids&) const = default;
    };

    struct Export {
        Mixed<std::vector<ExportSetting>> settings;
        /// The first `exportLimit` selected layers found in the document, in selection order; `names`
        /// holds the name of the layer at the same index, so consumers may pair them.
        std::vector<NodeID> ids;
        std::vector<std::string> names;
        bool operator==(const Export&) const = default;
    };

    struct Modes {
        struct Collection {
            std::string id;
            std::string name;
            std::vector<VariableMode> modes;
            /// value(absent): the layers follow the inherited mode.
            Mixed<std::optional<std::string>> explicitMode;
            bool operator==(const Collection&) const = default;
        };
        std::vector<Collection> collections;
        bool operator==(const Modes&) const = default;
    };

    struct Page {
        struct StyleItem {
            std::string id;
            std::string name;
            StyleKind kind = StyleKind::paint;
            std::optional<Paint> swatch;
            std::string detail;
            bool operator==(const StyleItem&) const = default;
        };
        NodeID id;
        RGBA background = RGBA::white();
        bool followsAppearance = true;
        std::vector<StyleItem> styles;
        std::int64_t variableCount = 0;
        std::int64_t collectionCount = 0;
        bool operator==(const Page&) const = default;
    };

    bool isEmpty = true;
    Header header;
    Position position;
    Layout layout;
    Appearance appearance;
    Paints fill;
    Stroke stroke;
    Text text;
    Effects effects;
    Grids grids;
    Export exportRecord;
    Modes modes;
    Page page;
    bool showsSelectionColors = false;

    bool operator==(const DesignSnapshot&) const = default;

    /// The caret or range style of a text being edited, when one is: the layer, whether the range is
    /// not empty, and the style there.
    struct TextEditing {
        NodeID node;
        bool hasRange = false;
        std::optional<TextStyle> style;
    };

    /// The snapshot of the editor's current selection; the text being edited is read from the
    /// editor's registered interaction.
    [[nodiscard]] static DesignSnapshot make(const Editor& editor);
    /// The same from its parts, for callers and tests without an interaction.
    [[nodiscard]] static DesignSnapshot make(const Document& document, const std::vector<NodeID>& selection,
                                             NodeID currentPage, const std::optional<TextEditing>& editing);
    /// Fills the instance fields of `header` from the instance `node`.
    static void fillInstance(Header& header, const Node& node, const Document& document);
    [[nodiscard]] static Modes makeModes(const Document& document, const std::vector<NodeID>& ids,
                                         NodeID currentPage);
    [[nodiscard]] static Page makePage(const Document& document, NodeID currentPage);
};

/// The text of a number rounded to `precision` decimals, without trailing zeros ("12", "13.5").
[[nodiscard]] std::string formatNumber(double value, int precision);

} // namespace pelto
