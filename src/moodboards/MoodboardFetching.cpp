#include "moodboards/MoodboardFetching.h"

#include <QMetaObject>
#include <QObject>

namespace pelto {

std::string_view message(MoodboardError error) {
    switch (error) {
    case MoodboardError::notFound:
        return "Board not found or private";
    case MoodboardError::offline:
        return "Offline \u2013 showing saved images";
    case MoodboardError::rateLimited:
        return "Too many requests \u2013 try again in a minute";
    case MoodboardError::notABoard:
        return "Link is not a board";
    case MoodboardError::unreadable:
        return "Couldn't read the board";
    case MoodboardError::folderMissing:
        return "Folder not found on this computer";
    case MoodboardError::folderNoAccess:
        return "No access to this folder";
    case MoodboardError::albumMissing:
        return "Album not found on this computer";
    case MoodboardError::photosNoAccess:
        return "No access to Pictures";
    }
    return "Couldn't read the board";
}

void MoodboardFetching::favicon(MoodboardService, QObject* context,
                                std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done)] { done(MoodboardError::notFound); }, Qt::QueuedConnection);
}

} // namespace pelto
