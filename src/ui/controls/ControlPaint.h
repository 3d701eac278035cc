#pragma once

// Drawing helpers shared by the custom-drawn form controls: token colours resolved against a widget's
// palette, rounded fills and outlines, icons of the set centred in a cell, and token shadows.

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;
class QWidget;

namespace pelto {

struct DSColor;
struct DSShadow;

/// A tool tip that shows `text` as written, even text that Qt would take for markup.
[[nodiscard]] QString plainToolTip(const QString& text);

/// `color` in the appearance of `widget`'s palette, with its opacity multiplied by `opacity`.
[[nodiscard]] QColor tokenColor(const DSColor& color, const QWidget& widget, double opacity = 1);

/// Gives `widget` the token `color` (its opacity multiplied by `opacity`) for `role` of its palette,
/// in the appearance it is shown in (its parent's; the application's for a window), and again each
/// time that appearance changes: a colour resolved once keeps the appearance the widget was made in,
/// and a panel made light stays light in the dark.
void followToken(QWidget& widget, QPalette::ColorRole role, const DSColor& color, double opacity = 1);

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
/// A line of `width` drawn inside the edge of the rounded rectangle.
void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double width,
                         const QColor& color);
/// The icon `name` at the nominal point size `pointSize`, centred on `center`.
void paintIconAt(QPainter& painter, std::string_view name, double pointSize, QPointF center,
                 const QColor& color);
/// The shadow layers of `shadow` under a rounded rectangle (a few soft rings stand in for the blur).
void paintShadow(QPainter& painter, const QRectF& rect, double radius, const DSShadow& shadow);
/// The same shadow for a large card, its rings summed in a picture of `area` first and laid down once:
/// each ring adds only a few thousandths of black, which would round away one by one on a dark panel.
void paintCardShadow(QPainter& painter, const QRectF& area, const QRectF& rect, double radius, const DSShadow& shadow);

} // namespace pelto
