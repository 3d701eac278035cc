#pragma once

// Puts the geometry sections (page, header, position, layout, scale, appearance) into their places in the Design tab, and
// the frame presets into the column's presets place. Each section is a lasting widget handed its
// record of the snapshot only when that record changes.

#include <functional>

namespace pelto {

class DesignTab;
class Editor;
class OverlayManager;
class SectionSlot;
namespace MenuPanel {
class Session;
}

void installGeometrySections(DesignTab& tab, Editor& editor, MenuPanel::Session& menus,
                             OverlayManager& overlays, std::function<void()> openVariables = {});
void installFramePresets(SectionSlot& slot, Editor& editor);

} // namespace pelto
