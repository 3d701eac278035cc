// Rows and columns: sizing of the frame and its flow children on the main axis (the direction of
// the flow) and the cross axis, with wrapping, gaps, space-between, alignment and baselines.

#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace pelto {

namespace {

Solver::Length divided(Solver::Length v, double factor) {
    if (v && factor > 0)
        return *v / factor;
    return v;
}

double alignFactor(LayoutAlign align) {
    switch (align) {
    case LayoutAlign::center:
        return 0.5;
    case LayoutAlign::max:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The frame's two axes named by the flow's direction: the main axis runs along the flow (x in a
// row, y in a column) and the cross axis across it. Every width-or-height choice of the flex
// solver goes through here, so the phases below read the same for rows and columns.
struct FlowAxes {
    bool horizontal = true;

    [[nodiscard]] double main(Size s) const { return horizontal ? s.width : s.height; }
    [[nodiscard]] double cross(Size s) const { return horizontal ? s.height : s.width; }
    [[nodiscard]] Size size(double main, double cross) const {
        return horizontal ? Size{main, cross} : Size{cross, main};
    }
    [[nodiscard]] Point point(double main, double cross) const {
        return horizontal ? Point{main, cross} : Point{cross, main};
    }
    /// (width, height) from lengths on the main and cross axes.
    template <class L> [[nodiscard]] std::pair<L, L> widthHeight(L main, L cross) const {
        return horizontal ? std::pair<L, L>{main, cross} : std::pair<L, L>{cross, main};
    }

    [[nodiscard]] double mainStart(const EdgeInsets4& p) const { return horizontal ? p.left : p.top; }
    [[nodiscard]] double mainEnd(const EdgeInsets4& p) const { return horizontal ? p.right : p.bottom; }
    [[nodiscard]] double crossStart(const EdgeInsets4& p) const { return horizontal ? p.top : p.left; }
    [[nodiscard]] double crossEnd(const EdgeInsets4& p) const { return horizontal ? p.bottom : p.right; }

    [[nodiscard]] bool fillsMain(const ChildSpec& s) const { return horizontal ? s.fillH : s.fillV; }
    [[nodiscard]] bool fillsCross(const ChildSpec& s) const { return horizontal ? s.fillV : s.fillH; }
    [[nodiscard]] Solver::Limits mainLimits(const ChildSpec& s) const {
        return horizontal ? Solver::Limits{s.minW, s.maxW} : Solver::Limits{s.minH, s.maxH};
    }
    [[nodiscard]] Solver::Limits crossLimits(const ChildSpec& s) const {
        return horizontal ? Solver::Limits{s.minH, s.maxH} : Solver::Limits{s.minW, s.maxW};
    }

    [[nodiscard]] double clampMain(const Node& frame, double x) const {
        return horizontal ? clampedWidth(frame, x) : clampedHeight(frame, x);
    }
    [[nodiscard]] double clampCross(const Node& frame, double x) const {
        return horizontal ? clampedHeight(frame, x) : clampedWidth(frame, x);
    }
};

ChildSpec::Local ChildSpec::localForced(std::optional<double> w, std::optional<double> h) const {
    switch (turn) {
    case Turn::none:
        return {divided(w, la), divided(h, ld)};
    case Turn::quarter:
        return {divided(h, lb), divided(w, lc)};
    case Turn::free:
        break;
    }
    return {};
}

EdgeInsets4 effectivePadding(const Node& frame) {
    EdgeInsets4 p = frame.layout.padding;
    if (frame.layout.strokesIncluded && frame.hasVisibleStroke()) {
        const EdgeInsets4 s = frame.stroke.sides.value_or(EdgeInsets4::all(frame.stroke.weight));
        p.top += s.top;
        p.right += s.right;
        p.bottom += s.bottom;
        p.left += s.left;
    }
    return p;
}

ChildSpec Solver::spec(const Node& child) {
    ChildSpec s;
    s.id = child.id;
    const AffineTransform& t = child.transform;
    s.la = std::abs(t.a);
    s.lb = std::abs(t.b);
    s.lc = std::abs(t.c);
    s.ld = std::abs(t.d);
    if (s.lb < nearZero && s.lc < nearZero)
        s.turn = Turn::none;
    else if (s.la < nearZero && s.ld < nearZero)
        s.turn = Turn::quarter;
    else
        s.turn = Turn::free;
    const bool isLine = child.kind == NodeKind::line;
    const bool mayFill = !isGroupLike(child.kind);
    if (s.turn == Turn::none) {
        s.fillH = mayFill && child.sizingH == SizingMode::fill;
        s.fillV = mayFill && child.sizingV == SizingMode::fill && !isLine;
        s.minW = child.minWidth;
        s.maxW = child.maxWidth;
        s.minH = child.minHeight;
        s.maxH = child.maxHeight;
    } else if (s.turn == Turn::quarter) {
        s.fillH = mayFill && child.sizingH == SizingMode::fill && !isLine;
        s.fillV = mayFill && child.sizingV == SizingMode::fill;
        s.minW = child.minHeight;
        s.maxW = child.maxHeight;
        s.minH = child.minWidth;
        s.maxH = child.maxWidth;
    }
    return s;
}

std::vector<ChildSpec> Solver::flowSpecs(const Node& frame) const {
    std::vector<ChildSpec> specs;
    specs.reserve(frame.children->size());
    for (NodeID id : *frame.children) {
        const Node* child = doc.find(id);
        if (child && child->visible && child->layoutChild.positioning == LayoutPositioning::auto_)
            specs.push_back(spec(*child));
    }
    return specs;
}

double Solver::childBaseline(const ChildSpec& s, Length w, Length h, double height) {
    if (s.turn != Turn::none)
        return height;
    const ChildSpec::Local local = s.localForced(w, h);
    double b = baselineLocal(s.id, local.w, local.h);
    if (s.ld > 0)
        b *= s.ld;
    return std::min(std::max(b, 0.0), height);
}

std::vector<double> Solver::distribute(double total, const std::vector<Limits>& limits) {
    const std::size_t n = limits.size();
    std::vector<double> results(n, 0);
    std::vector<bool> open(n, true);
    while (true) {
        const auto openCount = static_cast<double>(std::count(open.begin(), open.end(), true));
        if (openCount == 0)
            break;
        const double share = std::max(total, 0.0) / openCount;
        double excess = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (open[i]) {
                results[i] = clampedLength(share, limits[i].min, limits[i].max);
                excess += results[i] - share;
            }
        if (std::abs(excess) < 1e-9)
            break;
        bool froze = false;
        for (std::size_t i = 0; i < n; ++i)
            if (open[i] &&
                ((excess > 0 && results[i] > share + 1e-12) || (excess < 0 && results[i] < share - 1e-12))) {
                total -= results[i];
                open[i] = false;
                froze = true;
            }
        if (!froze || std::find(open.begin(), open.end(), true) == open.end())
            break;
    }
    return results;
}

// One flex solve, phase by phase in the order `solveFlex` runs them. Each phase reads what the
// earlier ones left in the members; child vectors are indexed like `specs`, line vectors like `lines`.
struct Solver::FlexFlow {
    Solver& solver;
    const Node& frame;
    const AutoLayout& layout;
    const FlowAxes axes;
    const EdgeInsets4 padding;
    const double mainStart;
    const double mainEnd;
    const double crossStart;
    const double crossEnd;
    const std::vector<ChildSpec> specs;
    const std::size_t n;
    std::vector<bool> fillMain;
    std::vector<bool> fillCross;

    // The frame on its axes.
    double mainSize = 0;
    double crossSize = 0;
    bool hugMain = false;
    bool hugCross = false;
    bool mainDefinite = false;
    bool crossOpen = false;
    bool wrapping = false;
    bool crossForceable = false;
    double forcedCross = 0;
    double innerMain = 0;
    bool baselineAligned = false;

    // The children's outer extents, baselines and positions.
    std::vector<double> mainSizes;
    std::vector<double> crossSizes;
    std::vector<double> baselines;
    std::vector<double> mainPos;
    std::vector<double> crossPos;

    // The lines: child indices, content extent, ascent, cross extent and offset on the cross axis.
    std::vector<std::vector<std::size_t>> lines;
    std::vector<double> content;
    std::vector<double> ascent;
    std::vector<bool> hasNonFilling;
    std::vector<double> lineCross;
    std::vector<double> offsets;

    FlexFlow(Solver& solver, const Node& frame)
        : solver(solver), frame(frame),
          layout(frame.layout), axes{frame.layout.mode == LayoutMode::horizontal},
          padding(effectivePadding(frame)), mainStart(axes.mainStart(padding)),
          mainEnd(axes.mainEnd(padding)), crossStart(axes.crossStart(padding)),
          crossEnd(axes.crossEnd(padding)), specs(solver.flowSpecs(frame)), n(specs.size()), fillMain(n),
          fillCross(n), mainSizes(n, 0), crossSizes(n, 0), baselines(n, 0), mainPos(n, 0), crossPos(n, 0) {
        for (std::size_t i = 0; i < n; ++i) {
            fillMain[i] = axes.fillsMain(specs[i]);
            fillCross[i] = axes.fillsCross(specs[i]);
        }
    }

    // Measures child i with forced lengths on the frame's axes and records its outer extents.
    void measure(std::size_t i, Length forcedMainLen, Length forcedCrossLen, bool updateMain) {
        const auto [fw, fh] = axes.widthHeight(forcedMainLen, forcedCrossLen);
        const ChildSpec::Local local = specs[i].localForced(fw, fh);
        const Size outer = specs[i].outer(solver.measureLocal(specs[i].id, local.w, local.h));
        if (updateMain)
            mainSizes[i] = axes.main(outer);
        crossSizes[i] = axes.cross(outer);
    }

    [[nodiscard]] double crossFor(std::size_t i, double length) const {
        const Limits l = axes.crossLimits(specs[i]);
        return clampedLength(length, l.min, l.max);
    }

    [[nodiscard]] Length forcedCrossOf(std::size_t i) const {
        if (crossForceable && fillCross[i])
            return crossFor(i, forcedCross);
        return std::nullopt;
    }

    [[nodiscard]] Length forcedMainOf(std::size_t i) const {
        return fillMain[i] ? Length(mainSizes[i]) : std::nullopt;
    }

    // Frame sizes: a forced size overrides hug; a hugging axis whose children fill it keeps the
    // stored length instead.
    void sizeFrame(Length w, Length h) {
        const bool hugW = !w && frame.sizingH == SizingMode::hug;
        const bool hugH = !h && frame.sizingV == SizingMode::hug;
        const double width = hugW ? 0 : clampedWidth(frame, w ? *w : frame.size.width);
        const double height = hugH ? 0 : clampedHeight(frame, h ? *h : frame.size.height);
        mainSize = axes.main({width, height});
        crossSize = axes.cross({width, height});
        hugMain = axes.horizontal ? hugW : hugH;
        hugCross = axes.horizontal ? hugH : hugW;

        const bool anyFillMain = std::find(fillMain.begin(), fillMain.end(), true) != fillMain.end();
        mainDefinite = !hugMain;
        if (hugMain && anyFillMain) {
            mainSize = axes.clampMain(frame, axes.main(frame.size));
            mainDefinite = true;
        }
        crossOpen = hugCross;
        if (hugCross && n > 0 && std::find(fillCross.begin(), fillCross.end(), false) == fillCross.end()) {
            crossSize = axes.clampCross(frame, axes.cross(frame.size));
            crossOpen = false;
        }
        wrapping = layout.wrap && mainDefinite && axes.horizontal;
        crossForceable = !wrapping && !crossOpen;
        forcedCross = crossForceable ? std::max(crossSize - crossStart - crossEnd, 0.0) : 0;
        innerMain = mainSize - mainStart - mainEnd;
        baselineAligned = axes.horizontal && layout.counterAlign == LayoutAlign::baseline;
    }

    void measureFixedChildren() {
        for (std::size_t i = 0; i < n; ++i)
            if (!fillMain[i])
                measure(i, std::nullopt, forcedCrossOf(i), true);
    }

    // One line, or as many as wrapping needs; a filling child counts with its minimum length.
    void breakLines() {
        if (!wrapping) {
            lines.emplace_back(n);
            std::iota(lines.back().begin(), lines.back().end(), std::size_t{0});
            return;
        }
        double running = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double length =
                fillMain[i] ? std::max(axes.mainLimits(specs[i]).min.value_or(0), 0.0) : mainSizes[i];
            if (!lines.empty() && running + layout.gap + length <= innerMain + tolerance) {
                lines.back().push_back(i);
                running += layout.gap + length;
            } else {
                lines.push_back({i});
                running = length;
            }
        }
    }

    // Shares each line's free main length among its filling children, then measures them at it.
    void fillMainAxis() {
        if (mainDefinite)
            for (const auto& line : lines) {
                std::vector<std::size_t> fillers;
                double others = 0;
                for (std::size_t i : line) {
                    if (fillMain[i])
                        fillers.push_back(i);
                    else
                        others += mainSizes[i];
                }
                if (fillers.empty())
                    continue;
                const double available =
                    innerMain - others - layout.gap * static_cast<double>(line.size() - 1);
                std::vector<Limits> limits;
                for (std::size_t i : fillers)
                    limits.push_back(axes.mainLimits(specs[i]));
                const std::vector<double> shares = distribute(available, limits);
                for (std::size_t k = 0; k < fillers.size(); ++k)
                    mainSizes[fillers[k]] = shares[k];
            }
        for (std::size_t i = 0; i < n; ++i)
            if (fillMain[i])
                measure(i, mainSizes[i], forcedCrossOf(i), false);
    }

    // Baselines (rows only).
    void measureBaselines() {
        if (!baselineAligned)
            return;
        for (std::size_t i = 0; i < n; ++i)
            if (!fillCross[i])
                baselines[i] = solver.childBaseline(specs[i], forcedMainOf(i), std::nullopt, crossSizes[i]);
    }

    // A line's cross content: its tallest child that does not fill the cross axis (or ascent plus
    // descent when baseline-aligned), or its tallest child when all fill.
    void measureLineContents() {
        content.assign(lines.size(), 0);
        ascent.assign(lines.size(), 0);
        hasNonFilling.assign(lines.size(), false);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            double largest = 0, asc = 0, desc = 0, any = 0;
            bool found = false;
            for (std::size_t i : lines[l]) {
                any = std::max(any, crossSizes[i]);
                if (fillCross[i])
                    continue;
                found = true;
                largest = std::max(largest, crossSizes[i]);
                asc = std::max(asc, baselines[i]);
                desc = std::max(desc, crossSizes[i] - baselines[i]);
            }
            hasNonFilling[l] = found;
            if (!found)
                content[l] = any;
            else if (baselineAligned) {
                content[l] = asc + desc;
                ascent[l] = asc;
            } else
                content[l] = largest;
        }
    }

    // Each line's cross extent, the frame's cross size when it hugs, and the cross-filling children
    // measured at their line.
    void settleCrossAxis() {
        lineCross.assign(lines.size(), 0);
        if (!wrapping) {
            if (crossOpen) {
                crossSize = axes.clampCross(frame, crossStart + crossEnd + (lines.empty() ? 0 : content[0]));
                for (std::size_t i : lines[0])
                    if (fillCross[i])
                        measure(i, forcedMainOf(i),
                                crossFor(i, std::max(crossSize - crossStart - crossEnd, 0.0)), !fillMain[i]);
            }
            lineCross[0] = crossSize - crossStart - crossEnd;
            return;
        }
        double sum = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            lineCross[l] = content[l];
            sum += content[l];
            for (std::size_t i : lines[l])
                if (fillCross[i])
                    measure(i, forcedMainOf(i), crossFor(i, lineCross[l]), false);
        }
        // Only rows wrap, so the cross axis is the height.
        if (crossOpen)
            crossSize =
                clampedHeight(frame, padding.top + padding.bottom + sum +
                                         layout.counterGap *
                                             static_cast<double>(std::max<std::size_t>(lines.size(), 1) - 1));
    }

    void hugMainAxis() {
        if (mainDefinite)
            return;
        const double sum = std::accumulate(mainSizes.begin(), mainSizes.end(), 0.0);
        mainSize = axes.clampMain(frame, mainStart + mainEnd + sum +
                                             layout.gap * static_cast<double>(n > 0 ? n - 1 : 0));
        innerMain = mainSize - mainStart - mainEnd;
    }

    // Line offsets on the cross axis.
    void offsetLines() {
        offsets.assign(lines.size(), crossStart);
        if (lines.size() <= 1)
            return;
        const auto count = static_cast<double>(lines.size());
        double free =
            crossSize - crossStart - crossEnd - std::accumulate(lineCross.begin(), lineCross.end(), 0.0);
        double lineGap = layout.counterGap;
        double start = crossStart;
        if (hugCross || !layout.counterSpaceBetween) {
            free -= layout.counterGap * (count - 1);
            start = crossStart + free * alignFactor(layout.counterAlign);
        } else {
            lineGap = std::max(free / (count - 1), 0.0);
        }
        double cursor = start;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            offsets[l] = cursor;
            cursor += lineCross[l] + lineGap;
        }
    }

