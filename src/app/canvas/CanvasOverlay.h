#pragma once

// Everything the canvas shows over its tiles, rebuilt from the editor and its interaction on every
// layout pass that marked the overlay stale: the pixel grid, hover and selection outlines, the
// selection box with its handles and size pill, the marquee, the drop target, snapping lines, ruler
// and layout guides, grid-layout cells, the text caret and selection, vector edit marks, drawing
// trails, the variable-width handle, smart-selection marks, frame labels and measurements.
//
// The controller reads a plain snapshot (`OverlayInputs`), so it is a pure function of it plus two
// caches: label widths, and the frames that may carry labels (read again when the page changes);
// `gatherOverlayInputs` fills one from a live editor. Nothing else survives from one update into the
// next except `hiddenLabel` and `hidesSelection`.
//
//     CanvasOverlay overlay(fonts);
//     overlay.update(gatherOverlayInputs(editor, pointer), {width, height});
//     for (const auto& hit : overlay.labelHits()) ...

#include "app/canvas/OverlayDisplay.h"
#include "core/model/MoodboardService.h"
#include "interaction/Interaction.h"

#include <memory>
#include <unordered_map>

namespace pelto {

class Document;
class Editor;
class EditorMoodboards;

/// A snapshot of what the overlay draws from: the editor's state and its interaction's.
struct OverlayInputs {
    const Document* document = nullptr;
    Viewport viewport;
    NodeID page;
    std::vector<NodeID> selection;
    std::optional<NodeID> hovered;
    bool canEdit = true;
    bool showPixelGrid = false;
    bool showRulers = false;
    /// The user's preference for the size pill under the selection.
    bool showDimensions = true;
    /// The vector tool is the eraser (its trail is drawn as a guide line).
    bool erasing = false;

    bool isDragging = false;
    std::optional<Rect> marquee;
    std::optional<NodeID> dropTarget;
    std::vector<SnapGuide> snapGuides;
    std::optional<NodeID> textEdit;
    std::optional<NodeID> vectorEdit;
    std::optional<SelectionBox> selectionBox;
    bool selectionResizable = true;
    std::vector<Point> radiusHandles;
    std::vector<std::pair<ArcHandle, Point>> arcHandles;
    std::optional<TextOverlay> textOverlay;
    std::optional<VectorOverlay> vectorOverlay;
    std::optional<PenPreview> penPreview;
    std::vector<Point> pencilPoints;
    std::vector<Point> lassoPoints;
    std::optional<WidthHover> widthHover;

    std::optional<SmartSelection> smartSelection;
    struct SmartHover {
        int index = 0;
        bool isGap = false;
    };
    std::optional<SmartHover> smartHover;
    std::optional<double> smartGapValue;
    std::vector<std::pair<NodeID, Point>> autoLayoutDots;
    std::optional<NodeID> autoLayoutDotHover;
    std::optional<Interaction::DragLabel> dragLabel;

    std::vector<MeasureLine> measurement;
    std::optional<ActiveGuide> activeGuide;
    double rulerSize = 20;

    /// The moodboard syncer: sync statuses and favicons for the labels of moodboard frames; none
    /// while there is no syncer.
    const EditorMoodboards* moodboards = nullptr;
};

/// The snapshot of `editor` and of its interaction (when it has one), with the smart-selection and
/// auto-layout hovers taken at `pointer` (view points; none when the pointer is outside the view).
[[nodiscard]] OverlayInputs gatherOverlayInputs(const Editor& editor, std::optional<Point> pointer);

class CanvasOverlay {
public:
    /// Widths cached for label texts before the cache is emptied whole.
    static constexpr std::size_t labelWidthCacheLimit = 4000;
    static constexpr std::size_t maxOutlines = 2000;
    /// Frames below this on-screen width carry no label.
    static constexpr double minLabelWidth = 24;
    /// A favicon's side on a label, and how far the label's text moves right to make room for it.
    static constexpr double faviconSide = 16;
    static constexpr double faviconIndent = 20;
    /// Favicon files larger than this are not decoded at all, and pictures are decoded to at most
    /// this many pixels on their longer side (16 points at up to four pixels a point).
    static constexpr std::size_t maxFaviconBytes = std::size_t{1} << 20;
    static constexpr int faviconPixels = 64;

    explicit CanvasOverlay(std::shared_ptr<const OverlayFonts> fonts);

    void update(const OverlayInputs& in, Size viewSize);

