#pragma once

// The prototype player without its window: it plays a value copy of a page's prototype (the frame
// shown, its scroll, the history back and forward, the open overlays, the running transition), fires
// the layers' reactions from pointer and key input given in view points, performs their actions, and
// keeps the small retained list of pictures the view paints (`scene`).
//
// Time comes from the editor's clock: the display link is a tick every 1/60 s while something moves,
// delays and the 120 ms follow of the editor's edits are scheduled on it, so a test drives all of
// it with a `FakeClock`. Pictures come from the render cache (and smart animate's build, on a thread
// of its own) and arrive on the main thread later; every request is numbered, and a picture that
// arrives after a newer request (a restart, a jump, another transition) is dropped.
//
// The implementation is split by concern: PrototypePlayer.cpp (state, geometry, layout, showing,
// navigation, following the editor), PlayerInput.cpp (hit testing, triggers, keys, actions, delays,
// links) and PlayerTransitions.cpp (transitions, smart animate, overlays, the display link, the
// scene).

#include "app/prototype/DeviceMockup.h"
#include "app/prototype/SmartAnimate.h"

#include "core/document/tree/Document.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "core/model/Reaction.h"
#include "core/model/Transition.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;
class EditorClock;
class ProtoRenderCache;

class PrototypePlayer final : public QObject {
    Q_OBJECT
public:
    /// The display link's period.
    static constexpr double frameInterval = 1.0 / 60;

    enum class Fit { fitWidth, fillScreen, responsive, fit };
    [[nodiscard]] static std::string_view toString(Fit fit);
    [[nodiscard]] static std::optional<Fit> fitFromString(std::string_view text);

    struct Insets {
        double top = 0;
        double left = 0;
        double bottom = 0;
        double right = 0;
    };

    /// Where a frame stands in the view.
    struct Geometry {
        Rect screen;      ///< the screen area, where frames are shown and clipped
        double scale = 1; ///< view points per frame point
        Point offset;     ///< the frame's origin inside `screen`, before scrolling
        Rect body;        ///< the device body (zero without a device)
        double deviceScale = 1;
    };

    struct Visit {
        NodeID frame;
        Transition via; ///< the transition that leads from `frame` to the next frame forward
        Point scroll;
    };

    /// How to undo a hover or press reaction.
    struct Revert {
        enum class Kind { swapBack, back, closeOverlay };
        Kind kind = Kind::back;
        NodeID instance;
        NodeID component;
        Transition transition;
    };

    struct Overlay {
        NodeID frame;
        QImage image;
        Rect rect; ///< relative to the screen's top-left corner, in view points
        Point position;
        double opacity = 1;
        double dimOpacity = 1;
    };

    /// What a view point hits.
    struct Target {
        NodeID frame;
        Point point;
        std::vector<NodeID> chain; ///< deepest first, ending with the frame
        bool inOverlay = false;
        bool outsideOverlay = false;
    };

    /// Modifier keys held, as the player counts them.
    struct Modifiers {
        bool shift = false;
        bool control = false;
        bool alt = false;
        bool super = false;
    };

    /// One picture of the retained list the view paints, in screen coordinates (the screen's
    /// top-left corner at the origin), clipped to the screen. A picture without image is a fill of
    /// the whole screen in `fill` (the dimming).
    struct Layer {
        QImage image;
        Size bounds;               ///< the picture covers (0, 0, bounds) before `transform`
        AffineTransform transform; ///< into screen coordinates
        double opacity = 1;
        QColor fill;
        /// Drawn with the overlay shadow under it (an open overlay's picture).
        bool shadow = false;
        bool operator==(const Layer&) const = default;
    };

