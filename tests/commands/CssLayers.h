#pragma once

// The bare layer the CSS checks start from: no fills, no strokes and pass-through blending, so that
// every declaration written for a case comes from what that case sets.

#include "core/model/Node.h"

#include <string>

namespace pelto::csstest {

inline Node layer(NodeKind kind, const std::string& name, Size size) {
    Node n = Node::make(kind, NodeID(1, 2), name);
    n.size = size;
    n.fills = std::vector<Paint>{};
    n.strokes = std::vector<Paint>{};
    n.blendMode = BlendMode::passThrough;
    return n;
}

} // namespace pelto::csstest
