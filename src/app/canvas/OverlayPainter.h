#pragma once

// Drawing the overlay's display list with QPainter, and the text measurement over the design fonts.

#include "app/canvas/OverlayDisplay.h"

#include <memory>

class QFont;
class QPainter;

namespace pelto {

class CanvasOverlay;

/// Measures with the design tokens' fonts (body, bodyMedium, microNumeric, microNumericStrong).
[[nodiscard]] std::shared_ptr<const OverlayFonts> designOverlayFonts();

/// The design font of a token.
[[nodiscard]] const QFont& overlayFont(OverlayFont font);

/// Paints every shown layer, then the pill texts and labels, in view points.
void paintOverlay(QPainter& painter, const CanvasOverlay& overlay, bool dark);

/// Paints one shape layer unless it is hidden.
void paintOverlayLayer(QPainter& painter, const OverlayLayer& layer, bool dark);

/// Paints one text item (the overlay's and the rulers').
void paintOverlayText(QPainter& painter, const OverlayText& text, bool dark);

/// Paints a label's picture, turned with the label, as the appearance shows it.
void paintLabelIcon(QPainter& painter, const LabelIcon& icon, const OverlayText& label, bool dark);

} // namespace pelto
