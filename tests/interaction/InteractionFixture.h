#pragma once

// An editor and its interaction side by side over a small page, and scripted pointer sessions: a list
// of presses, drag steps, releases and keys run in order against the interaction.

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelto::test {

/// One scripted pointer event, in view points.
struct Event {
    enum Kind { down, drag, up, move, escape } kind;
    Point at{};
    int modifiers = 0;
    int clicks = 1;
};
inline Event press(Point p, int modifiers = 0, int clicks = 1) {
    return {Event::down, p, modifiers, clicks};
}
inline Event dragTo(Point p, int modifiers = 0) {
    return {Event::drag, p, modifiers, 1};
}
inline Event release(Point p, int modifiers = 0) {
    return {Event::up, p, modifiers, 1};
}
inline Event hover(Point p) {
    return {Event::move, p, 0, 1};
}
inline Event escapeKey() {
    return {Event::escape, {}, 0, 1};
}

/// A press at `from`, drag steps to `to` in `steps` equal parts, and a release there.
/// `pressModifiers` (the drag's own when negative) are held at the press only.
inline std::vector<Event> dragSession(Point from, Point to, int modifiers = 0, int steps = 4,
                                      int pressModifiers = -1) {
    std::vector<Event> out{press(from, pressModifiers < 0 ? modifiers : pressModifiers)};
    for (int i = 1; i <= steps; ++i)
        out.push_back(dragTo(from + (to - from) * (double(i) / steps), modifiers));
    out.push_back(release(to, modifiers));
    return out;
}

struct Canvas {
    Document doc;
    NodeID page = doc.pages().front();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<Interaction> interaction;

    NodeID add(NodeKind kind, NodeID parent, Rect frame, std::string name = {}) {
        return doc.create(kind, name.empty() ? std::nullopt : std::optional<std::string>(name), parent,
                          std::nullopt, [&](Node& n) {
                              n.setX(frame.origin.x);
                              n.setY(frame.origin.y);
                              n.size = frame.size;
                          });
    }
    NodeID add(NodeKind kind, Rect frame, std::string name = {}) {
        return add(kind, page, frame, std::move(name));
    }

    /// Opens the editor and its interaction on the document built so far.
    void open() {
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(doc, clock);
        interaction = std::make_unique<Interaction>(*editor);
    }
    void run(const std::vector<Event>& events) {
        for (const Event& e : events) {
            const Modifiers m{e.modifiers};
            switch (e.kind) {
            case Event::down:
                interaction->mouseDown(e.at, m, e.clicks);
                break;
            case Event::drag:
                interaction->mouseDragged(e.at, m);
                break;
            case Event::up:
                interaction->mouseUp(e.at, m);
                break;
            case Event::move:
                interaction->mouseMoved(e.at, m);
                break;
            case Event::escape:
                interaction->escape();
                break;
            }
        }
    }
    [[nodiscard]] const Node& node(NodeID id) const { return *editor->document().find(id); }
    [[nodiscard]] Rect bounds(NodeID id) const { return editor->document().absoluteBounds(id); }
    [[nodiscard]] std::string undoName() const { return editor->undoName().value_or(""); }
};

} // namespace pelto::test
