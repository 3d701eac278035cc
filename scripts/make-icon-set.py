#!/usr/bin/env python3
"""Writes src/ui/foundation/IconSet.cpp: the program's own icon art as small SVG sources.

Every icon is drawn here from a few primitives (rectangles, rings, circles, thick strokes and
polygons) on a 16 by 16 grid with y growing downwards, and written with the absolute commands M, L, C
and Z only. Each icon is a list of separately filled parts; a hole in a part is a subpath of the
opposite direction (nonzero rule), except in the icons marked even-odd, whose parts are filled with
that rule.

Names are the set's own (lower-case words joined by hyphens) or, for art the interface asks for by a
platform symbol name, that name as it is spelled there (dotted, like "rotate.right", or a single word
like "bell"); this platform has no symbol library, so the set draws those too. The table is sorted
by plain byte order, which is how AppIcons looks names up.

    scripts/make-icon-set.py    # rewrites the table; commit the result
"""
import math
import re
import pathlib

W = 1.5  # stroke width of outline art
K = 0.5523  # cubic circle constant


def num(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts))) / 2


def poly(pts, hole=False):
    """A closed polygon, oriented clockwise on screen (a hole: counter-clockwise)."""
    pts = list(pts)
    if (area(pts) < 0) != hole:
        pts.reverse()
    return "M" + " L".join(f"{num(x)} {num(y)}" for x, y in pts) + " Z"


def rect(x, y, w, h, r=0, hole=False):
    if r <= 0:
        return poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], hole)
    r = min(r, w / 2, h / 2)
    c = r * (1 - K)
    d = [f"M{num(x + r)} {num(y)}", f"L{num(x + w - r)} {num(y)}",
         f"C{num(x + w - c)} {num(y)} {num(x + w)} {num(y + c)} {num(x + w)} {num(y + r)}",
         f"L{num(x + w)} {num(y + h - r)}",
         f"C{num(x + w)} {num(y + h - c)} {num(x + w - c)} {num(y + h)} {num(x + w - r)} {num(y + h)}",
         f"L{num(x + r)} {num(y + h)}",
         f"C{num(x + c)} {num(y + h)} {num(x)} {num(y + h - c)} {num(x)} {num(y + h - r)}",
         f"L{num(x)} {num(y + r)}",
         f"C{num(x)} {num(y + c)} {num(x + c)} {num(y)} {num(x + r)} {num(y)}"]
    if hole:
        # the same outline walked backwards
        d = [f"M{num(x + r)} {num(y)}",
             f"C{num(x + c)} {num(y)} {num(x)} {num(y + c)} {num(x)} {num(y + r)}",
             f"L{num(x)} {num(y + h - r)}",
             f"C{num(x)} {num(y + h - c)} {num(x + c)} {num(y + h)} {num(x + r)} {num(y + h)}",
             f"L{num(x + w - r)} {num(y + h)}",
             f"C{num(x + w - c)} {num(y + h)} {num(x + w)} {num(y + h - c)} {num(x + w)} {num(y + h - r)}",
             f"L{num(x + w)} {num(y + r)}",
             f"C{num(x + w)} {num(y + c)} {num(x + w - c)} {num(y)} {num(x + w - r)} {num(y)}",
             f"L{num(x + r)} {num(y)}"]
    return " ".join(d) + " Z"


def frame(x, y, w, h, r=0, t=W):
    return rect(x, y, w, h, r) + " " + rect(x + t, y + t, w - 2 * t, h - 2 * t, max(r - t, 0), hole=True)


def circle(cx, cy, r, hole=False):
    k = r * K
    pts = [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)]
    ctrl = [((cx + k, cy - r), (cx + r, cy - k)), ((cx + r, cy + k), (cx + k, cy + r)),
            ((cx - k, cy + r), (cx - r, cy + k)), ((cx - r, cy - k), (cx - k, cy - r))]
    if not hole:
        d = f"M{num(pts[0][0])} {num(pts[0][1])}"
        for i in range(4):
            (a, b), e = ctrl[i], pts[(i + 1) % 4]
            d += f" C{num(a[0])} {num(a[1])} {num(b[0])} {num(b[1])} {num(e[0])} {num(e[1])}"
        return d + " Z"
    d = f"M{num(pts[0][0])} {num(pts[0][1])}"
    for i in range(3, -1, -1):
        (a, b), e = ctrl[i], pts[i]
        d += f" C{num(b[0])} {num(b[1])} {num(a[0])} {num(a[1])} {num(e[0])} {num(e[1])}"
    return d + " Z"


def ring(cx, cy, r, t=W):
    return circle(cx, cy, r) + " " + circle(cx, cy, r - t, hole=True)


def seg(x1, y1, x2, y2, w=W, cap=True):
    """A straight stroke of width w with square caps."""
    dx, dy = x2 - x1, y2 - y1
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    e = w / 2 if cap else 0
    x1, y1, x2, y2 = x1 - ux * e, y1 - uy * e, x2 + ux * e, y2 + uy * e
    px, py = -uy * w / 2, ux * w / 2
    return poly([(x1 + px, y1 + py), (x2 + px, y2 + py), (x2 - px, y2 - py), (x1 - px, y1 - py)])


def stroke(*pts, w=W):
    return " ".join(seg(*pts[i], *pts[i + 1], w=w) for i in range(len(pts) - 1))


def chevron(direction, cx=8, cy=8, s=3, w=W):
    if direction == "down":
        return stroke((cx - s, cy - s / 2), (cx, cy + s / 2), (cx + s, cy - s / 2), w=w)
    if direction == "up":
        return stroke((cx - s, cy + s / 2), (cx, cy - s / 2), (cx + s, cy + s / 2), w=w)
    if direction == "right":
        return stroke((cx - s / 2, cy - s), (cx + s / 2, cy), (cx - s / 2, cy + s), w=w)
    return stroke((cx + s / 2, cy - s), (cx - s / 2, cy), (cx + s / 2, cy + s), w=w)


def arrow(x1, y1, x2, y2, head=3.5):
    dx, dy = x2 - x1, y2 - y1
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy, ux
    a = (x2 - ux * head + px * head, y2 - uy * head + py * head)
    b = (x2 - ux * head - px * head, y2 - uy * head - py * head)
    return seg(x1, y1, x2, y2) + " " + stroke(a, (x2, y2), b)


def cross(cx, cy, arm, half):
    """An X as one outline, so an even-odd fill covers its middle once."""
    local = [(half, -arm), (half, -half), (arm, -half), (arm, half), (half, half), (half, arm), (-half, arm),
             (-half, half), (-arm, half), (-arm, -half), (-half, -half), (-half, -arm)]
    c = math.cos(math.pi / 4)
    return poly([(cx + (x - y) * c, cy + (x + y) * c) for x, y in local])


