// Live previews of unfinished gestures, both ways over the link. Outgoing previews are spaced by a
// gap that grows with their size, the number of peers who watch and the time they took to build
// (between 1/60 s and 0.125 s); a paused gesture re-sends its preview about every 1.5 s. A peer's
// shown preview is dropped 10 s after its last preview, or 60 s after its end when the batch that
// replaces it never came.

#include "app/sharing/PresenceSync.h"

#include "cloud/livelink/LiveLink.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace pelto {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void PresenceSync::schedulePreview() {
    if (stopped_ || previewScheduled_)
        return;
    previewScheduled_ = true;
    const double delay = std::max(0.0, previewGap_ - (env_.now() - lastPreviewOut_));
    QTimer::singleShot(static_cast<int>(delay * 1000), this, [this] {
        previewScheduled_ = false;
        sendPreviewNow();
    });
}

void PresenceSync::sendPreviewNow() {
    if (stopped_ || !editor_ || !link_)
        return;
    const double t0 = monotonicSeconds();
    const auto preview = editor_->gesturePreview();
    if (!preview)
        return;
    std::string text;
    try {
        text = writeJson(encodeJson(*preview));
    } catch (const std::exception&) {
        return;
    }
    const double t1 = monotonicSeconds();
    lastPreviewOut_ = env_.now();
    link_->sendPreview(livelink::Bytes(text.begin(), text.end()));
    // Peers who can be reached and who look at the same thing.
    const Presence& presence = editor_->presence();
    const PresenceState own = ownState(recordSelection);
    std::size_t interested = 0;
    for (const auto& [id, peer] : others_)
        if (presence.paths().contains(id) && own.sharesView(presence.state(peer), client_, id))
            ++interested;
    const double sendTime = static_cast<double>(interested * text.size()) / 250000.0;
    previewGap_ = std::min(0.125, std::max({sendTime, 4 * (t1 - t0), 1.0 / 60}));
}

void PresenceSync::tickPreviews() {
    if (stopped_ || !editor_)
        return;
    const double now = env_.now();
    if (editor_->isSendingPreview() && now - lastPreviewOut_ > 1.5)
        sendPreviewNow();
    for (std::uint32_t client : editor_->previewingClients()) {
        auto deadline = previewDeadline_.find(client);
        const double due = deadline == previewDeadline_.end() ? -1e300 : deadline->second;
        if (now > due) {
            previewDeadline_.erase(client);
            // The session is the one road into the editor for what peers send.
            if (session_)
                session_->peerLeft(client);
        }
    }
}

} // namespace pelto
