#include "ui/moodboards/MoodboardRecord.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardSyncer.h"

namespace pelto {

namespace {

/// The one moodboard frame every selected layer belongs to.
std::optional<NodeID> selectedMoodboard(const Editor& editor) {
    const std::vector<NodeID>& selection = editor.selection();
    if (selection.empty())
        return std::nullopt;
    std::optional<NodeID> frame;
    for (const NodeID id : selection) {
        const std::optional<NodeID> own = moodboardFrame(editor.document(), id);
        if (!own || (frame && *frame != *own))
            return std::nullopt;
        frame = own;
    }
    return frame;
}

} // namespace

MoodboardRecovery recoveryFor(const MoodboardStatus& status, MoodboardService service) {
    if (!status.failure)
        return MoodboardRecovery::none;
    const std::string& failure = *status.failure;
    if (failure == message(MoodboardError::folderMissing))
        return MoodboardRecovery::chooseFolder;
    if (failure == message(MoodboardError::albumMissing))
        return MoodboardRecovery::chooseAlbum;
    if (failure == message(MoodboardError::folderNoAccess) ||
        failure == message(MoodboardError::photosNoAccess))
        return isLocal(service) ? MoodboardRecovery::linkHere : MoodboardRecovery::none;
    if (failure == message(MoodboardError::notABoard) || failure == message(MoodboardError::notFound))
        return MoodboardRecovery::none;
    return MoodboardRecovery::retry;
}

std::string recoveryTitle(MoodboardRecovery recovery, MoodboardService service) {
    switch (recovery) {
    case MoodboardRecovery::none:
        return {};
    case MoodboardRecovery::retry:
        return "Try again";
    case MoodboardRecovery::chooseFolder:
        return "Choose another folder\u2026";
    case MoodboardRecovery::chooseAlbum:
        return "Choose another album\u2026";
    case MoodboardRecovery::linkHere:
        return service == MoodboardService::photos ? "Use this album on this computer"
                                                   : "Use this folder on this computer";
    }
    return {};
}

MoodboardRecord MoodboardRecord::make(const Editor& editor, const MoodboardSyncer* syncer) {
    MoodboardRecord record;
    const std::optional<NodeID> frame = selectedMoodboard(editor);
    if (!frame)
        return record;
    const Document& doc = editor.document();
    const Node* node = doc.find(*frame);
    if (node == nullptr || !node->moodboard)
        return record;
    const MoodboardSource& source = **node->moodboard;
    record.frame = frame;
    record.link = source.link;
    record.title = source.title.empty() ? node->name : source.title;
    record.filter = source.filter;
    record.order = source.order;
    record.palette = moodboardPalette(doc, *frame);
    for (const NodeID child : *node->children) {
        const Node* item = doc.find(child);
        if (item == nullptr || !item->moodboardItem)
            continue;
        ++record.items;
        if (item->visible)
            ++record.shown;
    }
    record.canEdit = editor.canEdit();
    if (syncer != nullptr) {
        record.status = syncer->status(*frame);
        record.syncing = syncer->isSyncing(*frame);
        record.readingColors = syncer->readingColors().contains(*frame);
        if (isWeb(source.link.service))
            record.icon = syncer->icon(source.link.service);
    }
    if (record.status)
        record.recovery = recoveryFor(*record.status, source.link.service);
    return record;
}

} // namespace pelto