def outline(points, w=W):
    """A polyline stroke as one outline with mitred joins and square caps."""
    def offset(a, b, d):
        dx, dy = b[0] - a[0], b[1] - a[1]
        n = math.hypot(dx, dy)
        return (-dy / n * d, dx / n * d)

    pts = list(points)
    e = w / 2
    # square caps: extend the first and last points
    (ax, ay), (bx, by) = pts[0], pts[1]
    n = math.hypot(bx - ax, by - ay)
    pts[0] = (ax - (bx - ax) / n * e, ay - (by - ay) / n * e)
    (ax, ay), (bx, by) = pts[-1], pts[-2]
    n = math.hypot(bx - ax, by - ay)
    pts[-1] = (ax - (bx - ax) / n * e, ay - (by - ay) / n * e)

    def side(d):
        out = []
        for i, p in enumerate(pts):
            if i == 0 or i == len(pts) - 1:
                a, b = (pts[0], pts[1]) if i == 0 else (pts[-2], pts[-1])
                ox, oy = offset(a, b, d)
                out.append((p[0] + ox, p[1] + oy))
                continue
            o1, o2 = offset(pts[i - 1], p, d), offset(p, pts[i + 1], d)
            mx, my = o1[0] + o2[0], o1[1] + o2[1]
            m2 = mx * mx + my * my
            k = 2 * d * d / m2
            out.append((p[0] + mx * k, p[1] + my * k))
        return out

    return poly(side(e) + list(reversed(side(-e))))


def half_disc_left(cx, cy, r):
    k = r * K
    return (f"M{num(cx)} {num(cy - r)} L{num(cx)} {num(cy + r)} "
            f"C{num(cx - k)} {num(cy + r)} {num(cx - r)} {num(cy + k)} {num(cx - r)} {num(cy)} "
            f"C{num(cx - r)} {num(cy - k)} {num(cx - k)} {num(cy - r)} {num(cx)} {num(cy - r)} Z")


def star(cx, cy, ro, ri, hole=False):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = ro if i % 2 == 0 else ri
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(pts, hole)


def star_outline(cx, cy, ro, ri):
    return star(cx, cy, ro, ri) + " " + star(cx, cy, ro - 1.9, ri - 1, hole=True)


def lines(ys, x1=2, x2=14, w=W):
    return " ".join(seg(x1, y, x2, y, w) for y in ys)


def dots(points, r=1.25):
    return " ".join(circle(x, y, r) for x, y in points)


def page(x=3, y=1.5, w=10, h=13):
    return frame(x, y, w, h, 2)


def folder(filled=False):
    outline = poly([(1.5, 3), (6, 3), (7.5, 4.5), (14.5, 4.5), (14.5, 13), (1.5, 13)])
    if filled:
        return outline
    inner = poly([(3, 4.5), (5.4, 4.5), (6.9, 6), (13, 6), (13, 11.5), (3, 11.5)], hole=True)
    return outline + " " + inner


# name -> (parts, evenOdd); parts is a list of path data strings.
I = {}


def icon(name, *parts, evenodd=False):
    assert name not in I, name
    I[name] = (list(parts), evenodd)


# ---- alignment of text and layers
icon("align-vertical-center", seg(8, 1.5, 8, 14.5, 1) + " " + rect(3, 5, 10, 6, 1.5))
icon("alignment-left", seg(2, 3.5, 14, 3.5) + " " + seg(2, 8, 10, 8) + " " + seg(2, 12.5, 12, 12.5))
icon("alignment-center", seg(2, 3.5, 14, 3.5) + " " + seg(4, 8, 12, 8) + " " + seg(3, 12.5, 13, 12.5))
icon("alignment-right", seg(2, 3.5, 14, 3.5) + " " + seg(6, 8, 14, 8) + " " + seg(4, 12.5, 14, 12.5))
icon("alignment-justify", lines([3.5, 8, 12.5]))
icon("vertical-alignment-left", seg(2, 1.5, 2, 14.5) + " " + rect(4.5, 3, 9, 4, 1) + " " + rect(4.5, 9, 6, 4, 1))
icon("vertical-alignment-center", seg(8, 1.5, 8, 14.5, 1) + " " + rect(3, 3, 10, 4, 1) + " " + rect(4.5, 9, 7, 4, 1))
icon("vertical-alignment-right", seg(14, 1.5, 14, 14.5) + " " + rect(2.5, 3, 9, 4, 1) + " " + rect(5.5, 9, 6, 4, 1))
icon("horizontal-alignment-top", seg(1.5, 2, 14.5, 2) + " " + rect(3, 4.5, 4, 9, 1) + " " + rect(9, 4.5, 4, 6, 1))
icon("horizontal-alignment-center", seg(1.5, 8, 14.5, 8, 1) + " " + rect(3, 3, 4, 10, 1) + " " + rect(9, 4.5, 4, 7, 1))
icon("horizontal-alignment-bottom", seg(1.5, 14, 14.5, 14) + " " + rect(3, 2.5, 4, 9, 1) + " " + rect(9, 5.5, 4, 6, 1))
icon("layout-align-top", seg(2, 2, 14, 2) + " " + seg(5, 5, 11, 5) + " " + seg(5, 8, 11, 8))
icon("layout-align-bottom", seg(2, 14, 14, 14) + " " + seg(5, 11, 11, 11) + " " + seg(5, 8, 11, 8))

# ---- arrows
icon("arrow-down", arrow(8, 2, 8, 14))
icon("arrow-up", arrow(8, 14, 8, 2))
icon("arrow-left", arrow(14, 8, 2, 8))
icon("arrow-right", arrow(2, 8, 14, 8))
icon("arrow-down-left", arrow(13, 3, 3.5, 12.5))
icon("arrow-down-right", arrow(3, 3, 12.5, 12.5))
icon("arrow-up-left", arrow(13, 13, 3.5, 3.5))
icon("arrow-up-right", arrow(3, 13, 12.5, 3.5))
icon("arrow-expand-hor", seg(2, 8, 14, 8) + " " + stroke((4.5, 5), (2, 8), (4.5, 11)) + " " + stroke((11.5, 5), (14, 8), (11.5, 11)))
icon("arrow-expand-ver", seg(8, 2, 8, 14) + " " + stroke((5, 4.5), (8, 2), (11, 4.5)) + " " + stroke((5, 11.5), (8, 14), (11, 11.5)))
icon("arrow-left-right", arrow(2, 5, 14, 5, 3), arrow(14, 11, 2, 11, 3))
icon("arrow-out-of-box", stroke((6, 3), (3, 3), (3, 13), (13, 13), (13, 10)) + " " + arrow(7.5, 8.5, 13.5, 2.5, 3))
icon("arrow-redo-up", stroke((13, 6), (6, 6)) + " " + rect(2.5, 6, 1.5, 6) + " " + stroke((10, 3), (13, 6), (10, 9)))
icon("arrow-undo-up", stroke((3, 6), (10, 6)) + " " + rect(12, 6, 1.5, 6) + " " + stroke((6, 3), (3, 6), (6, 9)))
icon("arrow-rotate-clockwise", ring(8, 8.5, 5.5).replace("", "") + " " + poly([(9, 0.5), (13, 3), (9, 5.5)]))
icon("arrow-rotate-counter-clockwise", ring(8, 8.5, 5.5) + " " + poly([(7, 0.5), (3, 3), (7, 5.5)]))
icon("arrow-rotate-right-left", arrow(3, 5, 13, 5, 3) + " " + arrow(13, 11, 3, 11, 3))
icon("arrow-split", seg(2, 8, 7, 8) + " " + arrow(7, 8, 13.5, 3, 3), arrow(7, 8, 13.5, 13, 3))
icon("arrow-wall-down", arrow(8, 1.5, 8, 11) + " " + seg(2.5, 14, 13.5, 14))
icon("arrow-wall-up", arrow(8, 14.5, 8, 5) + " " + seg(2.5, 2, 13.5, 2))
icon("arrows-repeat", stroke((3, 9), (3, 4), (12, 4)) + " " + stroke((10, 1.5), (12.5, 4), (10, 6.5)),
     stroke((13, 7), (13, 12), (4, 12)) + " " + stroke((6, 9.5), (3.5, 12), (6, 14.5)))
