#pragma once

// Drawing shared by the paint editor's controls: inner borders, the knob of squares, tracks and
// gradient handles (with the knob shadow), and the icons of the paint editor.

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;
class QPainterPath;

namespace pelto::PaintDrawing {

/// A border of `width` drawn inside `shape`.
void innerBorder(QPainter& painter, const QPainterPath& shape, const QColor& color, double width);
/// A rounded knob in `rect` (corner `radius`) filled with `fill`, with a 2-point inner border in
/// `border` and the knob shadow below it.
void knob(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border);
/// Draws the icon `name` of the program's set (dotted names such as "square.fill" included) in `rect`.
void icon(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

} // namespace pelto::PaintDrawing
