#pragma once

#include "ui/paint/PaintAccess.h"

namespace pelto {

class Editor;

/// The fill access of the selection's fill `index`: read from the first selected layer, written to
/// every selected layer that has that fill, one undo step "Fill" at commit.
[[nodiscard]] PaintAccess selectionFillAccess(Editor& editor, int index);

} // namespace pelto
