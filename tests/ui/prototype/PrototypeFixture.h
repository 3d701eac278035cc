#pragma once

// A real editor over a small page for the prototype panels' tests: frames and layers made on the
// document before the editor takes it, or through the editor afterwards.

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto::prototest {

struct EditorFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Document doc;
    NodeID page = doc.pages().front();
    std::unique_ptr<Editor> editor;

    NodeID add(NodeKind kind, const std::string& name, const std::function<void(Node&)>& configure = {},
               std::optional<NodeID> parent = {}) {
        return doc.create(kind, name, parent.value_or(page), std::nullopt, configure);
    }
    Editor& start() {
        editor = std::make_unique<Editor>(doc, clock);
        return *editor;
    }
    [[nodiscard]] Node node(NodeID id) const { return *editor->node(id); }
    [[nodiscard]] const std::vector<Reaction>& reactions(NodeID id) const {
        return editor->document().find(id)->reactions.get();
    }
};

inline Reaction navigateTo(std::optional<NodeID> destination, bool preserveScroll = false) {
    Reaction r;
    ProtoAction a;
    a.destination = destination;
    a.preserveScroll = preserveScroll;
    r.actions.push_back(a);
    return r;
}

} // namespace pelto::prototest
