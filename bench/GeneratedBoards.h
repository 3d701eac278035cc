#pragma once

// The generated page of 5,001 mixed layers that the scene and GPU canvas benchmarks draw: 50
// clipping boards of 99 layers each (rectangles, ellipses, text, groups, linear and radial
// gradients, strokes and, when asked, a drop shadow on every seventh layer) under one frame,
// 3980 × 1980 points: 32 tiles of 512 × 512 at zoom 1.

#include "core/document/tree/Document.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pelto::bench {

constexpr int boardColumns = 10;
constexpr int boardRows = 5;
constexpr double boardSide = 380;
constexpr double boardGap = 20;
constexpr int layersPerBoard = 99;
constexpr int boardTileSide = 512;

struct GeneratedPage {
    Document doc;
    NodeID page;
    NodeID frame;
    Rect extent;
    std::int64_t layers = 0;
};

inline RGBA hue(int i) {
    return RGBA::fromHSB(std::fmod(i * 0.137, 1.0), 0.6, 0.9);
}

inline Node& plain(Node& n, const Rect& frame) {
    n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
    n.size = frame.size;
    n.fills = std::vector<Paint>{};
    n.strokes = std::vector<Paint>{};
    return n;
}

inline void addBoardContent(GeneratedPage& g, NodeID board, int seed, bool shadows) {
    int added = 0;
    for (int i = 0; added < layersPerBoard; ++i) {
        const double cell = boardSide / 10;
        const Rect frame{{(i % 10) * cell + 3, (i / 10 % 10) * cell + 3}, {cell * 1.4, cell * 0.8}};
        const int k = seed + i;
        const NodeKind kind = i % 9 == 0   ? NodeKind::text
                              : i % 9 == 1 ? NodeKind::group
                              : i % 3 == 0 ? NodeKind::ellipse
                                           : NodeKind::rectangle;
        if (kind == NodeKind::group && added + 3 > layersPerBoard)
            continue;
        const NodeID id = g.doc.create(kind, std::nullopt, board, std::nullopt, [&](Node& n) {
            plain(n, frame);
            if (kind == NodeKind::text) {
                TextStyle style;
                style.fontSize = 9 + k % 5;
                n.text = TextData(u"Layer " + std::u16string(1, char16_t(u'A' + k % 26)) + u" label", style);
                n.fills = std::vector<Paint>{Paint::solid({0.1, 0.1, 0.15, 1}, 1)};
                return;
            }
            if (kind == NodeKind::group)
                return;
            if (k % 4 == 0) {
                Paint ramp =
                    Paint::gradient(k % 8 == 0 ? PaintKind::linearGradient : PaintKind::radialGradient,
                                    {GradientStop(0, hue(k)), GradientStop(1, hue(k + 3))});
                n.fills = std::vector<Paint>{ramp};
            } else {
                n.fills = std::vector<Paint>{Paint::solid(hue(k), k % 5 == 0 ? 0.7 : 1)};
            }
            if (k % 3 == 0) {
                n.strokes = std::vector<Paint>{Paint::solid({0.2, 0.2, 0.2, 1}, 1)};
                n.stroke.weight = 1 + k % 3;
                n.stroke.align = static_cast<StrokeAlign>(k % 3);
            }
            if (kind == NodeKind::rectangle && k % 2 == 0)
                n.corners = CornerRadii::all(4);
            if (shadows && k % 7 == 0)
                n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.25}, {0, 2}, 4, 0)};
        });
        ++added;
        if (kind == NodeKind::group) {
            g.doc.create(NodeKind::rectangle, std::nullopt, id, std::nullopt, [&](Node& n) {
                plain(n, {{0, 0}, {frame.size.width / 2, frame.size.height}});
                n.fills = std::vector<Paint>{Paint::solid(hue(k + 1), 1)};
            });
            g.doc.create(NodeKind::ellipse, std::nullopt, id, std::nullopt, [&](Node& n) {
                plain(n, {{frame.size.width / 2, 0}, {frame.size.width / 2, frame.size.height}});
                n.fills = std::vector<Paint>{Paint::solid(hue(k + 2), 1)};
            });
            added += 2;
        }
    }
    g.layers += added;
}

inline GeneratedPage makeBoardsPage(bool shadows) {
    GeneratedPage g;
    g.page = g.doc.pages().front();
    const double width = boardColumns * (boardSide + boardGap) - boardGap;
    const double height = boardRows * (boardSide + boardGap) - boardGap;
    g.extent = {{0, 0}, {width, height}};
    g.frame = g.doc.create(NodeKind::frame, "Boards", g.page, std::nullopt, [&](Node& n) {
        plain(n, g.extent);
        n.clipsContent = false;
    });
    g.layers = 1;
    for (int row = 0; row < boardRows; ++row)
        for (int column = 0; column < boardColumns; ++column) {
            const Rect frame{{column * (boardSide + boardGap), row * (boardSide + boardGap)},
                             {boardSide, boardSide}};
            const NodeID board =
                g.doc.create(NodeKind::frame, std::nullopt, g.frame, std::nullopt, [&](Node& n) {
                    plain(n, frame);
                    n.clipsContent = true;
                    n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
                });
            ++g.layers;
            addBoardContent(g, board, row * boardColumns + column, shadows);
        }
    return g;
}

// The page with a drop shadow on every seventh layer, made once per process.
inline const GeneratedPage& generatedPage() {
    static const GeneratedPage page = makeBoardsPage(true);
    return page;
}

// The same page without shadows, made once per process.
inline const GeneratedPage& generatedPageWithoutShadows() {
    static const GeneratedPage page = makeBoardsPage(false);
    return page;
}

} // namespace pelto::bench
