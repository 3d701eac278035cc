#include "app/shell/TabPreferences.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "interaction/Interaction.h"
#include "services/Preferences.h"
#include "ui/controls/NumberField.h"

#include <QPointer>

namespace pelto::TabPreferences {

void follow(EditorWindowController& tab, Preferences& preferences) {
    preferences.apply(tab.editor());
    tab.canvas().followPreferences(preferences);
    Interaction* interaction = &tab.interaction();
    const QPointer<Preferences> weak(&preferences);
    const auto take = [interaction, weak] {
        if (!weak)
            return;
        using S = Preferences::Switch;
        InteractionPreferences& gestures = interaction->preferences;
        gestures.renameDuplicatedLayers = weak->value(S::renameDuplicatedLayers);
        gestures.keepToolSelected = weak->value(S::keepToolSelected);
        gestures.snapToLayoutGrids = weak->value(S::snapToLayoutGrids);
        gestures.flipWhileResizing = weak->value(S::flipWhileResizing);
        gestures.highlightLayersOnHover = weak->value(S::highlightLayersOnHover);
    };
    take();
    tab.snapToLayoutGrids = [weak] { return weak && weak->value(Preferences::Switch::snapToLayoutGrids); };
    tab.setSnapToLayoutGrids = [weak](bool on) {
        if (weak)
            weak->set(Preferences::Switch::snapToLayoutGrids, on);
    };
    interaction->preferences.applyDefaults = [weak](Document& document, NodeID id) {
        if (weak)
            (void)weak->applyDefaults(document, id);
    };
    // The number fields of the panels step by the same nudges as the arrow keys on the canvas.
    NumberField::setNudgeSource([weak]() -> NumberField::Nudges {
        if (!weak)
            return {};
        return {weak->smallNudge(), weak->bigNudge()};
    });
    // The tab is the receiver: the connection ends with whichever of the two goes first.
    QObject::connect(&preferences, &Preferences::switchPublished, &tab, take);
}

} // namespace pelto::TabPreferences
