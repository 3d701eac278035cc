#pragma once

// One layout pass over a document: the dirty set, the depth-bucketed queue, the per-call caches of
// solved flows and text measurements, and the operations that measure, solve and arrange layers.
// A solver lives for one call of a `LayoutEngine` entry point and works on the caller's document in
// place; everything it writes goes through the document's write path, and only values that differ
// by more than `tolerance` are written.

#include "core/document/tree/Document.h"
#include "core/document/tree/NodeIDMap.h"
#include "layout/FlowResult.h"
#include "layout/LayoutContext.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelto {

class Solver {
public:
    /// Absolute, per coordinate, for every comparison of sizes and positions.
    static constexpr double tolerance = 1e-6;
    /// Below this a transform's linear entry counts as zero when telling unturned, quarter-turned
    /// and freely turned boxes apart.
    static constexpr double nearZero = 1e-9;

    using Length = std::optional<double>;

    struct FlowEntry {
        Length fw;
        Length fh;
        FlowResult result;
    };

    struct TextEntry {
        Length width;
        TextMetrics metrics;
    };

    struct TextResult {
        Size size;
        std::optional<TextMetrics> metrics;
    };

    /// A length's lower and upper limit for `distribute`.
    struct Limits {
        Length min;
        Length max;
    };

    /// Borrows `doc` for the solver's lifetime.
    Solver(Document& doc, LayoutContext::MeasureText measurer);

    /// Settles the layout after `changed` were written; `resized` holds the sizes the resized
    /// layers had before.
    void run(const std::set<NodeID>& changed, const std::map<NodeID, Size>& resized);
    /// Lays out every layer, as after opening a file.
    void layoutAll();

    /// How a child takes part in its frame's flow.
    [[nodiscard]] static ChildSpec spec(const Node& child);
    /// Shares `total` equally among lengths held within their limits.
    [[nodiscard]] static std::vector<double> distribute(double total, const std::vector<Limits>& limits);

private:
    friend class SolverTestPeer;
    struct FlexFlow;

    Document& doc;
    LayoutContext::MeasureText measurer;
    /// Every layer counts as dirty (the whole-document pass).
    bool allDirty = false;
    // Flat maps: a call that creates a hundred thousand layers marks and queues each of them, and a
    // node-based hash set would allocate for every one.
    NodeIDMap<std::uint8_t> dirty;
    std::unordered_map<NodeID, std::vector<FlowEntry>> flowCache;
    std::unordered_map<NodeID, std::vector<TextEntry>> textCache;
    /// Bucket d holds the queued layers of depth d.
    std::vector<std::vector<NodeID>> buckets;
    /// 1 while the layer is in a bucket.
    NodeIDMap<std::uint8_t> queued;

    // ---- The queue

    void enqueue(NodeID id);
    void drain();
    void process(NodeID id);
    void processRoot(NodeID id);
    void notifyParent(std::optional<NodeID> parent);

    /// Marks the layer and its ancestors dirty, stopping at the first that already is.
    void markDirty(NodeID id);
    [[nodiscard]] std::int64_t depth(NodeID id) const;
    [[nodiscard]] bool isFlowChild(const Node& node) const;
    [[nodiscard]] bool isAutoLayoutFrame(NodeID id) const;
    /// Writes the layer's size and, given `origin`, moves it so that its bounding box in the parent
    /// starts there, both in one write (each write stores a new copy of the layer).
    void setSize(NodeID id, Size size, std::optional<Point> origin = std::nullopt);

    // ---- Measuring and arranging

    TextResult textLayout(const Node& node, Length w, Length h, bool wantMetrics);
    Size measureLocal(NodeID id, Length w, Length h);
    double baselineLocal(NodeID id, Length w, Length h);
    FlowResult solveFlow(const Node& node, Length w, Length h);
    /// Sizes the layer (forced to `w` and `h` where given) and lays out its children; `origin`, where
    /// given, is where its parent's flow places it, written with its size when it has one to write.
    void arrange(NodeID id, Length w, Length h, std::optional<Size> oldSize,
                 std::optional<Point> origin = std::nullopt);
    void setOrigin(NodeID id, Point delta);
    void anchorAfterHug(NodeID id, Size oldSize);

    // ---- Flex flow (FlexLayout.cpp)

    [[nodiscard]] std::vector<ChildSpec> flowSpecs(const Node& frame) const;
    double childBaseline(const ChildSpec& spec, Length w, Length h, double height);
    FlowResult solveFlex(const Node& frame, Length w, Length h);

    // ---- Grid (GridLayout.cpp)

    FlowResult solveGrid(const Node& frame, Length w, Length h);
    void writeBackGrid(NodeID id, const FlowResult& result);

    // ---- Constraints outside auto layout (ConstraintResizing.cpp)

    void constrain(NodeID id, Size oldSize, Size newSize, const AffineTransform& outer);
    void place(NodeID id, Rect target, const AffineTransform& outer, bool resizeW, bool resizeH);
    void forceSize(NodeID id, Length w, Length h);
    void scaleChildren(NodeID id, double sx, double sy);
    bool resizeStandaloneText(NodeID id);

    // Clean: not dirty, and each forced length matches the stored one.
    [[nodiscard]] bool isClean(const Node& node, Length w, Length h) const;
    // The cached measurement of a text layer at `width`, measuring on a miss.
    TextMetrics measuredText(const Node& node, Length width);
    // Writes a standalone text's new size, shifting it about its alignment edge.
    void writeTextSize(const Node& node, Size size);
};

/// Padding of an auto-layout frame, each side grown by the stroke when the layout includes strokes.
[[nodiscard]] EdgeInsets4 effectivePadding(const Node& frame);

/// Whether two sizes agree within the engine's tolerance on both axes.
[[nodiscard]] inline bool sameSize(Size a, Size b) {
    return std::abs(a.width - b.width) <= Solver::tolerance &&
           std::abs(a.height - b.height) <= Solver::tolerance;
}

} // namespace pelto