    struct Services {
        ProtoRenderCache& cache;
        /// Shared: a presentation may outlive the editor it came from.
        std::shared_ptr<EditorClock> clock;
        /// Runs smart animate's build off the main thread; inline in tests.
        std::function<void(std::function<void()>)> buildRunner;
        SmartAnimate::Renderer smartRenderer;
        /// Pictures one smart-animate build may hold; past it the transition dissolves.
        std::size_t smartBudget = std::size_t{512} << 20;
        /// Opens a link that passed the checks, false when it could not; the desktop's default
        /// handler when none is given.
        std::function<bool(const QUrl&)> openLink;
        /// Whether moving shaders animate (the user's preference); never when none is given.
        std::function<bool()> animateShaders;
        /// Draws one shader frame at a shader time; the scene renderer when none is given.
        std::function<QImage(const Document&, NodeID, const Rect&, double scale, double time)> shaderRenderer;
    };

    [[nodiscard]] EditorClock& clock() const { return *services_.clock; }

    /// Shader frames come at most this often, and never sooner than twice the last one's cost.
    static constexpr double shaderInterval = 1.0 / 30;

    PrototypePlayer(Editor* editor, Document document, NodeID page, NodeID start, Services services,
                    QObject* parent = nullptr);
    ~PrototypePlayer() override;

    // ---- Presentation options (the host sets them, then calls `relayout`)
    Fit fit = Fit::fitWidth;
    bool showsDevice = false;
    Insets chromeInsets;
    bool showsHotspotHints = true;
    /// Every timed animation keeps its first state (the snapshot check).
    bool freezeTransitions = false;
    /// Each frame shown is selected in the editor.
    bool followPrototype = false;
    /// No link opens (the snapshot check).
    bool linksBlocked = false;

    void setViewSize(Size size);
    void setBackingScale(double scale);
    [[nodiscard]] Size viewSize() const { return viewSize_; }
    [[nodiscard]] double backingScale() const { return backingScale_; }

    // ---- State
    [[nodiscard]] const Document& document() const { return doc_; }
    [[nodiscard]] NodeID page() const { return page_; }
    [[nodiscard]] NodeID startFrame() const { return startFrame_; }
    [[nodiscard]] NodeID current() const { return current_; }
    [[nodiscard]] const std::vector<Visit>& history() const { return history_; }
    [[nodiscard]] const std::vector<Visit>& future() const { return future_; }
    [[nodiscard]] const std::vector<Overlay>& overlays() const { return overlays_; }
    [[nodiscard]] Point scroll() const { return scroll_; }
    [[nodiscard]] bool isTransitioning() const { return isTransitioning_; }
    [[nodiscard]] bool hasShownFrame() const { return hasShownFrame_; }
    [[nodiscard]] const std::vector<NodeID>& flowFrames() const { return flowFrames_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] bool deviceActive() const;
    [[nodiscard]] const std::optional<DeviceMockup>& mockup() const { return mockup_; }
    [[nodiscard]] std::int64_t docGeneration() const { return docGeneration_; }
    [[nodiscard]] Editor* editor() const { return editorGuard_ ? editor_ : nullptr; }

    // ---- Frames and layout
    [[nodiscard]] static std::vector<NodeID> flowFrames(NodeID start, const Document& doc);
    [[nodiscard]] static std::optional<NodeID> defaultStart(const Document& doc, NodeID page,
                                                            const std::vector<NodeID>& selection);
    [[nodiscard]] Rect available() const;
    [[nodiscard]] Geometry geometry(NodeID frame) const;
    [[nodiscard]] Size viewport(NodeID frame, const Geometry& g) const;
    [[nodiscard]] Point maxScroll(NodeID frame, const Geometry& g) const;
    /// The scale pictures of `frame` render at: the backing scale times the frame's geometry scale.
    [[nodiscard]] double renderScale(NodeID frame) const;
    void relayout();
    void showLoading(bool on);
    /// Asks for the frame's picture and shows it without a transition when it arrives.
    void show(NodeID frame);

