// Live previews of unfinished gestures, both ways over the link. Outgoing previews are spaced by a
// gap that grows with their size, the number of peers who watch and the time they took to build
// (between 1/60 s and 0.125 s); a paused gesture re-sends its preview about every 1.5 s. Incoming
// previews wait, the newest per peer, and are shown together at most 120 times a second. A peer's
// shown preview is dropped 10 s after its last preview, or 60 s after its end when the batch that
// replaces it never came.

#include "app/sharing/PresenceSync.h"

#include "cloud/livelink/LiveLink.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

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

void PresenceSync::showWaitingPreviews() {
    if (stopped_ || showScheduled_ || waitingPreviews_.empty())
        return;
    const double delay = previewsShownAt_ + previewShowGap - env_.now();
    if (delay <= 0 || (!env_.later && !env_.timers)) {
        showAllWaiting();
        return;
    }
    showScheduled_ = true;
    auto show = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock())
            return;
        showScheduled_ = false;
        showAllWaiting();
    };
    if (env_.later) {
        env_.later(delay, std::move(show));
    } else {
        // Rounded up: a showing a millisecond early would come sooner than the gap allows.
        QTimer::singleShot(static_cast<int>(std::ceil(delay * 1000)), Qt::PreciseTimer, this,
                           std::move(show));
    }
}

void PresenceSync::showAllWaiting() {
    if (stopped_)
        return;
    previewsShownAt_ = env_.now();
    std::vector<std::uint32_t> clients;
    for (const auto& entry : waitingPreviews_)
        clients.push_back(entry.first);
    for (const std::uint32_t client : clients)
        flushPreview(client);
}

void PresenceSync::flushPreview(std::uint32_t client) {
    const auto waiting = waitingPreviews_.find(client);
    if (waiting == waitingPreviews_.end())
        return;
    const std::vector<std::uint8_t> payload = std::move(waiting->second);
    waitingPreviews_.erase(waiting);
    if (stopped_ || !session_ || !others_.contains(client) || guests_.contains(client))
        return;
    std::vector<SyncChange> changes;
    try {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        // A peer's bytes: depth-bounded before the tree is built.
        auto tree = parseJsonBounded(text);
        if (!tree)
            return;
        changes = decodeJson<std::vector<SyncChange>>(*tree);
    } catch (const std::exception&) {
        // A preview that does not decode is dropped like any other damaged datagram.
        return;
    }
    ++previewsShown_;
    session_->receivePreview(client, std::move(changes));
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
