#pragma once

// The one place prototypes are played from: for an editor window it opens the preview panel (one
// per editor) or a presentation window (any number). The "Present" and "Preview" commands call it,
// and it hears the play requests the canvas and the inspector post on `PrototypeCenter`. It owns the
// frame render cache and the thread smart animate builds on; the application owns the hub.
//
//     PrototypeHub hub([&](Editor* editor) { return targetOf(editor); });
//     hub.start();
//     hub.present(*target, std::nullopt);

#include "app/prototype/PrototypePlayer.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace pelto {

struct FlowRequest;
class PresentationWindow;
class UserProfile;
class PreviewPanel;

/// What the hub needs of an editor window.
struct PlayTarget {
    Editor* editor = nullptr;
    /// The editor window: the preview floats on it, a presentation takes its place.
    QWidget* window = nullptr;
    /// The canvas, in the window's coordinates.
    std::optional<QRectF> canvas;
    /// The file name without extension, or the document's name.
    std::string fileName;
    /// The canvas's toolbar: the preview never covers it.
    QPointer<QWidget> toolbar;
    /// The user's profile, whose name a presentation's avatar shows; none: the login's name.
    const UserProfile* profile = nullptr;
};

class PrototypeHub final : public QObject {
    Q_OBJECT
public:
    /// `locate` finds the window of an editor that posted a request; none when it has no open tab.
    /// `clock` drives the players' motion, delays and follow (the system clock when none is given).
    /// `renders`, when given, runs the frame renders in place of the cache's own threads, and smart
    /// animate's builds run where it runs them (tests run both when they choose).
    explicit PrototypeHub(std::function<std::optional<PlayTarget>(Editor*)> locate,
                          std::shared_ptr<EditorClock> clock = nullptr,
                          std::function<void(std::function<void()>)> renders = {}, QObject* parent = nullptr);
    ~PrototypeHub() override;

    /// Starts hearing `PrototypeCenter::presentFlow`, once; later calls do nothing.
    void start();
    /// What a request posted for `editor` opens.
    void handle(Editor* editor, const FlowRequest& request);

    void present(const PlayTarget& target, std::optional<NodeID> frame);
    void preview(const PlayTarget& target, std::optional<NodeID> frame);
    void togglePreview(const PlayTarget& target);
    /// The frame a new window starts at: `frame` when the document holds it, else the page's default.
    [[nodiscard]] static std::optional<NodeID> startFrame(const Editor& editor, std::optional<NodeID> frame);

    [[nodiscard]] PreviewPanel* previewOf(const Editor* editor) const;
    [[nodiscard]] std::vector<PresentationWindow*> presentations() const;
    [[nodiscard]] ProtoRenderCache& cache() const { return *cache_; }
    [[nodiscard]] PrototypePlayer::Services services() const;

    /// What sounds when there is nothing to play; the system beep unless a test counts instead.
    std::function<void()> beep;
    /// Sets where the players read whether moving shaders animate (the user's preference).
    void setAnimateShaders(std::function<bool()> animate);
    /// The preference changed: every open player starts or stops its shader animation.
    void animateShadersChanged();

private:
    std::function<std::optional<PlayTarget>(Editor*)> locate_;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<ProtoRenderCache> cache_;
    std::unique_ptr<QThreadPool> buildPool_;
    std::function<void(std::function<void()>)> renders_;
    std::map<const Editor*, QPointer<PreviewPanel>> previews_;
    std::vector<QPointer<PresentationWindow>> presentations_;
    bool started_ = false;
    std::shared_ptr<std::function<bool()>> animateShaders_ = std::make_shared<std::function<bool()>>();
};

} // namespace pelto
