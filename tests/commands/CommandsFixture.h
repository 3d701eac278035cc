#pragma once

// A small document builder and an editor on a fake clock for the command tests.
//
//     CommandsFixture f;
//     const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 200}}, "Card");
//     const NodeID rect = f.add(NodeKind::rectangle, frame, {{10, 10}, {50, 50}});
//     f.start();                      // the editor takes the document built so far
//     f.editor().select({rect});

#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto::test {

struct CommandsFixture {
    Document doc;
    NodeID page;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> ed;

    CommandsFixture() : page(doc.pages().front()) {}

    /// A layer of `kind` under `parent` at the end, placed at `frame.origin` (parent coordinates) with
    /// `frame.size`.
    NodeID add(NodeKind kind, NodeID parent, Rect frame, std::optional<std::string> name = std::nullopt) {
        return doc.create(kind, std::move(name), parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
            n.size = frame.size;
        });
    }
    void change(NodeID id, const std::function<void(Node&)>& body) { doc.mutate(id, body); }

    /// Hands the document to a new editor; build first, then start.
    Editor& start() {
        (void)doc.takeChanges();
        ed = std::make_unique<Editor>(doc, clock);
        return *ed;
    }
    Editor& editor() { return *ed; }
    const Document& d() const { return ed->document(); }
    const Node& n(NodeID id) const {
        const Node* node = ed->document().find(id);
        EXPECT_NE(node, nullptr);
        return *node;
    }
    Rect bounds(NodeID id) const { return ed->document().absoluteBounds(id); }
    std::vector<NodeID> children(NodeID id) const { return ed->document().children(id); }
    std::size_t steps() const { return ed->undoStack().size(); }
    std::string lastStep() const { return ed->undoName().value_or(""); }
};

inline bool near(double a, double b, double tolerance = 1e-9) {
    return std::abs(a - b) <= tolerance;
}

inline bool near(const Rect& a, const Rect& b, double tolerance = 1e-9) {
    return near(a.minX(), b.minX(), tolerance) && near(a.minY(), b.minY(), tolerance) &&
           near(a.width(), b.width(), tolerance) && near(a.height(), b.height(), tolerance);
}

} // namespace pelto::test