icon("aspect-ratio-3-4", frame(3, 1.5, 10, 13, 2) + " " + rect(5.5, 4.5, 2, 1.5) + " " + rect(8.5, 10, 2, 1.5))
icon("bars-three", lines([3.5, 8, 12.5]))
icon("bezier-curve", seg(1.5, 5, 14.5, 5, 1) + " " + rect(6, 3, 4, 4, 0.5) + " " + stroke((3, 14), (5, 9), (8, 7), (11, 9), (13, 14)))
icon("bezier-pointer", poly([(8, 1), (12.5, 9), (10, 14.5), (6, 14.5), (3.5, 9)]) + " " + circle(8, 9, 1.3, hole=True))
icon("blur", dots([(4, 4), (8, 4), (12, 4), (4, 8), (8, 8), (12, 8), (4, 12), (8, 12), (12, 12)], 1.5))
icon("bold", poly([(4, 2), (9, 2), (11.5, 4.5), (10.5, 7.5), (12.5, 10.5), (10, 14), (4, 14)]) + " " + rect(6.5, 4.5, 3, 2, hole=True) + " " + rect(6.5, 9, 3.5, 2.5, hole=True))
icon("book", frame(2.5, 1.5, 11, 13, 1.5) + " " + seg(5.5, 2, 5.5, 14))
icon("boolean-group-exclude", rect(1.5, 1.5, 9, 9, 1.5) + " " + rect(5.5, 5.5, 5, 5, hole=True) + " " + rect(5.5, 5.5, 9, 9, 1.5) + " " + rect(5.5, 5.5, 5, 5, hole=True))
icon("boolean-group-intersect", frame(1.5, 1.5, 9, 9, 1.5, 1) + " " + frame(5.5, 5.5, 9, 9, 1.5, 1) + " " + rect(5.5, 5.5, 5, 5))
icon("boolean-group-substract", rect(1.5, 1.5, 9, 9, 1.5) + " " + rect(5.5, 5.5, 5, 5, hole=True) + " " + frame(5.5, 5.5, 9, 9, 1.5, 1))
icon("boolean-group-union", poly([(1.5, 1.5), (10.5, 1.5), (10.5, 5.5), (14.5, 5.5), (14.5, 14.5), (5.5, 14.5), (5.5, 10.5), (1.5, 10.5)]))
icon("broken-chain-link-1", stroke((6.5, 3.5), (4.5, 3.5), (2.5, 5.5), (2.5, 7.5), (4, 9)) + " " + stroke((9.5, 12.5), (11.5, 12.5), (13.5, 10.5), (13.5, 8.5), (12, 7)) + " " + seg(2, 2, 4, 4, 1))
icon("brush", poly([(13, 1.5), (14.5, 3), (8.5, 10), (6, 7.5)]), poly([(5, 8.5), (7.5, 11), (6, 13.5), (1.5, 14.5), (3, 10)]))
icon("bubble-2", poly([(2, 2.5), (14, 2.5), (14, 11.5), (7, 11.5), (3.5, 14.5), (3.5, 11.5), (2, 11.5)]) + " " + rect(3.5, 4, 9, 6, hole=True))
icon("bullet-list", dots([(3, 4), (3, 8), (3, 12)], 1.1) + " " + lines([4, 8, 12], 6, 14))
icon("chain-link-1", stroke((7, 4.5), (5, 2.5), (3.5, 2.5), (2.5, 3.5), (2.5, 5), (5, 7.5)) + " " + stroke((9, 11.5), (11, 13.5), (12.5, 13.5), (13.5, 12.5), (13.5, 11), (11, 8.5)) + " " + seg(6, 10, 10, 6))
icon("checkmark-1", stroke((2.5, 8.5), (6, 12), (13.5, 4)))
icon("chevron-bottom", chevron("down"))
icon("chevron-left", chevron("left"))
icon("chevron-right", chevron("right"))
icon("chevron-triangle-down-small-filled", poly([(4.5, 6.5), (11.5, 6.5), (8, 10.5)]))
icon("chevron-triangle-up-small-filled", poly([(4.5, 9.5), (11.5, 9.5), (8, 5.5)]))
icon("circle-ban-sign", ring(8, 8, 6.5) + " " + seg(3.8, 12.2, 12.2, 3.8))
icon("circle-check-filled", circle(8, 8, 7) + " " + outline([(4.5, 8), (7, 10.5), (11.5, 5.5)]), evenodd=True)
icon("circle-half-fill", circle(8, 8, 7) + " " + circle(8, 8, 5.5) + " " + half_disc_left(8, 8, 5.5), evenodd=True)
icon("circle-info", ring(8, 8, 6.5) + " " + rect(7.25, 7, 1.5, 5) + " " + circle(8, 5, 1))
icon("circle-placeholder-dashed", " ".join(seg(8 + 6 * math.cos(a), 8 + 6 * math.sin(a), 8 + 6 * math.cos(a + 0.45), 8 + 6 * math.sin(a + 0.45), cap=False) for a in [i * math.pi / 4 for i in range(8)]))
icon("circle-placeholder-on", ring(8, 8, 6.5))
icon("circle-x-filled", circle(8, 8, 7) + " " + cross(8, 8, 3.5, 0.75), evenodd=True)
icon("clipboard", frame(2.5, 2.5, 11, 12, 1.5) + " " + rect(5, 1, 6, 3, 1))
icon("clock", ring(8, 8, 6.5) + " " + stroke((8, 4.5), (8, 8), (10.5, 10)))
icon("color-palette", ring(8, 8, 6.5), dots([(5.5, 6), (8, 4.5), (10.5, 6)], 1.1), circle(10.5, 10.5, 1.5))
icon("color-picker", poly([(11, 1.5), (14.5, 5), (12, 7.5), (8.5, 4)]), stroke((9.5, 6.5), (3, 13)) + " " + seg(2, 14, 3, 13))
icon("components", " ".join(frame(cx - 2.5, cy - 2.5, 5, 5, 1, 1.2) for cx, cy in [(8, 3.5), (8, 12.5), (3.5, 8), (12.5, 8)]))
icon("components-filled", " ".join(rect(cx - 2.5, cy - 2.5, 5, 5, 1) for cx, cy in [(8, 3.5), (8, 12.5), (3.5, 8), (12.5, 8)]))
icon("crop", stroke((4, 1.5), (4, 12), (14.5, 12)) + " " + stroke((1.5, 4), (12, 4), (12, 14.5)))
icon("cross-large", seg(3, 3, 13, 13) + " " + seg(13, 3, 3, 13))
icon("cursor-2", poly([(3, 2), (13, 7.5), (8.5, 9), (6.5, 13.5)]))
icon("cursor-click", poly([(6, 6), (14, 10), (10.5, 11), (9, 14.5)]), seg(2, 5, 4, 5) + " " + seg(5, 2, 5, 4) + " " + seg(2.5, 2.5, 3.8, 3.8))
icon("dot-grid-1x3-horizontal", dots([(3, 8), (8, 8), (13, 8)]))
icon("dot-grid-2x3", dots([(5.5, 3), (10.5, 3), (5.5, 8), (10.5, 8), (5.5, 13), (10.5, 13)]))
icon("dot-grid-3x3", dots([(x, y) for y in (3, 8, 13) for x in (3, 8, 13)]))
icon("drop", poly([(8, 1.5), (12.5, 8), (12.5, 10), (10.5, 13.5), (5.5, 13.5), (3.5, 10), (3.5, 8)]))
icon("eraser", poly([(9.5, 1.5), (14.5, 6.5), (8, 13), (5, 13), (1.5, 9.5)]) + " " + poly([(7, 4), (12, 9), (9, 12), (4, 7)], hole=True), seg(8, 14, 14, 14))
icon("expand-45", arrow(7, 9, 2.5, 13.5, 3) + " " + arrow(9, 7, 13.5, 2.5, 3))
icon("eye-open", poly([(1, 8), (4, 4), (8, 3), (12, 4), (15, 8), (12, 12), (8, 13), (4, 12)]) + " " + poly([(3, 8), (5, 5.5), (8, 4.8), (11, 5.5), (13, 8), (11, 10.5), (8, 11.2), (5, 10.5)], hole=True), circle(8, 8, 2))
icon("eye-slash", poly([(1, 8), (4, 4), (8, 3), (12, 4), (15, 8), (12, 12), (8, 13), (4, 12)]) + " " + poly([(3, 8), (5, 5.5), (8, 4.8), (11, 5.5), (13, 8), (11, 10.5), (8, 11.2), (5, 10.5)], hole=True), seg(2, 14, 14, 2))
icon("focus", stroke((2, 5.5), (2, 2), (5.5, 2)) + " " + stroke((10.5, 2), (14, 2), (14, 5.5)) + " " + stroke((14, 10.5), (14, 14), (10.5, 14)) + " " + stroke((5.5, 14), (2, 14), (2, 10.5)))
icon("folder-1", folder())
icon("folder-1-filled", folder(True))
icon("folder-add-right", folder(), seg(12.5, 9.5, 12.5, 14.5, 1.25) + " " + seg(10, 12, 15, 12, 1.25))
icon("globus", ring(8, 8, 6.5) + " " + seg(2, 8, 14, 8, 1) + " " + frame(5.5, 1.8, 5, 12.4, 2.5, 1))
icon("hand-5-finger", poly([(4, 7), (4, 3), (5.5, 3), (5.5, 6.5), (6.5, 6.5), (6.5, 1.5), (8, 1.5), (8, 6.5), (9, 6.5), (9, 2.5), (10.5, 2.5), (10.5, 7), (11.5, 7), (11.5, 4.5), (13, 4.5), (13, 10), (10.5, 14.5), (6, 14.5), (2, 10), (2.5, 8.5)]))
icon("hashtag", seg(6, 2, 5, 14) + " " + seg(11, 2, 10, 14) + " " + seg(2, 5.5, 14, 5.5) + " " + seg(2, 10.5, 14, 10.5))
icon("home", poly([(8, 1.5), (14.5, 7), (13, 7), (13, 14), (3, 14), (3, 7), (1.5, 7)]) + " " + rect(6.5, 9, 3, 5, hole=True))
icon("hourglass", poly([(3, 1.5), (13, 1.5), (13, 3), (9, 8), (13, 13), (13, 14.5), (3, 14.5), (3, 13), (7, 8), (3, 3)]))
icon("images-2", frame(1.5, 3.5, 11, 10, 1.5), stroke((4.5, 1.5), (14.5, 1.5), (14.5, 10.5)), poly([(3.5, 11.5), (6.5, 7.5), (8.5, 10), (9.5, 9), (11, 11.5)]))
icon("keyboard-up", frame(1.5, 7.5, 13, 7, 1.5) + " " + seg(4.5, 11, 11.5, 11, 1.25), chevron("up", 8, 3.5, 2.5, 1.25))
icon("keyframe", poly([(8, 1.5), (14.5, 8), (8, 14.5), (1.5, 8)]) + " " + poly([(8, 4), (12, 8), (8, 12), (4, 8)], hole=True))
icon("layers-three", poly([(8, 1.5), (14.5, 5), (8, 8.5), (1.5, 5)]) + " " + poly([(1.5, 8), (8, 11.5), (14.5, 8), (14.5, 9.5), (8, 13), (1.5, 9.5)]) + " " + poly([(1.5, 11), (8, 14.5), (14.5, 11), (14.5, 12.3), (8, 15.8), (1.5, 12.3)]), evenodd=True)
icon("layout-column", frame(1.5, 2.5, 13, 11, 1.5) + " " + seg(8, 3, 8, 13))
icon("layout-dashboard", frame(1.5, 1.5, 5.5, 7, 1) + " " + frame(9, 1.5, 5.5, 4, 1) + " " + frame(1.5, 10.5, 5.5, 4, 1) + " " + frame(9, 7.5, 5.5, 7, 1))
icon("layout-grid-2", rect(1.5, 1.5, 5.5, 5.5, 1) + " " + rect(9, 1.5, 5.5, 5.5, 1) + " " + rect(1.5, 9, 5.5, 5.5, 1) + " " + rect(9, 9, 5.5, 5.5, 1))
icon("layout-half", frame(1.5, 1.5, 13, 13, 1.5) + " " + seg(2, 8, 14, 8))
icon("layout-top", frame(1.5, 1.5, 13, 13, 1.5) + " " + rect(2, 2, 12, 4))
icon("line-height", seg(2, 2, 14, 2) + " " + seg(2, 14, 14, 14) + " " + poly([(5, 12), (8, 4), (11, 12), (9.5, 12), (8, 8), (6.5, 12)]))
icon("lock", frame(2.5, 7, 11, 8, 1.5) + " " + stroke((5, 7), (5, 4), (6.5, 2), (9.5, 2), (11, 4), (11, 7)))
icon("unlocked", frame(2.5, 7, 11, 8, 1.5) + " " + stroke((5, 7), (5, 4), (6.5, 2), (9.5, 2), (11, 4)))
icon("magnifying-glass", ring(7, 7, 5) + " " + seg(10.5, 10.5, 14, 14))
icon("minus-large", seg(2.5, 8, 13.5, 8))
icon("plus-large", seg(2.5, 8, 13.5, 8) + " " + seg(8, 2.5, 8, 13.5))
icon("moon", poly([(9, 1.5), (6.5, 4.5), (6.5, 8.5), (9.5, 11), (14, 10.5), (11.5, 14), (7, 14.5), (3, 12.5), (1.5, 8), (3.5, 3.5)]))
icon("number", seg(4, 4, 4, 12, 1.5) + " " + stroke((2.5, 5.5), (4, 4)) + " " + stroke((7, 5), (8.5, 4), (10.5, 4.5), (10.5, 7), (7, 12), (11, 12)))
icon("numbered-list", rect(2.5, 2.5, 1.2, 4) + " " + poly([(2, 9), (4, 9), (4, 11.5), (3.2, 11.5), (4, 13), (2, 13), (2, 12.2), (3.2, 12.2), (2, 10.5)]) + " " + lines([4.5, 11.5], 6, 14))
icon("page-add", page(), seg(8, 5.5, 8, 10.5) + " " + seg(5.5, 8, 10.5, 8))
icon("page-empty", page())
icon("page-text", page() + " " + lines([5.5, 8, 10.5], 5.5, 10.5, 1.25))
icon("paragraph", poly([(6, 2), (13, 2), (13, 3.5), (11.5, 3.5), (11.5, 14), (10, 14), (10, 3.5), (9, 3.5), (9, 14), (7.5, 14), (7.5, 9), (6, 9), (3, 7), (3, 4)]))
icon("pencil", poly([(11, 1.5), (14.5, 5), (5.5, 14), (1.5, 14.5), (2, 10.5)]) + " " + poly([(11, 3.6), (12.4, 5), (5, 12.4), (3.6, 11)], hole=True))
icon("pin", poly([(5, 1.5), (11, 1.5), (10, 3), (10, 7), (12, 9.5), (8.75, 9.5), (8, 15), (7.25, 9.5), (4, 9.5), (6, 7), (6, 3)]))
icon("play", poly([(4, 2), (13.5, 8), (4, 14)]))
icon("play-circle", circle(8, 8, 7) + " " + poly([(6.5, 5), (11, 8), (6.5, 11)]), evenodd=True)
icon("play-filled", poly([(4, 2), (13.5, 8), (4, 14)]))
icon("pointer", poly([(4, 1.5), (12.5, 9.5), (8.5, 9.5), (10.5, 14), (8.8, 14.8), (6.8, 10.3), (4, 13)]))
icon("return", stroke((13, 2.5), (13, 9), (3, 9)) + " " + stroke((6, 6), (3, 9), (6, 12)))
icon("scissors-1", ring(4, 12, 2.3, 1.3) + " " + ring(12, 12, 2.3, 1.3) + " " + seg(5.5, 10.2, 11.5, 2) + " " + seg(10.5, 10.2, 4.5, 2))
icon("settings-slider-hor", lines([4, 12], 1.5, 14.5, 1.25), circle(10, 4, 2.2), circle(6, 12, 2.2))
icon("settings-slider-ver", seg(4, 1.5, 4, 14.5, 1.25) + " " + seg(12, 1.5, 12, 14.5, 1.25), circle(4, 10, 2.2), circle(12, 6, 2.2))
icon("settings-toggle-1", frame(1, 4, 14, 8, 4) + " " + circle(11, 8, 2.5))
icon("shapes-plus-x-square-circle", seg(4.5, 1.5, 4.5, 7.5) + " " + seg(1.5, 4.5, 7.5, 4.5) + " " + seg(9.5, 2, 13.5, 6) + " " + seg(13.5, 2, 9.5, 6) + " " + frame(1.5, 9, 6, 6, 1) + " " + ring(11.5, 12, 3))
icon("sidebar-simple-left-wide", frame(1.5, 2.5, 13, 11, 1.5) + " " + rect(2, 3, 5, 10))
icon("slice", seg(3, 13, 13, 3) + " " + poly([(1.5, 14.5), (2, 12), (4, 14)]))
icon("spacer", seg(2, 8, 4.5, 8, cap=False) + " " + seg(6.75, 8, 9.25, 8, cap=False) + " " + seg(11.5, 8, 14, 8, cap=False))
icon("sparkles-two", poly([(6, 2), (7.3, 6.7), (12, 8), (7.3, 9.3), (6, 14), (4.7, 9.3), (0.5, 8), (4.7, 6.7)]), poly([(12.5, 1), (13.2, 2.8), (15, 3.5), (13.2, 4.2), (12.5, 6), (11.8, 4.2), (10, 3.5), (11.8, 2.8)]))
icon("square-arrow-in-top-left", frame(5, 5, 9.5, 9.5, 1.5) + " " + arrow(9.5, 9.5, 2, 2, 3))
icon("square-arrow-out-top-left", frame(5, 5, 9.5, 9.5, 1.5) + " " + arrow(6, 6, 1.5, 1.5, 3))
icon("square-arrow-top-right", stroke((7, 2.5), (2.5, 2.5), (2.5, 13.5), (13.5, 13.5), (13.5, 9)) + " " + arrow(7, 9, 13.5, 2.5, 3))
icon("square-behind-square-1", frame(5, 5, 9.5, 9.5, 1.5) + " " + stroke((11, 3.5), (11, 1.5), (1.5, 1.5), (1.5, 11), (3.5, 11)))
icon("square-behind-square-2", frame(5, 5, 9.5, 9.5, 1.5) + " " + stroke((11, 3.5), (11, 1.5), (1.5, 1.5), (1.5, 11), (3.5, 11)), seg(9.75, 7.5, 9.75, 12, 1.25) + " " + seg(7.5, 9.75, 12, 9.75, 1.25))
icon("square-behind-square-6", rect(5, 5, 9.5, 9.5, 1.5) + " " + stroke((11, 3.5), (11, 1.5), (1.5, 1.5), (1.5, 11), (3.5, 11)))
icon("square-placeholder", frame(2, 2, 12, 12, 2))
icon("square-placeholder-dashed", " ".join(seg(*a, *b, cap=False) for a, b in [((2, 2.75), (5.5, 2.75)), ((7, 2.75), (9, 2.75)), ((10.5, 2.75), (14, 2.75)), ((2, 13.25), (5.5, 13.25)), ((7, 13.25), (9, 13.25)), ((10.5, 13.25), (14, 13.25)), ((2.75, 4), (2.75, 5.5)), ((2.75, 7), (2.75, 9)), ((2.75, 10.5), (2.75, 12)), ((13.25, 4), (13.25, 5.5)), ((13.25, 7), (13.25, 9)), ((13.25, 10.5), (13.25, 12))]))
icon("square-x", frame(2, 2, 12, 12, 2) + " " + seg(5.5, 5.5, 10.5, 10.5) + " " + seg(10.5, 5.5, 5.5, 10.5))
icon("squized", seg(2, 2, 2, 14) + " " + seg(14, 2, 14, 14) + " " + arrow(4.5, 8, 7.5, 8, 2) + " " + arrow(11.5, 8, 8.5, 8, 2))
icon("star", star_outline(8, 8.5, 7, 3.2))
icon("star-filled", star(8, 8.5, 7, 3.2))
icon("stopwatch", ring(8, 9, 5.5) + " " + seg(8, 9, 8, 6) + " " + rect(6, 1, 4, 1.5))
icon("strike-through", seg(2, 8, 14, 8) + " " + stroke((11.5, 4), (10, 2.5), (6, 2.5), (4.5, 4), (4.5, 5.5)) + " " + stroke((11.5, 10.5), (11.5, 12), (10, 13.5), (6, 13.5), (4.5, 12)))
icon("studio-display", frame(1, 1.5, 14, 9.5, 1.5), poly([(6.5, 11), (9.5, 11), (10, 13.5), (6, 13.5)]), seg(4, 14.25, 12, 14.25))
icon("table", frame(1.5, 2, 13, 12, 1.5) + " " + seg(2, 6, 14, 6, 1.25) + " " + seg(2, 10, 14, 10, 1.25) + " " + seg(6, 2.5, 6, 13.5, 1.25))
icon("target", ring(8, 8, 6.5) + " " + ring(8, 8, 3.5) + " " + circle(8, 8, 1))
icon("text-2", rect(2.5, 2, 11, 1.75) + " " + rect(7.1, 2, 1.8, 12))
icon("text-indent-left", lines([2.5, 13.5], 2, 14) + " " + lines([6.5, 9.5], 7, 14) + " " + poly([(2, 5.5), (5, 8), (2, 10.5)]))
icon("text-size", rect(1.5, 2, 8, 1.5) + " " + rect(4.75, 2, 1.5, 12), rect(9, 7, 5.5, 1.5) + " " + rect(11, 7, 1.5, 7))
icon("touch", ring(8, 6, 4.5, 1.2), poly([(7, 5), (9, 5), (9, 9), (13, 10), (12.5, 15), (7.5, 15), (5, 11.5), (7, 11)]))
icon("trash-can", seg(2, 3.5, 14, 3.5) + " " + rect(6, 1, 4, 1.5) + " " + stroke((3.5, 4), (4.5, 14.5), (11.5, 14.5), (12.5, 4)), seg(6.5, 6.5, 6.5, 12, 1.1) + " " + seg(9.5, 6.5, 9.5, 12, 1.1))
icon("triangle-exclamation-filled", poly([(8, 1.5), (15, 14), (1, 14)]) + " " + rect(7.25, 5.5, 1.5, 4.5) + " " + rect(7.25, 11, 1.5, 1.5), evenodd=True)
icon("underline", stroke((4, 2), (4, 8), (6, 10.5), (10, 10.5), (12, 8), (12, 2)) + " " + seg(3, 14, 13, 14))
icon("variables", stroke((4.5, 2), (2.5, 4), (2.5, 12), (4.5, 14)) + " " + stroke((11.5, 2), (13.5, 4), (13.5, 12), (11.5, 14)) + " " + seg(6, 6, 10, 10) + " " + seg(10, 6, 6, 10))
icon("zap", poly([(9.5, 1), (3, 9), (7.5, 9), (6.5, 15), (13, 7), (8.5, 7)]))
icon("animation", ring(10, 8, 5), poly([(1.5, 5.5), (3.5, 5.5), (3.5, 10.5), (1.5, 10.5)]))

