// Rows and columns: sizing of the frame and its flow children on the main axis (the direction of
// the flow) and the cross axis, with wrapping, gaps, space-between, alignment and baselines.

#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelto {

namespace {

constexpr double nearZero = 1e-9;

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

FlowResult Solver::solveFlex(const Node& frame, Length w, Length h) {
    const AutoLayout& layout = frame.layout;
    const bool horizontal = layout.mode == LayoutMode::horizontal;
    const EdgeInsets4 p = effectivePadding(frame);
    const double mainStart = horizontal ? p.left : p.top;
    const double mainEnd = horizontal ? p.right : p.bottom;
    const double crossStart = horizontal ? p.top : p.left;
    const double crossEnd = horizontal ? p.bottom : p.right;

    const std::vector<ChildSpec> specs = flowSpecs(frame);
    const std::size_t n = specs.size();
    std::vector<bool> fillMain(n), fillCross(n);
    for (std::size_t i = 0; i < n; ++i) {
        fillMain[i] = horizontal ? specs[i].fillH : specs[i].fillV;
        fillCross[i] = horizontal ? specs[i].fillV : specs[i].fillH;
    }
    const auto mainLimits = [&](std::size_t i) {
        return horizontal ? Limits{specs[i].minW, specs[i].maxW} : Limits{specs[i].minH, specs[i].maxH};
    };
    const auto crossLimits = [&](std::size_t i) {
        return horizontal ? Limits{specs[i].minH, specs[i].maxH} : Limits{specs[i].minW, specs[i].maxW};
    };
    const auto clampMain = [&](double x) {
        return horizontal ? clampedWidth(frame, x) : clampedHeight(frame, x);
    };
    const auto clampCross = [&](double x) {
        return horizontal ? clampedHeight(frame, x) : clampedWidth(frame, x);
    };

    // Frame sizes: a forced size overrides hug.
    const bool hugW = !w && frame.sizingH == SizingMode::hug;
    const bool hugH = !h && frame.sizingV == SizingMode::hug;
    const double width = hugW ? 0 : clampedWidth(frame, w ? *w : frame.size.width);
    const double height = hugH ? 0 : clampedHeight(frame, h ? *h : frame.size.height);
    double mainSize = horizontal ? width : height;
    double crossSize = horizontal ? height : width;
    const bool hugMain = horizontal ? hugW : hugH;
    const bool hugCross = horizontal ? hugH : hugW;
    const double storedMain = horizontal ? frame.size.width : frame.size.height;
    const double storedCross = horizontal ? frame.size.height : frame.size.width;

    const bool anyFillMain = std::find(fillMain.begin(), fillMain.end(), true) != fillMain.end();
    bool mainDefinite = !hugMain;
    if (hugMain && anyFillMain) {
        mainSize = clampMain(storedMain);
        mainDefinite = true;
    }
    bool crossOpen = hugCross;
    if (hugCross && n > 0 && std::find(fillCross.begin(), fillCross.end(), false) == fillCross.end()) {
        crossSize = clampCross(storedCross);
        crossOpen = false;
    }
    const bool wrapping = layout.wrap && mainDefinite && horizontal;
    const bool crossForceable = !wrapping && !crossOpen;
    const double forcedCross = crossForceable ? std::max(crossSize - crossStart - crossEnd, 0.0) : 0;
    double innerMain = mainSize - mainStart - mainEnd;

    std::vector<double> mainSizes(n, 0), crossSizes(n, 0);
    // Measures child i with forced lengths on the frame's axes and records its outer extents.
    const auto measure = [&](std::size_t i, Length forcedMainLen, Length forcedCrossLen, bool updateMain) {
        const Length fw = horizontal ? forcedMainLen : forcedCrossLen;
        const Length fh = horizontal ? forcedCrossLen : forcedMainLen;
        const ChildSpec::Local local = specs[i].localForced(fw, fh);
        const Size outer = specs[i].outer(measureLocal(specs[i].id, local.w, local.h));
        if (updateMain)
            mainSizes[i] = horizontal ? outer.width : outer.height;
        crossSizes[i] = horizontal ? outer.height : outer.width;
    };
    const auto crossFor = [&](std::size_t i, double length) {
        const Limits l = crossLimits(i);
        return clampedLength(length, l.min, l.max);
    };
    const auto forcedCrossOf = [&](std::size_t i) -> Length {
        if (crossForceable && fillCross[i])
            return crossFor(i, forcedCross);
        return std::nullopt;
    };

    for (std::size_t i = 0; i < n; ++i)
        if (!fillMain[i])
            measure(i, std::nullopt, forcedCrossOf(i), true);

    // Lines.
    std::vector<std::vector<std::size_t>> lines;
    if (!wrapping) {
        lines.emplace_back(n);
        std::iota(lines.back().begin(), lines.back().end(), std::size_t{0});
    } else {
        double running = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double length = fillMain[i] ? std::max(specs[i].minW.value_or(0), 0.0) : mainSizes[i];
            if (!lines.empty() && running + layout.gap + length <= innerMain + tolerance) {
                lines.back().push_back(i);
                running += layout.gap + length;
            } else {
                lines.push_back({i});
                running = length;
            }
        }
    }

