#pragma once

// The canvas's pointer shapes. The interaction asks for a kind (and an angle for resizing and
// rotating); the canvas turns that into one of a few system shapes or into one of our own pictures:
// a double-headed arrow quantised to 22.5° (eight directions cover a half turn), a rotation arrow
// quantised to 45° (eight directions of a full turn) and the comment bubble. Each picture is drawn
// once per direction on first use and kept for the life of the process. Main thread only.

#include "interaction/Interaction.h"

#include <optional>

class QCursor;

namespace pelto {

/// The cursor the canvas shows, before it is made a QCursor.
struct CanvasCursor {
    enum class Kind { arrow, crosshair, openHand, closedHand, iBeam, resize, rotate, comment };
    Kind kind = Kind::arrow;
    /// Direction index 0 … 7 of a resize or rotate cursor.
    int index = 0;
    bool operator==(const CanvasCursor&) const = default;
};

/// What lies under the pointer in the canvas's window, for deciding whether the canvas sets its own.
enum class UnderPointer { nothing, canvas, panelEdge, other };

namespace Cursors {

/// round(angle / (π/8)) modulo 8, negative angles wrapping; none for a non-finite angle.
[[nodiscard]] std::optional<int> resizeIndex(double angle);
/// round(angle / (π/4)) modulo 8; none for a non-finite angle.
[[nodiscard]] std::optional<int> rotateIndex(double angle);

/// The interaction's request as a canvas cursor; a non-finite angle gives the arrow.
[[nodiscard]] CanvasCursor fromRequest(const Cursor& request);

/// The canvas's choice: the interaction's request, the arrow over a prototype connection handle or
/// while one is dragged, and the comment bubble for the comment tool unless space is held.
[[nodiscard]] CanvasCursor choose(const Cursor& request, bool prototypeConnectionActive, bool commentTool,
                                  bool spaceDown);

/// Whether to set `chosen` now: never in an inactive window or with the pointer outside the canvas;
/// during a drag whatever lies under it; otherwise the arrow over nothing or over another view, and
/// none (leave it) over a panel edge, which shows its own.
[[nodiscard]] std::optional<CanvasCursor> toInstall(const CanvasCursor& chosen, bool windowActive,
                                                    bool pointerInside, bool isDragging, UnderPointer under);

/// The cached cursor for `cursor`: the same object on every call with equal arguments.
[[nodiscard]] const QCursor& cursor(const CanvasCursor& cursor);

} // namespace Cursors

} // namespace pelto
