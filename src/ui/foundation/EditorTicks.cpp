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
// toolbar, the zoom menu and the comment panel show.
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
    {EditorTick::viewOptions, connectSignal<&Editor::showRulersPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::showPixelGridPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::showLayoutGridsPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::outlineModePublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::prototypeModePublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::snapToPixelGridPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::snapToObjectsPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::showUIPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::vectorEditNodePublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::vectorToolPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::openCommentPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::commentDraftPublished>},
    {EditorTick::viewOptions, connectSignal<&Editor::showResolvedCommentsPublished>},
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
