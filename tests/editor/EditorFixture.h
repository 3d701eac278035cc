#pragma once

// Small documents and a recorder of editor signals for the editor tests.

#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelto::test {

/// A document of client `client` with one page holding `frames` frames, each 100 × 100 at x = 200·i.
inline Document pageWithFrames(int frames, std::uint32_t client = 1) {
    Document doc;
    doc.setClientID(client);
    const NodeID page = doc.pages().front();
    for (int i = 0; i < frames; ++i)
        doc.create(NodeKind::frame, "Frame " + std::to_string(i + 1), page, std::nullopt, [i](Node& n) {
            n.setX(200.0 * i);
            n.size = {100, 100};
        });
    (void)doc.takeChanges();
    return doc;
}

inline std::vector<NodeID> childrenOfFirstPage(const Document& doc) { return doc.children(doc.pages().front()); }

inline void moveBy(Document& d, NodeID id, double dx) {
    d.mutate(id, [dx](Node& n) { n.setX(n.transform.tx + dx); });
}

/// An editor on a fake clock.
struct EditorSetup {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    explicit EditorSetup(Document doc) : editor(std::make_unique<Editor>(std::move(doc), clock)) {}
    Editor* operator->() { return editor.get(); }
    Editor& operator*() { return *editor; }
};

/// Records the names of the signals an editor sends, in order.
struct SignalLog {
    std::vector<std::string> names;
    std::vector<DocumentChange> changes;
    explicit SignalLog(Editor& e) {
        QObject::connect(&e, &Editor::documentChanged, [this](const DocumentChange& c) {
            names.push_back("documentChanged");
            changes.push_back(c);
        });
        QObject::connect(&e, &Editor::repaintAll, [this] { names.push_back("repaintAll"); });
        QObject::connect(&e, &Editor::pageChanged, [this] { names.push_back("pageChanged"); });
        QObject::connect(&e, &Editor::overlayChanged, [this] { names.push_back("overlayChanged"); });
        QObject::connect(&e, &Editor::editBlocked, [this] { names.push_back("editBlocked"); });
        QObject::connect(&e, &Editor::revisionPublished, [this](std::int64_t) { names.push_back("revision"); });
        QObject::connect(&e, &Editor::previewChanged, [this] { names.push_back("previewChanged"); });
    }
    [[nodiscard]] std::int64_t count(const std::string& name) const {
        return std::count(names.begin(), names.end(), name);
    }
};

} // namespace pelto::test