    // ---- Navigation
    void restart();
    void jump(NodeID frame);
    void step(int delta);
    void performBack();
    void goForward();
    void undo(const Revert& revert);
    std::optional<Revert> run(const Reaction& reaction, NodeID from);
    std::optional<Revert> perform(const ProtoAction& action, NodeID from);
    /// Takes the editor's document over (what the 120 ms follow of its revision calls).
    void documentChanged();

    // ---- Transitions and overlays
    [[nodiscard]] static Transition reversed(const Transition& transition);
    void transition(NodeID destination, const Transition& using_, std::optional<Document> newDoc,
                    Point scrollTarget);
    void openOverlay(NodeID frame, const Transition& transition, bool replacing);
    void closeOverlay();
    void closeAllOverlays();
    void animateScroll(Point to, const Transition& transition);
    void scrollBy(Point delta);

    // ---- Input (view points)
    [[nodiscard]] std::vector<NodeID> hitChain(NodeID frame, Point point) const;
    [[nodiscard]] std::optional<Target> target(Point viewPoint) const;
    [[nodiscard]] std::optional<std::pair<NodeID, Reaction>> reaction(TriggerKind trigger,
                                                                      const std::vector<NodeID>& chain) const;
    [[nodiscard]] Rect viewRect(NodeID node, NodeID frame) const;
    void press(Point point);
    void drag(Point point, Point delta);
    void release(Point point);
    void move(Point point);
    void leave();
    void wheel(Point delta, bool precise);
    void simulateClick(Point point);
    /// A key press by its web key code; true when a reaction used it.
    bool handleKey(int webCode, Modifiers modifiers);
    /// The web key code of a Qt key; nothing for keys the prototypes cannot name.
    [[nodiscard]] static std::optional<int> webKeyCode(int qtKey);
    /// Whether a key reaction's codes match: every modifier it lists held, one main code the key's.
    [[nodiscard]] static bool keyMatches(const std::vector<std::int64_t>& codes, Modifiers modifiers,
                                         int webCode);
    /// The link an openURL action may open: http, https and mailto only; a bare host becomes https.
    [[nodiscard]] static std::optional<QUrl> safeLink(const std::string& text);
    /// The sentence that tells the user `link` was refused (not a web or mail link) or could not be
    /// opened by the desktop.
    [[nodiscard]] static QString linkNotice(const QString& link, bool refused);
    void scheduleDelays();
    void cancelDelays();
    /// Starts or stops re-rendering the shown frame with a running shader clock.
    void updateShaderAnimation();
    [[nodiscard]] bool animatesShaders() const { return shaderRunning_; }
    /// Whether the view is on screen; shader frames are rendered only then.
    std::function<bool()> isVisible;
    void flashHotspots();

    // ---- What the view paints
    [[nodiscard]] std::vector<Layer> scene() const;
    [[nodiscard]] double flashOpacity() const;
    [[nodiscard]] const std::vector<Rect>& flashRects() const { return flashRects_; }
    /// The touch cursor over a device: its centre in view points, and whether it is pressed.
    [[nodiscard]] std::optional<Point> touchPoint() const { return touchPoint_; }
    [[nodiscard]] bool touchPressed() const { return touchPressed_; }
    /// The loading bar's width as a fraction of its track.
    [[nodiscard]] double loadingProgress() const;
    [[nodiscard]] bool isAnimating() const { return running_ != nullptr; }
    /// Moves the running animation to `progress` of its duration, finishing it at 1 (what drives a
    /// frozen transition in the snapshot check).
    void driveAnimation(double progress);

Q_SIGNALS:
    /// The frame shown or the overlays changed.
    void stateChanged();
    /// Once, when the first frame has appeared.
    void firstFrame();
    /// Something the view paints changed.
    void sceneChanged();
    /// An openURL action's link was not opened: `reason` is the sentence to show the user.
    void linkRefused(const QString& reason);

private:
    struct Running {
        Transition transition;
        std::function<void(double)> apply;
        std::function<void()> finish;
        double startTime = 0;
    };