# ---- names of platform symbols, drawn here so that every name the interface asks for has art. Their
# names are dotted like the platform's, so that a caller can name either; a few are single words.


def offset_poly(pts, d):
    """The polygon `pts` moved `d` inwards along every edge (mitred corners)."""
    pts = list(pts)
    if area(pts) < 0:
        pts.reverse()  # clockwise on screen: the inside is to the right of each edge
    n = len(pts)
    lines_ = []
    for i in range(n):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        L = math.hypot(x2 - x1, y2 - y1)
        nx, ny = -(y2 - y1) / L * d, (x2 - x1) / L * d
        lines_.append(((x1 + nx, y1 + ny), (x2 + nx, y2 + ny)))
    out = []
    for i in range(n):
        (a1, a2), (b1, b2) = lines_[i - 1], lines_[i]
        dax, day = a2[0] - a1[0], a2[1] - a1[1]
        dbx, dby = b2[0] - b1[0], b2[1] - b1[1]
        den = dax * dby - day * dbx
        if abs(den) < 1e-9:
            out.append(b1)
            continue
        t = ((b1[0] - a1[0]) * dby - (b1[1] - a1[1]) * dbx) / den
        out.append((a1[0] + dax * t, a1[1] + day * t))
    return out


def poly_frame(pts, t=W):
    """The outline of a polygon, `t` wide inside its edge."""
    return poly(pts) + " " + poly(offset_poly(pts, t), hole=True)


