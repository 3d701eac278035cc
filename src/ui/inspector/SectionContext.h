#pragma once

// What every section of the Design tab works with besides its snapshot record: the document's editor
// and the window's menu session and overlay stack, in which its menus and floating editors open.

namespace pelto {

class Editor;
class OverlayManager;
namespace MenuPanel {
class Session;
}

struct SectionContext {
    Editor& editor;
    MenuPanel::Session& menus;
    OverlayManager& overlays;
};

} // namespace pelto