    void start(std::unique_ptr<Running> running);
    void tick(std::uint64_t link);
    void stopLink();
    void frameDidAppear();
    void showPicture(NodeID frame, const QImage& picture);
    void finishTransition(NodeID destination, const QImage& picture, const Document& target,
                          Point scrollTarget);
    void screenPath(NodeID destination, const QImage& picture, const Transition& t, const Document& target,
                    Point scrollTarget, const Geometry& gTo);
    void smartPath(NodeID source, const Document& sourceDoc, NodeID destination, const QImage& picture,
                   const Transition& t, const Document& target, Point scrollTarget, const Geometry& gFrom,
                   const Geometry& gTo);
    void placeContent();
    /// Takes over an edit held back by a transition or an opening overlay once neither runs.
    void takeHeldEdit();
    /// Renders the open overlays again from the current document.
    void refreshOverlays();
    [[nodiscard]] AffineTransform contentTransform(NodeID frame, Point scroll) const;
    [[nodiscard]] NodeID keyRoot() const;
    void hover(Point point);
    void updateEnterLeave(const std::vector<NodeID>& chain);
    void moveTouch(Point point, std::optional<bool> pressed);
    void runActions(const Reaction& reaction, NodeID from);
    void tickFlash(std::uint64_t generation);
    void tickLoading(double started);
    [[nodiscard]] std::optional<std::vector<NodeID>> hit(NodeID layer, Point point) const;

    /// The editor, while it lives (`editorGuard_`).
    Editor* editor_ = nullptr;
    QPointer<QObject> editorGuard_;
    Services services_;
    Document doc_;
    NodeID page_;
    NodeID startFrame_;
    NodeID current_;
    /// The frame of the latest show request (the start frame while a restart is pending).
    NodeID showing_;
    std::vector<Visit> history_;
    std::vector<Visit> future_;
    std::vector<Overlay> overlays_;
    Point scroll_;
    bool isTransitioning_ = false;
    bool hasShownFrame_ = false;
    bool loading_ = false;
    double loadingStart_ = 0;
    /// An edit came while a transition ran or an overlay was opening: taken over when it ends.
    bool editDuringTransition_ = false;
    /// Overlays whose pictures are on their way.
    int overlaysOpening_ = 0;
    std::vector<NodeID> flowFrames_;
    std::optional<DeviceMockup> mockup_;
    std::string mockupKey_;
    std::int64_t docGeneration_ = 0;
    Size viewSize_{800, 600};
    double backingScale_ = 2;

    // Pictures and layers
    QImage content_;
    bool contentHidden_ = false;
    AffineTransform contentPlacement_;
    std::vector<Layer> animLayers_;
    bool animBelowContent_ = false;

    // Requests, timers and the display link
    std::uint64_t request_ = 0;
    std::uint64_t link_ = 0;
    std::uint64_t delayGeneration_ = 0;
    std::uint64_t editGeneration_ = 0;
    std::unique_ptr<Running> running_;

    // Input
    std::optional<Target> downTarget_;
    Point downPoint_;
    bool dragFired_ = false;
    bool dragScrolling_ = false;
    bool handledDown_ = false;
    std::optional<Revert> pressRevert_;
    std::optional<NodeID> hoverNode_;
    Rect hoverRect_ = Rect::null();
    std::optional<Revert> hoverRevert_;
    std::set<NodeID> hoverChain_;
    std::optional<Point> touchPoint_;
    bool touchPressed_ = false;
    std::vector<Rect> flashRects_;
    double flashStart_ = 0;
    std::uint64_t flashGeneration_ = 0;

    // Shader animation
    void shaderTick(std::uint64_t generation);
    bool shaderRunning_ = false;
    std::uint64_t shaderGeneration_ = 0;
    bool shaderInFlight_ = false;
    double shaderClockStart_ = 0;
    double shaderFrameStart_ = -1e9;
    double shaderFrameCost_ = 0;
};

} // namespace pelto
