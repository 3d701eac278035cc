#pragma once

// A small document builder and an editor on a fake clock for the left panel's tests.
//
//     LeftFixture f;
//     const NodeID frame = f.add(NodeKind::frame, f.page, "Card");
//     Editor& e = f.start();

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto::test {

struct LeftFixture {
    Document doc;
    NodeID page;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> ed;

    LeftFixture() : page(doc.pages().front()) {}

    NodeID add(NodeKind kind, NodeID parent, std::optional<std::string> name = std::nullopt,
               const std::function<void(Node&)>& body = {}) {
        return doc.create(kind, std::move(name), parent, std::nullopt, [&](Node& n) {
            n.size = Size{40, 40};
            if (body) {
                body(n);
            }
        });
    }
    Editor& start() {
        (void)doc.takeChanges();
        ed = std::make_unique<Editor>(doc, clock);
        return *ed;
    }
    Editor& editor() { return *ed; }
    const Node& n(NodeID id) const { return *ed->document().find(id); }
    std::size_t steps() const { return ed->undoStack().size(); }
    std::string lastStep() const { return ed->undoName().value_or(""); }
};

/// Runs the queued calls of this turn and those they queue (the models' coalesced work).
inline void turn() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace pelto::test
