#pragma once

// A small document and an editor on a fake clock for the toolbar's tests.

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto::test {

struct ToolbarFixture {
    Document doc;
    NodeID page;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> ed;

    ToolbarFixture() : page(doc.pages().front()) {}

    NodeID add(NodeKind kind, std::optional<NodeID> parent = std::nullopt,
               const std::function<void(Node&)>& body = {}) {
        return doc.create(kind, std::nullopt, parent.value_or(page), std::nullopt, [&](Node& n) {
            n.size = Size{40, 40};
            if (body)
                body(n);
        });
    }
    Editor& start() {
        (void)doc.takeChanges();
        ed = std::make_unique<Editor>(doc, clock);
        return *ed;
    }
};

/// Runs the queued calls of this turn and those they queue, and the 1 ms deferrals on the fake clock.
inline void settle(FakeClock& clock) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        clock.advance(0.01);
        QCoreApplication::processEvents();
    }
}

} // namespace pelto::test