def arc_points(cx, cy, r, a0, a1, n=12):
    """Points on a circle from angle a0 to a1 (degrees, clockwise on screen from the +x axis)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def curve_points(p0, p1, p2, p3, n=16):
    """A cubic Bézier sampled into a polyline."""
    out = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        out.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return out


def head(x, y, direction, s=2.5):
    """A filled arrow triangle with its tip at (x, y) pointing along `direction` (degrees)."""
    a = math.radians(direction)
    ux, uy = math.cos(a), math.sin(a)
    bx, by = x - ux * s * 1.2, y - uy * s * 1.2
    return poly([(x, y), (bx - uy * s, by + ux * s), (bx + uy * s, by - ux * s)])


def double_arrow(x1, y1, x2, y2, s=2.5):
    """A stroke with an open head at both ends."""
    dx, dy = x2 - x1, y2 - y1
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy, ux
    return (seg(x1, y1, x2, y2, cap=False) + " " +
            stroke((x2 - ux * s + px * s, y2 - uy * s + py * s), (x2, y2), (x2 - ux * s - px * s, y2 - uy * s - py * s)) + " " +
            stroke((x1 + ux * s + px * s, y1 + uy * s + py * s), (x1, y1), (x1 + ux * s - px * s, y1 + uy * s - py * s)))


def dashed_ring(cx, cy, r, n=8, gap=0.45):
    return " ".join(seg(cx + r * math.cos(a), cy + r * math.sin(a), cx + r * math.cos(a + gap),
                        cy + r * math.sin(a + gap), cap=False)
                    for a in [i * 2 * math.pi / n for i in range(n)])


def rounded_dashes(x, y, w, h, r, t=W):
    """A rounded rectangle's outline broken into its four corners and the middles of its sides."""
    c = r - t / 2  # the radius of the stroke's centre line
    xs, ys = x + t / 2, y + t / 2
    xe, ye = x + w - t / 2, y + h - t / 2
    corners = [(xs + c, ys + c, 180, 270), (xe - c, ys + c, 270, 360), (xe - c, ye - c, 0, 90), (xs + c, ye - c, 90, 180)]
    parts = [outline(arc_points(cx, cy, c, a0, a1, 6)) for cx, cy, a0, a1 in corners]
    mx, my = (xs + xe) / 2, (ys + ye) / 2
    dash = 1
    parts += [seg(mx - dash, ys, mx + dash, ys, cap=False), seg(mx - dash, ye, mx + dash, ye, cap=False),
              seg(xs, my - dash, xs, my + dash, cap=False), seg(xe, my - dash, xe, my + dash, cap=False)]
    return " ".join(parts)


