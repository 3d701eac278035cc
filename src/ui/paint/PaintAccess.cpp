#include "ui/paint/PaintAccess.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "ui/paint/GradientBar.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace pelto::PaintEdits {

void setKind(Paint& paint, PaintKind kind) {
    const PaintKind old = paint.kind;
    if (isGradient(kind)) {
        if (paint.stops.empty()) {
            const RGBA c = old == PaintKind::solid ? paint.color : RGBA{0.85, 0.85, 0.85, 1};
            paint.stops = {GradientStop(0, c), GradientStop(1, c.withAlpha(0))};
        }
        if (!isGradient(old) || ((old == PaintKind::linearGradient) != (kind == PaintKind::linearGradient))) {
            paint.gradientHandles = kind == PaintKind::linearGradient
                                        ? std::vector<Point>{{0.5, 0}, {0.5, 1}, {0, 0}}
                                        : std::vector<Point>{{0.5, 0.5}, {0.5, 1}, {0, 0.5}};
        }
    } else if (kind == PaintKind::solid && isGradient(old) && !paint.stops.empty()) {
        paint.color = paint.stops.front().color;
    }
    paint.kind = kind;
    paint.colorVariable = std::nullopt;
}

void flip(Paint& paint) {
    for (GradientStop& s : paint.stops) {
        s.position = 1 - s.position;
    }
}

void rotate(Paint& paint) {
    for (Point& h : paint.gradientHandles) {
        h = Point{1 - h.y, h.x};
    }
}

int clampedStop(int selected, std::size_t count) {
    return std::max(0, std::min(selected, std::max(int(count) - 1, 0)));
}

double addStopPosition(const std::vector<GradientStop>& stops, int selected) {
    const int s = clampedStop(selected, stops.size());
    const double a = stops.empty() ? 0 : stops[std::size_t(s)].position;
    double b = 1;
    std::vector<double> positions;
    for (const GradientStop& stop : stops) {
        positions.push_back(stop.position);
    }
    std::sort(positions.begin(), positions.end());
    for (double p : positions) {
        if (p > a) {
            b = p;
            break;
        }
    }
    return (a + b) / 2;
}

std::vector<int> displayOrder(const std::vector<GradientStop>& stops) {
    std::vector<int> order(stops.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return stops[std::size_t(a)].position < stops[std::size_t(b)].position;
    });
    return order;
}

void applyDocumentColor(Paint& paint, const RGBA& color, int selected) {
    if (paint.kind == PaintKind::solid) {
        paint.color = color;
        paint.colorVariable = std::nullopt;
        return;
    }
    if (paint.stops.empty()) {
        return;
    }
    GradientStop& stop = paint.stops[std::size_t(clampedStop(selected, paint.stops.size()))];
    stop.color = color;
    stop.variable = std::nullopt;
}

std::vector<ColorToken> colorVariables(const Document& doc, const std::optional<std::string>& selected) {
    std::vector<ColorToken> out;
    for (const VariableCollection& c : doc.collections.get()) {
        for (const std::string& id : c.variableIDs) {
            const auto it = doc.variables.get().find(id);
            if (it == doc.variables.get().end() || it->second.type != VariableType::color) {
                continue;
            }
            ColorToken token{id, {}, {}, c.name, Variables::resolveColor(doc, id, {}), selected == id};
            std::vector<std::string> parts;
            const std::string& name = it->second.name;
            std::size_t start = 0;
            while (start <= name.size()) {
                const std::size_t end = std::min(name.find('/', start), name.size());
                std::string piece = name.substr(start, end - start);
                const auto a = piece.find_first_not_of(" \t");
                if (a != std::string::npos) {
                    parts.push_back(piece.substr(a, piece.find_last_not_of(" \t") - a + 1));
                }
                start = end + 1;
            }
            token.title = parts.empty() ? name : parts.back();
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                token.group += (i ? " / " : "") + parts[i];
            }
            out.push_back(std::move(token));
        }
    }
    return out;
}

void applyVariable(Paint& paint, const std::string& id, const std::optional<RGBA>& resolved) {
    paint.kind = PaintKind::solid;
    paint.colorVariable = id;
    if (resolved) {
        paint.color = *resolved;
    }
}

std::vector<RGBA> collectColors(const Document& doc, NodeID page, std::size_t limit, int nodeBudget) {
    std::vector<RGBA> result;
    const Node* pageNode = doc.find(page);
    if (!pageNode) {
        return result;
    }
    std::unordered_set<RGBA> seen;
    std::vector<NodeID> stack(pageNode->children->begin(), pageNode->children->end());
    int budget = nodeBudget;
    while (!stack.empty()) {
        if (budget == 0 || result.size() >= limit) {
            break;
        }
        const NodeID id = stack.back();
        stack.pop_back();
        --budget;
        const Node* node = doc.find(id);
        if (!node) {
            continue;
        }
        for (const auto* list : {&*node->fills, &*node->strokes}) {
            for (const Paint& p : *list) {
                if (p.kind == PaintKind::solid && p.visible && seen.insert(p.color).second) {
                    result.push_back(p.color);
                }
            }
        }
        stack.insert(stack.end(), node->children->begin(), node->children->end());
    }
    return result;
}

} // namespace pelto::PaintEdits
