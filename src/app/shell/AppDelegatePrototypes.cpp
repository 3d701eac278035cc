// The application's prototype hub: started once at launch, it serves the "Present" and "Preview"
// commands and the play requests the canvas and the inspector post.

#include "app/shell/AppDelegate.h"

#include "app/canvas/CanvasView.h"
#include "app/prototype/PrototypeHub.h"
#include "app/prototype/PrototypeSnapshotCheck.h"
#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"
#include "services/Preferences.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/InteractionPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <filesystem>
#include <iostream>

namespace pelto {

PlayTarget AppDelegate::playTarget(EditorWindowController& tab) const {
    PlayTarget target;
    target.editor = &tab.editor();
    target.window = shell_->host().window();
    const CanvasView& canvas = tab.canvas();
    if (canvas.isVisible() && target.window) {
        const QPoint origin = canvas.mapTo(target.window, QPoint(0, 0));
        target.canvas = QRectF(origin, QSizeF(canvas.size()));
    }
    target.toolbar = &tab.toolbar();
    target.profile = profile_.get();
    if (const std::optional<std::string>& file = tab.editor().filePath())
        target.fileName = std::filesystem::path(*file).stem().string();
    else
        target.fileName = tab.editor().document().name;
    return target;
}

void AppDelegate::startPrototypes() {
    if (prototypes_)
        return;
    prototypes_ = std::make_unique<PrototypeHub>(
        [this](Editor* editor) -> std::optional<PlayTarget> {
            for (EditorWindowController* tab : tabs())
                if (&tab->editor() == editor)
                    return playTarget(*tab);
            return std::nullopt;
        },
        options_.clock);
    prototypes_->start();
    prototypes_->setAnimateShaders(
        [this] { return preferences_->value(Preferences::Switch::animateShaders); });
    connect(preferences_.get(), &Preferences::switchPublished, prototypes_.get(),
            [this](Preferences::Switch which) {
                if (which == Preferences::Switch::animateShaders && prototypes_)
                    prototypes_->animateShadersChanged();
            });
    PrototypeHooks::present = [this](EditorWindowController& tab) {
        if (prototypes_)
            prototypes_->present(playTarget(tab), std::nullopt);
    };
    PrototypeHooks::togglePreview = [this](EditorWindowController& tab) {
        if (prototypes_)
            prototypes_->togglePreview(playTarget(tab));
    };
    startInteractionPanel();
}

void AppDelegate::startInteractionPanel() {
    // A click on a canvas connection opens the interaction editor beside it, one at a time.
    if (interactionPanel_)
        return;
    const std::shared_ptr<EditorClock> clock = options_.clock ? options_.clock : EditorClock::system();
    interactionPanel_ = std::make_unique<InteractionPanel>(*interactionState_, clock);
    interactionPanel_->install();
}

bool AppDelegate::startPrototypeCheck() {
    const std::optional<std::filesystem::path> folder = PrototypeSnapshotCheck::directory(args_);
    if (!folder)
        return false;
    startPrototypes();
    // The check closes its windows between steps: the last one closing must not end the process.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* check = new PrototypeSnapshotCheck({*folder, options_.clock, {}}, std::cout, this);
    connect(check, &PrototypeSnapshotCheck::finished, this,
            [](int status) { QCoreApplication::exit(status); });
    check->start();
    return true;
}

} // namespace pelto
