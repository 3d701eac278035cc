#pragma once

// The payload-free editor events that panels rebuild their snapshots on. Each tick stands for one or
// more signals of the editor; which ones is one table in EditorTicks.cpp, so a newly published editor
// property joins a tick there and nowhere else.

#include <QMetaObject>

#include <functional>
#include <vector>

class QObject;

namespace pelto {

class Editor;

enum class EditorTick {
    revision,    // the document changed
    selection,   // the selection was assigned
    page,        // the current page was assigned
    tool,        // the canvas tool was assigned
    canEdit,     // the edit right was assigned
    overlay,     // what is drawn over the canvas changed
    viewOptions, // zoom, undo and redo, view flags, snapping, vector editing, comments, edit right
};

/// Whether the tick stands for published properties, whose subscribers hear one event at once when they
/// subscribe (the overlay subject sends nothing then).
[[nodiscard]] bool deliversOnSubscribe(EditorTick tick);

/// Connects `handler` to every editor signal behind `tick`; the connections end with `context` or the
/// editor, whichever goes first.
std::vector<QMetaObject::Connection> connectTick(Editor& editor, EditorTick tick, QObject* context,
                                                 const std::function<void()>& handler);

} // namespace pelto
