#pragma once

// Clearing or exchanging parts of the selected layers: fills, strokes, prototype interactions and
// the contents of containers, which stay in place, empty. None changes the selection of its own
// accord.

#include "commands/CommandFrame.h"

namespace pelto::commands {

/// Empties the fills of every selected layer and unlinks its fill style ("Remove fill").
void removeFill(Editor& editor);

/// Empties the strokes of every selected layer and unlinks its stroke style; weight, alignment and
/// dashes stay ("Remove stroke").
void removeStroke(Editor& editor);

/// Exchanges the fills and strokes of every selected layer, and their styles; a layer whose former
/// fills now stroke it with no weight gets weight 1, so they show ("Swap fill and stroke").
void swapFillAndStroke(Editor& editor);

/// Whether a top-level selected layer or one of its descendants has an interaction.
[[nodiscard]] bool selectionHasInteractions(const Editor& editor);

/// Clears the interactions, and the flow that starts there, of every top-level selected layer and
/// descendant that has interactions ("Remove interactions").
void removeInteractions(Editor& editor);

/// Removes every child of each top-level selected frame, section, component and component set not
/// inside an instance; the containers stay, empty and selected ("Delete contents").
void deleteContents(Editor& editor);

} // namespace pelto::commands