def upper_meeting(c1, c2):
    """The upper of the two points where two circles (x, y, r) cross."""
    (x1, y1, r1), (x2, y2, r2) = c1, c2
    d = math.hypot(x2 - x1, y2 - y1)
    a = (r1 * r1 - r2 * r2 + d * d) / (2 * d)
    h = math.sqrt(r1 * r1 - a * a)
    mx, my = x1 + (x2 - x1) * a / d, y1 + (y2 - y1) * a / d
    p = (mx + (y2 - y1) * h / d, my - (x2 - x1) * h / d)
    q = (mx - (y2 - y1) * h / d, my + (x2 - x1) * h / d)
    return p if p[1] < q[1] else q


def angle_of(c, p):
    a = math.degrees(math.atan2(p[1] - c[1], p[0] - c[0]))
    return a % 360


def bumps(circles, inset=0.0):
    """Circles (x, y, r) in a row from left to right, each resting on one floor line, as one outline:
    the left circle from the floor round to where it meets the next, each middle one over its top,
    the last down to the floor, and the floor back. With `inset`, the outline that far inside it,
    where each notch between two circles becomes an arc of that radius about the notch."""
    pts = []
    meets = [upper_meeting(circles[i], circles[i + 1]) for i in range(len(circles) - 1)]
    for i, c in enumerate(circles):
        start = 90 if i == 0 else angle_of(c, meets[i - 1])
        end = 450 if i == len(circles) - 1 else angle_of(c, meets[i])
        while end <= start:
            end += 360
        pts += arc_points(c[0], c[1], c[2] - inset, start, end, 12)
        if inset > 0 and i < len(circles) - 1:
            m = meets[i]
            a0, a1 = angle_of(m, c), angle_of(m, circles[i + 1])
            while a1 >= a0:
                a1 -= 360
            pts += arc_points(m[0], m[1], inset, a0, a1, 6)[1:-1]
    return pts


