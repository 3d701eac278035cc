#pragma once

// Which local boards this user linked on this computer. A folder or picture album named by a
// document from elsewhere (a collaborator's moodboard, a file from another person) is read only after
// the user linked it here themselves: by a drop, the album menu, another folder, or a moodboard made
// here. The marks live in the user's settings, never in the document.

#include "core/model/MoodboardLink.h"

#include <QString>

#include <string>

namespace pelto {

class MoodboardLocalAccess {
public:
    /// Marks kept under `key` of the application's settings.
    explicit MoodboardLocalAccess(QString key = QStringLiteral("moodboardLinkedHere"));

    /// Records that this user linked the board here.
    void allow(const MoodboardLink& link);
    /// Whether this user linked the local board here; web boards are always allowed.
    [[nodiscard]] bool allowed(const MoodboardLink& link) const;

private:
    [[nodiscard]] static QString mark(const MoodboardLink& link);
    QString key_;
};

} // namespace pelto