    /// Rounds to two decimals (halves away from zero) and prints a whole value as an integer, any
    /// other with six significant digits ("%g"), as do values that are not finite or out of the
    /// 64-bit range. Independent of the process locale.
    [[nodiscard]] static std::string format(double value);

    [[nodiscard]] const OverlayLayer& layer(OverlayLayerId id) const {
        return layers_[static_cast<std::size_t>(id)];
    }
    [[nodiscard]] const std::array<OverlayLayer, static_cast<std::size_t>(OverlayLayerId::count)>&
    layers() const {
        return layers_;
    }
    /// The size, smart-value and width pill texts; none while hidden.
    [[nodiscard]] const std::optional<OverlayText>& sizeText() const { return sizeText_; }
    [[nodiscard]] const std::optional<OverlayText>& valueText() const { return valueText_; }
    [[nodiscard]] const std::optional<OverlayText>& widthText() const { return widthText_; }
    /// Frame labels (text frame: bounds at the label's bottom-left position), in drawing order.
    [[nodiscard]] const std::vector<OverlayText>& labels() const { return labels_; }
    [[nodiscard]] const std::vector<LabelHit>& labelHits() const { return labelHits_; }
    /// Favicons of moodboard labels, in label order.
    [[nodiscard]] const std::vector<LabelIcon>& labelIcons() const { return labelIcons_; }
    /// Measurement and guide pill texts, in order.
    [[nodiscard]] const std::vector<OverlayText>& pillTexts() const { return pillTexts_; }
    [[nodiscard]] std::size_t cachedLabelWidths() const { return labelWidths_.size(); }
    /// Favicon files decoded so far (each service's latest file is kept with its picture).
    [[nodiscard]] int faviconDecodes() const { return faviconDecodes_; }

    /// The frame whose name is being edited on its label: its label shows no text.
    std::optional<NodeID> hiddenLabel;
    /// The opacity the caret is drawn at now, as its blink goes (the canvas sets it).
    double caretOpacity = 1;
    /// The caret's blink: opacity 1 to 0 in `caretBlinkHalf` seconds with an ease-in, then back, for
    /// as long as it shows; `shownFor` is the time since it appeared.
    static constexpr double caretBlinkHalf = 0.55;
    [[nodiscard]] static double caretBlinkOpacity(double shownFor);
    /// While children of an auto-layout frame are lifted: no selection outline, box, handle or pill.
    bool hidesSelection = false;

private:
    OverlayLayer& at(OverlayLayerId id) { return layers_[static_cast<std::size_t>(id)]; }
    void updateSmartSelection(const OverlayInputs& in);
    void updateLabels(const OverlayInputs& in, const Rect& viewRect);
    void updateMeasurement(const OverlayInputs& in);
    [[nodiscard]] double labelWidth(const std::string& text);
    /// A frame or section that may carry a label, as the page holds it.
    struct LabelSource {
        NodeID id;
        /// Page space from the layer's own.
        AffineTransform absolute;
        /// The layer's width in page units along its own x axis.
        double width = 0;
        bool component = false;
        /// The label's text before a moodboard's status.
        std::string name;
        /// A moodboard frame's source.
        std::optional<MoodboardService> moodboard;
    };
    /// The label sources of `page` in drawing order, read again only when something on the page
    /// changed: panning and zooming then cost the labels on screen, not a visit of every layer.
    const std::vector<LabelSource>& labelSources(const Document& doc, NodeID page);
    [[nodiscard]] BitmapPtr favicon(MoodboardService service, const EditorMoodboards& moodboards);

    std::shared_ptr<const OverlayFonts> fonts_;
    std::array<OverlayLayer, static_cast<std::size_t>(OverlayLayerId::count)> layers_;
    std::optional<OverlayText> sizeText_;
    std::optional<OverlayText> valueText_;
    std::optional<OverlayText> widthText_;
    std::vector<OverlayText> labels_;
    std::vector<LabelHit> labelHits_;
    std::vector<LabelIcon> labelIcons_;
    std::vector<OverlayText> pillTexts_;
    std::unordered_map<std::string, double> labelWidths_;
    const Document* sourcesDocument_ = nullptr;
    NodeID sourcesPage_;
    std::uint64_t sourcesStamp_ = 0;
    std::vector<LabelSource> sources_;
    struct Favicon {
        std::vector<std::uint8_t> data;
        /// None when the data did not decode: it is not tried again until the data changes.
        BitmapPtr image;
    };
    std::unordered_map<MoodboardService, Favicon> favicons_;
    int faviconDecodes_ = 0;
};

} // namespace pelto
