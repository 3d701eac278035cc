#pragma once

// Icons by name, drawn from the vector art of the program's own set (IconSet), parsed once per process
// and cached. The set holds its own names and, drawn by us, the platform symbol names the interface
// uses (dotted, like "distribute.horizontal.center"), since this platform has no symbol library; a
// name outside the set draws nothing.
// Icons are drawn 16/14 of their nominal point size, so a 14-point icon fills 16 points and one art
// unit is one point.
//
//     AppIcons::paint(painter, Sym::plus, QRectF(x, y, 14, 14), color);

#include "render/path/Path.h"

#include <QColor>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QImage;
class QPainter;
class QPainterPath;
class QRectF;

namespace pelto::AppIcons {

inline constexpr double artSize = 16;

/// One separately filled outline of an icon, in art coordinates (y down).
struct Part {
    Path path;
    bool evenOdd = false;
};
using Parts = std::vector<Part>;

[[nodiscard]] bool isCustom(std::string_view name);
/// The source of a custom icon.
[[nodiscard]] std::optional<std::string_view> svg(std::string_view name);
/// The `path` elements of `svg`: their `d` and fill-rule attributes only, read by a plain text scan.
/// Unreadable elements are skipped; a "<path" without a closing "/>" ends the scan.
[[nodiscard]] Parts parse(std::string_view svg);
/// The parts of a custom icon, parsed on first use and shared afterwards; nothing for other names.
/// Safe from any thread.
[[nodiscard]] std::shared_ptr<const Parts> parts(std::string_view name);
/// The side in points at which an icon of nominal point size `pointSize` is drawn: pointSize × 16/14
/// rounded, halves away from zero (12 → 14, 10.5 → 12).
[[nodiscard]] double side(double pointSize);

/// `path` placed in `rect`: moved to its top-left corner and scaled uniformly by min(width, height)/16,
/// so the art fills the shorter side.
[[nodiscard]] QPainterPath pathIn(const Path& path, const QRectF& rect);

/// Draws the icon `name` filling `rect` (square, centred in it when it is not) in `color`. False, and
/// nothing drawn, for a name outside the set.
bool paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

/// An image of the icon at `pointSize` (side(pointSize) points square) and device-pixel ratio `scale`;
/// without a colour it is drawn in black as a mask for the caller to tint. Nothing for a name outside
/// the set.
[[nodiscard]] std::optional<QImage> image(std::string_view name, double pointSize, double scale,
                                          std::optional<QColor> color);

} // namespace pelto::AppIcons
