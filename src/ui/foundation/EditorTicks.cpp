#include "ui/foundation/EditorTicks.h"

#include "editor/Editor.h"

namespace pelto {

namespace {

using Connector = QMetaObject::Connection (*)(Editor&, QObject*, const std::function<void()>&);

template <auto signal>
QMetaObject::Connection connectSignal(Editor& editor, QObject* context,
                                      const std::function<void()>& handler) {
    // The payload is ignored: a tick only says "look again".
    return QObject::connect(&editor, signal, context, [handler] { handler(); });
}

struct TickSource {
    EditorTick tick;
    Connector connect;
};

// Every editor signal a tick stands for. The view options gather the published properties that the
// toolbar and zoom menu show.
constexpr TickSource sources[] = {
    {EditorTick::revision, connectSignal<&Editor::revisionPublished>},
    {EditorTick::selection, connectSignal<&Editor::selectionPublished>},
    {EditorTick::page, connectSignal<&Editor::currentPagePublished>},
    {EditorTick::tool, connectSignal<&Editor::toolPublished>},
    {EditorTick::canEdit, connectSignal<&Editor::canEditPublished>},
    {EditorTick::overlay, connectSignal<&Editor::overlayChanged>},
    {EditorTick::viewOptions, connectSignal<&Editor::zoomPercentPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::canUndoPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::canRedoPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::canEditPublished>},
};

} // namespace

bool deliversOnSubscribe(EditorTick tick) {
    return tick != EditorTick::overlay;
}

std::vector<QMetaObject::Connection> connectTick(Editor& editor, EditorTick tick, QObject* context,
                                                 const std::function<void()>& handler) {
    std::vector<QMetaObject::Connection> connections;
    for (const TickSource& source : sources) {
        if (source.tick == tick) {
            connections.push_back(source.connect(editor, context, handler));
        }
    }
    return connections;
}

} // namespace pelto