    // Filling the main axis.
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
            const double available = innerMain - others - layout.gap * static_cast<double>(line.size() - 1);
            std::vector<Limits> limits;
            for (std::size_t i : fillers)
                limits.push_back(mainLimits(i));
            const std::vector<double> shares = distribute(available, limits);
            for (std::size_t k = 0; k < fillers.size(); ++k)
                mainSizes[fillers[k]] = shares[k];
        }
    for (std::size_t i = 0; i < n; ++i)
        if (fillMain[i])
            measure(i, mainSizes[i], forcedCrossOf(i), false);
    const auto forcedMainOf = [&](std::size_t i) -> Length {
        return fillMain[i] ? Length(mainSizes[i]) : std::nullopt;
    };

    // Baselines (rows only).
    const bool baselineAligned = horizontal && layout.counterAlign == LayoutAlign::baseline;
    std::vector<double> baselines(n, 0);
    if (baselineAligned)
        for (std::size_t i = 0; i < n; ++i)
            if (!fillCross[i])
                baselines[i] = childBaseline(specs[i], forcedMainOf(i), std::nullopt, crossSizes[i]);

    // Line contents.
    std::vector<double> content(lines.size(), 0), ascent(lines.size(), 0);
    std::vector<bool> hasNonFilling(lines.size(), false);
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

    std::vector<double> lineCross(lines.size(), 0);
    if (!wrapping) {
        if (crossOpen) {
            crossSize = clampCross(crossStart + crossEnd + (lines.empty() ? 0 : content[0]));
            for (std::size_t i : lines[0])
                if (fillCross[i])
                    measure(i, forcedMainOf(i), crossFor(i, std::max(crossSize - crossStart - crossEnd, 0.0)),
                            !fillMain[i]);
        }
        lineCross[0] = crossSize - crossStart - crossEnd;
    } else {
        double sum = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            lineCross[l] = content[l];
            sum += content[l];
            for (std::size_t i : lines[l])
                if (fillCross[i])
                    measure(i, forcedMainOf(i), crossFor(i, lineCross[l]), false);
        }
        if (crossOpen)
            crossSize =
                clampedHeight(frame, p.top + p.bottom + sum +
                                         layout.counterGap *
                                             static_cast<double>(std::max<std::size_t>(lines.size(), 1) - 1));
    }

    if (!mainDefinite) {
        const double sum = std::accumulate(mainSizes.begin(), mainSizes.end(), 0.0);
        mainSize = clampMain(mainStart + mainEnd + sum + layout.gap * static_cast<double>(n > 0 ? n - 1 : 0));
        innerMain = mainSize - mainStart - mainEnd;
    }

    // Line offsets on the cross axis.
    std::vector<double> offsets(lines.size(), crossStart);
    if (lines.size() > 1) {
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

    std::vector<double> mainPos(n, 0), crossPos(n, 0);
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
                crossPos[i] = offsets[l] + (horizontal ? ascent[l] - baselines[i] : 0);
            else
                crossPos[i] = offsets[l] + (lineCross[l] - crossSizes[i]) * alignFactor(layout.counterAlign);
        }
    }

    FlowResult result;
    result.items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        FlowItem item;
        item.id = specs[i].id;
        item.origin = horizontal ? Point{mainPos[i], crossPos[i]} : Point{crossPos[i], mainPos[i]};
        item.size = horizontal ? Size{mainSizes[i], crossSizes[i]} : Size{crossSizes[i], mainSizes[i]};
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
    result.size = horizontal ? Size{mainSize, crossSize} : Size{crossSize, mainSize};
    return result;
}

} // namespace pelto