def cloud():
    circles = [(4.5, 9.75, 3.25), (8.75, 7, 4.25), (12.25, 10.5, 2.5)]
    return poly(bumps(circles)) + " " + poly(bumps(circles, W), hole=True)


def bell():
    dome = arc_points(8, 6.5, 4.5, 180, 360, 10)
    body = [(1.5, 12.5)] + [(2.5, 11.5), (3.5, 10)] + dome + [(12.5, 10), (13.5, 11.5), (14.5, 12.5)]
    inner = [(3.8, 11)] + [(5, 9.6)] + arc_points(8, 6.5, 3, 180, 360, 10) + [(11, 9.6), (12.2, 11)]
    return poly(body) + " " + poly(inner, hole=True) + " " + rect(6, 13.5, 4, 1.75, 0.875)


def scribble():
    """A wave whose stroke swells in the middle and thins at its ends."""
    n = 40
    top, bottom = [], []
    for i in range(n + 1):
        t = i / n
        x = 1.5 + 13 * t
        y = 8 - 3.5 * math.sin(t * 2 * math.pi)
        dy = -3.5 * 2 * math.pi / 13 * math.cos(t * 2 * math.pi)
        L = math.hypot(1, dy)
        nx, ny = -dy / L, 1 / L
        w = 0.5 + 2.6 * math.sin(t * math.pi)
        top.append((x - nx * w / 2, y - ny * w / 2))
        bottom.append((x + nx * w / 2, y + ny * w / 2))
    return poly(top + list(reversed(bottom)))


def half_stripes(cx, cy, r, ys, w=1.1):
    """Horizontal stripes across the left half of a disc."""
    out = []
    for y in ys:
        edge = max(abs(y - cy) + w / 2, 0)
        if edge >= r:
            continue
        x0 = cx - math.sqrt(r * r - edge * edge)
        out.append(rect(x0, y - w / 2, cx - x0, w))
    return " ".join(out)


icon("app", frame(2, 2, 12, 12, 3.5))
icon("app.dashed", rounded_dashes(2, 2, 12, 12, 3.5))
icon("angle", stroke((14, 13), (2.5, 13), (10.5, 3)) + " " + outline(arc_points(2.5, 13, 6.5, -51.3, 0, 8), 1.25))
icon("arrow.left.and.line.vertical.and.arrow.right",
     seg(8, 2, 8, 14) + " " + arrow(5.5, 8, 1.5, 8, 2.5) + " " + arrow(10.5, 8, 14.5, 8, 2.5))
icon("arrow.up.and.line.horizontal.and.arrow.down",
     seg(2, 8, 14, 8) + " " + arrow(8, 5.5, 8, 1.5, 2.5) + " " + arrow(8, 10.5, 8, 14.5, 2.5))
FLIP_H = (double_arrow(2.5, 3.25, 13.5, 3.25, 2) + " " + poly_frame([(6.5, 5.5), (6.5, 14.5), (0.75, 14.5)], 1.25) + " " +
          poly([(9.5, 5.5), (9.5, 14.5), (15.25, 14.5)]))
icon("arrow.left.and.right.righttriangle.left.righttriangle.right", FLIP_H)
icon("arrow.up.and.down.righttriangle.up.righttriangle.down",
     double_arrow(3.25, 2.5, 3.25, 13.5, 2) + " " + poly_frame([(5.5, 6.5), (14.5, 6.5), (14.5, 0.75)], 1.25) + " " +
     poly([(5.5, 9.5), (14.5, 9.5), (14.5, 15.25)]))
icon("arrow.left.and.right.square", frame(1.5, 1.5, 13, 13, 3) + " " + double_arrow(4.75, 8, 11.25, 8, 2))
icon("arrow.up.left.and.arrow.down.right.square",
     frame(1.5, 1.5, 13, 13, 3) + " " + double_arrow(5.25, 5.25, 10.75, 10.75, 2.4))
icon("arrow.left.and.right.text.vertical",
     poly([(4.5, 9.5), (7.2, 1.5), (8.8, 1.5), (11.5, 9.5), (9.9, 9.5), (8, 3.6), (6.1, 9.5)]) + " " +
     rect(5.9, 6.4, 4.2, 1.3) + " " + double_arrow(2, 12.75, 14, 12.75, 2))
icon("bell", bell())
icon("camera.filters", " ".join(ring(x, y, 3.9, 1.25) for x, y in [(8, 5.3), (5, 10.6), (11, 10.6)]))
icon("circle.dashed.inset.filled", dashed_ring(8, 8, 6) + " " + circle(8, 8, 3.25))
icon("circle.inset.filled", ring(8, 8, 6.5) + " " + circle(8, 8, 3.25))
icon("circle.lefthalf.striped.horizontal",
     ring(8, 8, 6.5) + " " + seg(8, 2, 8, 14, 1) + " " + half_stripes(8, 8, 5, [4.4, 6.8, 9.2, 11.6]))
icon("diamond.fill", poly([(8, 1.5), (14.5, 8), (8, 14.5), (1.5, 8)]))
DISTRIBUTE_H = (" ".join(seg(x, 1.5, x, 14.5, 1) for x in (3, 8, 13)) + " " +
                rect(1.5, 5, 3, 6, 1) + " " + rect(6.5, 3, 3, 10, 1) + " " + rect(11.5, 4.5, 3, 7, 1))
icon("distribute.horizontal.center", DISTRIBUTE_H)
icon("distribute.vertical.center",
     " ".join(seg(1.5, y, 14.5, y, 1) for y in (3, 8, 13)) + " " +
     rect(5, 1.5, 6, 3, 1) + " " + rect(3, 6.5, 10, 3, 1) + " " + rect(4.5, 11.5, 7, 3, 1))
