#pragma once

// Animated shader effects on the canvas: while the page has visible layers with a running shader
// (speed above 0), a 1/30 s timer re-renders only the tiles under those layers with the render time
// moved to the shader clock. Frames never queue: a frame starts only when the last one is on screen,
// at least 1/30 s and twice its cost after it started, and only while the window is exposed, the
// tiles are idle and no local drag is lifted. Stopping shows the page at time 0 again, once.
//
// Time and the timer come from the editor's clock (a `FakeClock` in tests). Main thread only.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace pelto {

class Document;
class EditorClock;

class ShaderAnimation {
public:
    static constexpr double interval = 1.0 / 30;

    /// What the animation asks of the canvas that owns it.
    struct Hooks {
        /// The preference allows animation and the view is in a window.
        std::function<bool()> available;
        /// The window is shown and not covered.
        std::function<bool()> exposed;
        /// No visible tile waits to be drawn.
        std::function<bool()> tilesIdle;
        /// A local drag is lifted (a peer's does not count).
        std::function<bool()> localLift;
        std::function<const Document&()> document;
        std::function<std::optional<NodeID>()> page;
        /// The page rectangle the view shows.
        std::function<Rect()> visibleRect;
        /// Hands the time to the tile cache's render options.
        std::function<void(double)> setTime;
        std::function<void()> invalidateAll;
        /// Redraws the drawn tiles under the rectangles and calls back once they are swapped in.
        std::function<void(std::vector<Rect>, std::function<void()>)> refresh;
    };

    ShaderAnimation(EditorClock& clock, Hooks hooks);
    ~ShaderAnimation();
    ShaderAnimation(const ShaderAnimation&) = delete;
    ShaderAnimation& operator=(const ShaderAnimation&) = delete;

    /// Starts or stops the timer to match the conditions; call as often as wanted.
    void update();
    /// One timer tick: may start one frame.
    void tick();
    /// Forgets the animated layers found (after a document, page or repaint-all change).
    void dropCache() { animated_.reset(); }

    /// The visible layers of `page` with a visible shader effect of speed above 0, depth first.
    [[nodiscard]] static std::vector<NodeID> findAnimated(const Document& doc, std::optional<NodeID> page);
    [[nodiscard]] const std::vector<NodeID>& animated();

    /// False for the self-test, which drives the animation itself.
    bool allows = true;
    [[nodiscard]] bool running() const { return guard_ != nullptr; }
    /// The time the tiles are drawn at; 0 while stopped.
    [[nodiscard]] double time() const { return time_; }
    [[nodiscard]] int frames() const { return frames_; }
    [[nodiscard]] bool frameRunning() const { return frameRunning_; }
    [[nodiscard]] double frameCost() const { return frameCost_; }

private:
    void schedule();
    void stop();

    EditorClock& clock_;
    Hooks hooks_;
    /// Owns the pending tick: deleting it cancels the timer.
    std::unique_ptr<QObject> guard_;
    /// Outlives every frame's callback check.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::vector<NodeID>> animated_;
    double clockStart_;
    double time_ = 0;
    int frames_ = 0;
    bool frameRunning_ = false;
    double frameStart_;
    double frameCost_ = 0;
};

} // namespace pelto
