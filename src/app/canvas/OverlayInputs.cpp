#include "app/canvas/CanvasOverlay.h"

#include "editor/Editor.h"

namespace pelto {

OverlayInputs gatherOverlayInputs(const Editor& editor, std::optional<Point> pointer) {
    OverlayInputs in;
    in.document = &editor.document();
    in.viewport = editor.viewport();
    in.page = editor.currentPage();
    in.selection = editor.selection();
    in.hovered = editor.hovered();
    in.canEdit = editor.canEdit();
    in.showPixelGrid = editor.showPixelGrid();
    in.showRulers = editor.showRulers();
    in.erasing = editor.vectorTool() == VectorTool::erase;
    in.vectorEdit = editor.vectorEditNode();
    in.moodboards = editor.moodboards();

    const auto* interaction = dynamic_cast<const Interaction*>(editor.interaction());
    if (interaction == nullptr) {
        return in;
    }
    in.isDragging = interaction->isDragging();
    in.marquee = interaction->marquee();
    in.dropTarget = interaction->dropTarget();
    in.snapGuides = interaction->snapGuides();
    if (const auto& edit = interaction->textEdit()) {
        in.textEdit = edit->node;
    }
    in.selectionBox = interaction->selectionBox();
    in.selectionResizable = interaction->selectionResizable();
    if (auto radius = interaction->radiusHandles()) {
        in.radiusHandles = std::move(*radius);
    }
    if (auto arcs = interaction->arcHandles()) {
        in.arcHandles = std::move(*arcs);
    }
    in.textOverlay = interaction->textOverlay();
    in.smartSelection = interaction->smartSelection();
    in.smartGapValue = interaction->smartGapValue();
    in.autoLayoutDots = interaction->autoLayoutDots();
    if (pointer) {
        if (in.smartSelection) {
            if (const auto handle = interaction->smartHandle(*pointer)) {
                in.smartHover = OverlayInputs::SmartHover{handle->index, handle->isGap};
            }
        }
        if (!in.autoLayoutDots.empty()) {
            in.autoLayoutDotHover = interaction->autoLayoutDot(*pointer);
        }
    }
    in.vectorOverlay = interaction->vectorOverlay();
    in.penPreview = interaction->penPreview();
    in.pencilPoints = interaction->pencilPoints();
    in.lassoPoints = interaction->lassoPoints();
    in.widthHover = interaction->widthHover();
    in.dragLabel = interaction->dragLabel();
    in.measurement = interaction->measurement();
    in.activeGuide = interaction->activeGuide();
    in.rulerSize = interaction->rulerSize;
    return in;
}

} // namespace pelto
