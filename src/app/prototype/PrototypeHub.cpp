#include "app/prototype/PrototypeHub.h"

#include "app/prototype/PresentationWindow.h"
#include "app/prototype/PreviewPanel.h"
#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/PrototypePlayerView.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QApplication>
#include <QThreadPool>

namespace pelto {

PrototypeHub::PrototypeHub(std::function<std::optional<PlayTarget>(Editor*)> locate,
                           std::shared_ptr<EditorClock> clock,
                           std::function<void(std::function<void()>)> renders, QObject* parent)
    : QObject(parent), locate_(std::move(locate)), clock_(clock ? std::move(clock) : EditorClock::system()),
      cache_(std::make_unique<ProtoRenderCache>(ProtoRenderCache::sceneRenderer(), renders)),
      buildPool_(std::make_unique<QThreadPool>()), renders_(std::move(renders)) {
    // Smart animate's build waits for its pictures; on the render pool it could wait on itself.
    buildPool_->setObjectName(QStringLiteral("pelto.prototype.build"));
    buildPool_->setMaxThreadCount(2);
    beep = [] { QApplication::beep(); };
}

PrototypeHub::~PrototypeHub() {
    for (const QPointer<PresentationWindow>& window : presentations_)
        if (window) {
            window->onClose = nullptr;
            delete window.data();
        }
    for (auto& [editor, panel] : previews_)
        if (panel) {
            panel->onClose = nullptr;
            delete panel.data();
        }
    buildPool_->waitForDone();
}

void PrototypeHub::start() {
    if (std::exchange(started_, true))
        return;
    connect(&PrototypeCenter::instance(), &PrototypeCenter::presentFlow, this,
            [this](Editor* editor, const FlowRequest& request) { handle(editor, request); });
}

void PrototypeHub::handle(Editor* editor, const FlowRequest& request) {
    if (!editor || !locate_)
        return;
    const std::optional<PlayTarget> target = locate_(editor);
    if (!target || target->editor != editor)
        return;
    std::string mode = request.mode;
    if (mode.empty())
        mode = request.frame ? FlowRequest::previewMode : FlowRequest::presentMode;
    if (mode == FlowRequest::previewMode)
        preview(*target, request.frame);
    else
        present(*target, request.frame);
}

std::optional<NodeID> PrototypeHub::startFrame(const Editor& editor, std::optional<NodeID> frame) {
    if (frame && editor.document().contains(*frame))
        return frame;
    return PrototypePlayer::defaultStart(editor.document(), editor.currentPage(), editor.selection());
}

PrototypePlayer::Services PrototypeHub::services() const {
    return {*cache_,
            clock_,
            renders_
                ? renders_
                : std::function<void(std::function<void()>)>(
                      [pool = buildPool_.get()](std::function<void()> job) { pool->start(std::move(job)); }),
            SmartAnimate::sceneRenderer(),
            std::size_t{512} << 20,
            {},
            [animate = animateShaders_] { return *animate && (*animate)(); },
            {}};
}

void PrototypeHub::setAnimateShaders(std::function<bool()> animate) {
    *animateShaders_ = std::move(animate);
}

void PrototypeHub::animateShadersChanged() {
    for (auto& [editor, panel] : previews_)
        if (panel)
            panel->player().updateShaderAnimation();
    for (PresentationWindow* window : presentations())
        window->player().updateShaderAnimation();
}

void PrototypeHub::present(const PlayTarget& target, std::optional<NodeID> frame) {
    if (!target.editor)
        return;
    Editor& editor = *target.editor;
    const std::optional<NodeID> start = startFrame(editor, frame);
    if (!start) {
        if (beep)
            beep();
        return;
    }
    auto* window = new PresentationWindow(&editor, editor.document(), editor.currentPage(), *start,
                                          target.fileName, services());
    window->setProfile(target.profile);
    presentations_.emplace_back(window);
    window->onClose = [hub = QPointer(this), window] {
        if (!hub)
            return;
        std::erase_if(hub->presentations_,
                      [window](const QPointer<PresentationWindow>& w) { return !w || w.data() == window; });
    };
    window->showOver(target.window);
}

void PrototypeHub::preview(const PlayTarget& target, std::optional<NodeID> frame) {
    if (!target.editor)
        return;
    Editor& editor = *target.editor;
    if (PreviewPanel* open = previewOf(&editor)) {
        if (frame)
            open->player().jump(*frame);
        open->show();
        open->raise();
        open->view().setFocus(Qt::OtherFocusReason);
        return;
    }
    const std::optional<NodeID> start = startFrame(editor, frame);
    if (!start) {
        if (beep)
            beep();
        return;
    }
    auto* panel =
        new PreviewPanel(&editor, editor.document(), editor.currentPage(), *start, services(), target.window);
    const Editor* key = &editor;
    panel->onClose = [hub = QPointer(this), key] {
        if (hub)
            hub->previews_.erase(key);
    };
    // The editor's window is looked up again: the preview may outlive the request's target.
    panel->onPresent = [hub = QPointer(this), editorGuard = QPointer<QObject>(&editor),
                        editorPtr = &editor](NodeID id) {
        if (!hub || !editorGuard || !hub->locate_)
            return;
        if (const std::optional<PlayTarget> again = hub->locate_(editorPtr))
            hub->present(*again, id);
    };
    // The panel floats on the window, not on the tab: it goes with its editor.
    connect(&editor, &QObject::destroyed, panel, [panel] { panel->closePanel(); });
    previews_[key] = panel;
    panel->showOver(target.canvas, target.toolbar);
}

void PrototypeHub::togglePreview(const PlayTarget& target) {
    if (PreviewPanel* open = previewOf(target.editor)) {
        open->closePanel();
        return;
    }
    preview(target, std::nullopt);
}

PreviewPanel* PrototypeHub::previewOf(const Editor* editor) const {
    const auto found = previews_.find(editor);
    return found == previews_.end() ? nullptr : found->second.data();
}

std::vector<PresentationWindow*> PrototypeHub::presentations() const {
    std::vector<PresentationWindow*> open;
    for (const QPointer<PresentationWindow>& window : presentations_)
        if (window)
            open.push_back(window.data());
    return open;
}

} // namespace pelto