icon("ellipsis.rectangle", frame(1, 3, 14, 10, 2.5) + " " + dots([(5, 8), (8, 8), (11, 8)], 1))
icon("icloud", cloud())
icon("iphone", frame(4, 1, 8, 14, 2) + " " + rect(6.5, 3.25, 3, 1, 0.5))
icon("iphone.landscape", frame(1, 4, 14, 8, 2) + " " + rect(3.25, 6.5, 1, 3, 0.5))
icon("line.diagonal", seg(3, 13, 13, 3))
icon("lineweight", seg(2, 3.5, 14, 3.5, 0.75) + " " + seg(2, 7.5, 14, 7.5, 1.5) + " " + rect(1.5, 11, 13, 3))
icon("octagon", poly_frame([(5.3, 1.5), (10.7, 1.5), (14.5, 5.3), (14.5, 10.7), (10.7, 14.5), (5.3, 14.5),
                            (1.5, 10.7), (1.5, 5.3)]))
icon("point.topleft.down.to.point.bottomright.curvepath",
     circle(3, 3, 1.75) + " " + circle(13, 13, 1.75) + " " +
     outline(curve_points((3, 5.5), (3, 12), (6, 13), (10.5, 13), 12), 1.5))
icon("point.topright.arrow.triangle.backward.to.point.bottomleft.scurvepath",
     circle(13, 3, 1.75) + " " + circle(3, 13, 1.75) + " " +
     outline(curve_points((13, 4.5), (13, 10.5), (3, 5.5), (3, 11.5), 16), 1.5) + " " + head(6, 8.4, 173, 2.4))
icon("rectangle.3.group", frame(1, 2, 6.5, 12, 1.5) + " " + frame(9, 2, 6, 5.25, 1.5) + " " + frame(9, 8.75, 6, 5.25, 1.5))
icon("rectangle.arrowtriangle.2.outward",
     frame(1.5, 4.5, 13, 7, 1.5) + " " + poly([(5.5, 3), (10.5, 3), (8, 0.5)]) + " " + poly([(5.5, 13), (10.5, 13), (8, 15.5)]))
icon("rectangle.portrait.arrowtriangle.2.outward",
     frame(4.5, 1.5, 7, 13, 1.5) + " " + poly([(3, 5.5), (3, 10.5), (0.5, 8)]) + " " + poly([(13, 5.5), (13, 10.5), (15.5, 8)]))
THIRDS = {"top": (3.5, 5, 9, 2.25), "bottom": (3.5, 8.75, 9, 2.25), "leading": (3.5, 5, 3, 6), "trailing": (9.5, 5, 3, 6)}
for third, box in THIRDS.items():
    icon(f"rectangle.{third}third.inset.filled", frame(1, 2.5, 14, 11, 2) + " " + rect(*box, 0.5))
ROTATE_END = 320
icon("rotate.right", frame(1.5, 7.5, 7, 7, 1.5) + " " + outline(arc_points(8.5, 8.5, 5, 190, ROTATE_END, 10)) + " " +
     head(8.5 + 5 * math.cos(math.radians(ROTATE_END)) + 2.2 * math.cos(math.radians(ROTATE_END + 90)),
          8.5 + 5 * math.sin(math.radians(ROTATE_END)) + 2.2 * math.sin(math.radians(ROTATE_END + 90)),
          ROTATE_END + 90, 2.6))
icon("scribble.variable", scribble())
icon("square", frame(2, 2, 12, 12, 2))
icon("square.bottomhalf.filled", frame(2, 2, 12, 12, 2) + " " + rect(3.5, 8, 9, 4.5))
icon("square.dashed.inset.filled", rounded_dashes(1.5, 1.5, 13, 13, 2.5) + " " + rect(5, 5, 6, 6, 1))
icon("square.fill", rect(2, 2, 12, 12, 2))
icon("square.grid.3x3.square", frame(1.5, 1.5, 13, 13, 2.5) + " " +
     " ".join(rect(x, y, 2.2, 2.2, 0.4) for y in (4, 6.9, 9.8) for x in (4, 6.9, 9.8)))
icon("square.on.square", frame(1.5, 1.5, 10, 10, 2) + " " +
     poly([(12.5, 4.5), (14.5, 4.5), (14.5, 14.5), (4.5, 14.5), (4.5, 12.5), (12.5, 12.5)]))
icon("triangle", poly_frame([(8, 2), (14.75, 13.75), (1.25, 13.75)]))

PARTS_EXPECTED = {1: 171, 2: 10, 3: 11, 4: 5, 5: 1}
EVEN_ODD = {"circle-check-filled", "circle-half-fill", "circle-x-filled", "layers-three", "play-circle",
            "triangle-exclamation-filled"}


def subpaths(name):
    return [sp for d in I[name][0] for sp in re.split(r" (?=M)", d)]


def regroup(name, groups):
    """Redraws `name` as the given groups of its subpaths (by index), one part per group."""
    sp = subpaths(name)
    assert sorted(i for g in groups for i in g) == list(range(len(sp))), (name, len(sp))
    I[name] = ([" ".join(sp[i] for i in g) for g in groups], I[name][1])


def merge(name):
    I[name] = ([" ".join(I[name][0])], I[name][1])


def shape_parts():
    """Which icons are drawn as several separately filled parts."""
    regroup("text-indent-left", [[0], [1], [2], [3], [4]])
    for name in ("layout-grid-2", "components-filled", "components", "focus", "layout-dashboard"):
        n = len(subpaths(name))
        step = n // 4
        regroup(name, [list(range(i * step, (i + 1) * step)) for i in range(4)])
    for name in ("target", "alignment-center", "alignment-right", "bars-three", "alignment-justify",
                 "dot-grid-1x3-horizontal", "cross-large"):
        if name == "target":
            regroup(name, [[0, 1], [2, 3], [4]])
        elif name == "cross-large":
            merge(name)
        else:
            regroup(name, [[0], [1], [2]])
    for name in ("arrow-split", "brush", "sparkles-two", "cursor-click", "color-picker", "touch",
                 "keyboard-up", "trash-can"):
        merge(name)


def balance():
    """The number of icons by their count of parts."""
    counts = {}
    for name, (parts, _) in I.items():
        counts[len(parts)] = counts.get(len(parts), 0) + 1
    return counts


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    assert len(I) == 198, len(I)
    assert {n for n, (_, e) in I.items() if e} == EVEN_ODD
    shape_parts()
    counts = balance()
    assert counts == PARTS_EXPECTED, counts
    rows = []
    for name in sorted(I):
        parts, evenodd = I[name]
        rule = ' fill-rule="evenodd"' if evenodd else ""
        paths = "".join(f'<path d="{d}"{rule}/>' for d in parts)
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" '
               f'fill="currentColor">{paths}</svg>')
        rows.append(f'    {{"{name}",\n     R"svg({svg})svg"}},\n')
    out = ("// Generated by scripts/make-icon-set.py from its drawing table; edit the script, not this file.\n"
           f"// The program's own icons: {len(I)} small SVG sources on a 16 by 16 grid.\n\n"
           '#include "ui/foundation/IconSet.h"\n\nnamespace pelto::IconSet {\n\n'
           "namespace {\n\n// clang-format off\nconstexpr Entry table[] = {\n" + "".join(rows) +
           "};\n// clang-format on\n\n} // namespace\n\nstd::span<const Entry> entries() { return table; }\n\n"
           "} // namespace pelto::IconSet\n")
    (root / "src/ui/foundation/IconSet.cpp").write_text(out)


if __name__ == "__main__":
    main()
