#include "moodboards/MoodboardCommands.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/document/tree/Document.h"
#include "core/model/MoodboardLook.h"
#include "core/model/Node.h"
#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardSyncer.h"

#include <cmath>

namespace pelto::MoodboardCommands {

namespace {

std::optional<MoodboardSource> sourceOf(const Editor& editor, NodeID frame) {
    const std::optional<Node> node = editor.document().node(frame);
    if (!node || !node->moodboard)
        return std::nullopt;
    return **node->moodboard;
}

void endSearch(Editor& editor, MoodboardSyncer& syncer) {
    if (!syncer.searching())
        return;
    syncer.setSearching(false);
    if (editor.isEditing())
        (void)editor.commit("Search moodboard", false);
}

} // namespace

std::optional<NodeID> insertMoodboard(Editor& editor, MoodboardSyncer& syncer, const MoodboardLink& link,
                                      std::optional<Point> at, std::optional<std::int64_t> joining,
                                      std::optional<NodeID> container) {
    // A view-only editor refuses the step itself, which shows the person why nothing was added.
    const Size view = editor.viewSize();
    const Point point =
        at.value_or(Point{editor.viewport().origin.x + view.width / 2 / editor.viewport().zoom,
                          editor.viewport().origin.y + view.height / 2 / editor.viewport().zoom});
    const NodeID parent =
        container && editor.document().contains(*container) ? *container : editor.currentPage();
    std::optional<NodeID> made;
    (void)editor.perform("Add moodboard", joining, [&](Document& doc) {
        const Point local = doc.absoluteTransform(parent).inverted().apply(point);
        made = doc.create(NodeKind::frame, placeholderName(link.service), parent, std::nullopt, [&](Node& n) {
            n.size = Size{MoodboardLook::width, MoodboardLook::emptyHeight};
            n.setX(std::round(local.x - MoodboardLook::width / 2));
            n.setY(std::round(local.y - MoodboardLook::emptyHeight / 2));
            n.layout.mode = LayoutMode::horizontal;
            n.layout.wrap = true;
            n.layout.gap = MoodboardLook::gap;
            n.layout.counterGap = MoodboardLook::gap;
            n.layout.padding = EdgeInsets4::all(MoodboardLook::padding);
            n.fills = std::vector<Paint>{Paint::solid(MoodboardLook::background, 1)};
            n.corners = CornerRadii::all(MoodboardLook::cornerRadius);
            n.moodboard = Cow<MoodboardSource>(MoodboardSource(link, "", {}, MoodboardLook::version, {}));
        });
    });
    if (!made || !editor.document().contains(*made))
        return std::nullopt;
    editor.select(*made);
    syncer.sync(*made, editor.lastUndoStep());
    return made;
}

void relinkMoodboard(Editor& editor, MoodboardSyncer& syncer, NodeID frame, const MoodboardLink& link) {
    if (!sourceOf(editor, frame))
        return;
    syncer.cancel(frame);
    const std::string name =
        link.service == MoodboardService::photos ? "Change moodboard album" : "Change moodboard folder";
    const std::optional<std::int64_t> step = editor.perform(name, std::nullopt, [&](Document& doc) {
        doc.mutate(frame, [&](Node& n) { n.moodboard->write().link = link; });
    });
    syncer.sync(frame, step);
}

void stopSyncing(Editor& editor, MoodboardSyncer& syncer, const std::vector<NodeID>& ids) {
    std::vector<NodeID> frames;
    for (const NodeID id : ids)
        if (sourceOf(editor, id))
            frames.push_back(id);
    if (frames.empty())
        return;
    for (const NodeID frame : frames)
        syncer.cancel(frame);
    editor.perform("Stop syncing moodboard", [&](Document& doc) {
        for (const NodeID frame : frames) {
            const std::vector<NodeID> children = *doc.node(frame)->children;
            doc.mutate(frame, [](Node& n) { n.moodboard = std::nullopt; });
            for (const NodeID child : children) {
                doc.mutate(child, [](Node& n) {
                    if (!n.moodboardItem)
                        return;
                    if (n.moodboardItem->hiddenByFilter)
                        n.visible = true;
                    n.moodboardItem = std::nullopt;
                });
            }
        }
    });
}

void setMoodboardFilter(Editor& editor, MoodboardSyncer& syncer, NodeID frame,
                        const MoodboardFilter& filter) {
    endSearch(editor, syncer);
    const std::optional<MoodboardSource> source = sourceOf(editor, frame);
    if (!source || source->filter == filter)
        return;
    editor.perform(filter.isEmpty() ? "Clear moodboard filter" : "Filter moodboard", [&](Document& doc) {
        doc.mutate(frame, [&](Node& n) { n.moodboard->write().filter = filter; });
        applyMoodboardFilter(doc, frame);
    });
}

void searchMoodboard(Editor& editor, MoodboardSyncer& syncer, NodeID frame, const std::string& text) {
    const std::optional<MoodboardSource> source = sourceOf(editor, frame);
    if (!source || source->filter.text == text)
        return;
    syncer.setSearching(true);
    editor.edit([&](Document& doc) {
        doc.mutate(frame, [&](Node& n) { n.moodboard->write().filter.text = text; });
        applyMoodboardFilter(doc, frame);
    });
}

void finishMoodboardSearch(Editor& editor, MoodboardSyncer& syncer) {
    endSearch(editor, syncer);
}

void cancelMoodboardSearch(Editor& editor, MoodboardSyncer& syncer) {
    if (!syncer.searching())
        return;
    syncer.setSearching(false);
    if (editor.isEditing())
        editor.cancel();
}

void setMoodboardOrder(Editor& editor, NodeID frame, MoodboardOrder order) {
    const std::optional<MoodboardSource> source = sourceOf(editor, frame);
    if (!source || source->order == order)
        return;
    editor.perform(order == MoodboardOrder::color ? "Sort moodboard by color"
                                                  : "Sort moodboard like the board",
                   [&](Document& doc) {
                       doc.mutate(frame, [&](Node& n) { n.moodboard->write().order = order; });
                       reorderMoodboard(doc, frame);
                   });
}

} // namespace pelto::MoodboardCommands