    // Children along each line by the primary alignment, and across it by the counter alignment.
    void placeChildren() {
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const auto& line = lines[l];
            const auto count = static_cast<double>(line.size());
            double used = 0;
            for (std::size_t i : line)
                used += mainSizes[i];
            const double free = innerMain - used;
            const double gaps = layout.gap * std::max(count - 1, 0.0);
            double spacing = layout.gap;
            double cursor = mainStart;
            switch (layout.primaryAlign) {
            case LayoutAlign::center:
                cursor += (free - gaps) * 0.5;
                break;
            case LayoutAlign::max:
                cursor += free - gaps;
                break;
            case LayoutAlign::spaceBetween:
                if (mainDefinite && line.size() >= 2)
                    spacing = std::max(free / (count - 1), 0.0);
                break;
            default:
                break;
            }
            for (std::size_t i : line) {
                mainPos[i] = cursor;
                cursor += mainSizes[i] + spacing;
                if (fillCross[i])
                    crossPos[i] = offsets[l];
                else if (layout.counterAlign == LayoutAlign::baseline)
                    crossPos[i] = offsets[l] + (axes.horizontal ? ascent[l] - baselines[i] : 0);
                else
                    crossPos[i] =
                        offsets[l] + (lineCross[l] - crossSizes[i]) * alignFactor(layout.counterAlign);
            }
        }
    }

    [[nodiscard]] FlowResult result() const {
        FlowResult result;
        result.items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            FlowItem item;
            item.id = specs[i].id;
            item.origin = axes.point(mainPos[i], crossPos[i]);
            item.size = axes.size(mainSizes[i], crossSizes[i]);
            const ChildSpec::Local local =
                specs[i].localForced(specs[i].fillH ? Length(item.size.width) : std::nullopt,
                                     specs[i].fillV ? Length(item.size.height) : std::nullopt);
            item.fw = local.w;
            item.fh = local.h;
            item.upright = specs[i].turn == Turn::none;
            result.items.push_back(item);
        }
        if (baselineAligned && !lines.empty() && hasNonFilling[0])
            result.sharedBaseline = offsets[0] + ascent[0];
        result.size = axes.size(mainSize, crossSize);
        return result;
    }
};

FlowResult Solver::solveFlex(const Node& frame, Length w, Length h) {
    FlexFlow flow(*this, frame);
    flow.sizeFrame(w, h);
    flow.measureFixedChildren();
    flow.breakLines();
    flow.fillMainAxis();
    flow.measureBaselines();
    flow.measureLineContents();
    flow.settleCrossAxis();
    flow.hugMainAxis();
    flow.offsetLines();
    flow.placeChildren();
    return flow.result();
}

} // namespace pelto
