#pragma once

// Imports SVG text and reads the layers it made.

#include "commands/svg/SVGImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pelto::SVGImport::test {

inline ImportedSVG imported(const std::string& svg) {
    std::optional<ImportedSVG> out = importSVG(svg);
    if (!out) {
        ADD_FAILURE() << "no import of " << svg;
        return ImportedSVG{};
    }
    return std::move(*out);
}

/// The layers under `parent`, back to front.
inline std::vector<Node> layers(const ImportedSVG& svg, NodeID parent) {
    std::vector<Node> out;
    for (NodeID id : svg.document.children(parent))
        out.push_back(*svg.document.node(id));
    return out;
}
inline std::vector<Node> layers(const ImportedSVG& svg) {
    return layers(svg, svg.frame);
}

/// The single layer of a document that makes one.
inline Node only(const std::string& svg) {
    const ImportedSVG out = imported(svg);
    const std::vector<Node> made = layers(out);
    if (made.size() != 1) {
        ADD_FAILURE() << made.size() << " layers from " << svg;
        return Node::make(NodeKind::frame, NodeID{});
    }
    return made.front();
}

inline bool near(Point a, Point b, double tolerance = 1e-9) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

} // namespace pelto::SVGImport::test
