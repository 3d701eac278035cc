#pragma once

// A small document builder for layout tests: layers under one page, configured in place.

#include "core/document/tree/Document.h"
#include "layout/LayoutContext.h"
#include "layout/LayoutEngine.h"

#include <functional>
#include <string>

namespace pelto::test {

using Configure = std::function<void(Node&)>;

struct LayoutTree {
    Document doc;
    NodeID page = doc.pages().front();

    NodeID frame(NodeID parent, LayoutMode mode, Size size, const Configure& configure = {}) {
        return doc.create(NodeKind::frame, std::nullopt, parent, std::nullopt, [&](Node& n) {
            n.layout.mode = mode;
            n.size = size;
            n.fills.write().clear();
            if (configure)
                configure(n);
        });
    }

    NodeID rect(NodeID parent, Size size, const Configure& configure = {}) {
        return doc.create(NodeKind::rectangle, std::nullopt, parent, std::nullopt, [&](Node& n) {
            n.size = size;
            if (configure)
                configure(n);
        });
    }

    NodeID text(NodeID parent, std::u16string characters, double fontSize, const Configure& configure = {}) {
        return doc.create(NodeKind::text, std::nullopt, parent, std::nullopt, [&](Node& n) {
            TextData t;
            t.characters = std::move(characters);
            t.style.fontSize = fontSize;
            n.text = Cow<TextData>(std::move(t));
            if (configure)
                configure(n);
        });
    }

    [[nodiscard]] const Node& at(NodeID id) const { return *doc.find(id); }
    [[nodiscard]] Rect bounds(NodeID id) const { return at(id).frameInParent(); }

    void layout(NodeID changed) { LayoutEngine::update(doc, {changed}, LayoutContext::approximate()); }
};

} // namespace pelto::test
