#pragma once

// A small way to build layer trees for the geometry tests: layers made as the user makes them
// (`Node::make` defaults), then adjusted by a setup function.

#include "core/document/tree/Document.h"

#include <functional>
#include <utility>
#include <vector>

namespace pelto::test {

using Edit = std::function<void(Node&)>;

struct Layers {
    Document doc;
    NodeID page = doc.pages().front();

    /// A layer of `kind` at the end of `parent`'s children (the page when none), set up by `setup`.
    NodeID add(NodeKind kind, const Edit& setup = {}, std::optional<NodeID> parent = std::nullopt) {
        return doc.create(kind, std::nullopt, parent.value_or(page), std::nullopt, setup);
    }

    [[nodiscard]] const NodeBox& box(NodeID id) const { return *doc.box(id); }
};

inline Paint opaque(RGBA color = RGBA::black()) {
    return Paint::solid(color, 1);
}

/// No fills and no strokes.
inline void bare(Node& n) {
    n.fills = std::vector<Paint>{};
    n.strokes = std::vector<Paint>{};
}

/// `more` first, then a visible stroke of `weight` aligned by `align`; nothing else about the stroke
/// changed.
inline Edit stroked(double weight, StrokeAlign align, Edit more = {}) {
    return [=](Node& n) {
        if (more)
            more(n);
        n.strokes = std::vector<Paint>{opaque()};
        n.stroke.weight = weight;
        n.stroke.align = align;
    };
}

/// Size `size` at `origin` in the parent.
inline Edit placed(Size size, Point origin = {}, Edit more = {}) {
    return [=](Node& n) {
        n.size = size;
        n.transform = AffineTransform::translation(origin.x, origin.y);
        if (more)
            more(n);
    };
}

} // namespace pelto::test
