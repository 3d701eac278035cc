#include "render/scene/Canvas.h"

#include "render/effects/BlendOperator_p.h"
#include "render/path/PathCairo.h"
#include "render/path/PathClip.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelto {

namespace {

// Cairo turns NaN colour components into garbage pixels; keep what it sees inside 0...1.
double unit(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

bool isArgbImage(cairo_surface_t* surface) {
    return surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
}

// Linear burn ("plus darker") of a premultiplied source over a premultiplied destination: the
// coverages add up to at most full, and so do the amounts by which each darkens,
//   Ra = min(1, Sa + Da),  Rc = max(0, Ra − (Sa − Sc) − (Da − Dc)),
// which for opaque colours is max(0, S + D − 1). A transparent source leaves the destination as it is.
std::uint32_t plusDarker(std::uint32_t s, std::uint32_t d) {
    const int sa = static_cast<int>(s >> 24), da = static_cast<int>(d >> 24);
    const int ra = std::min(255, sa + da);
    std::uint32_t out = static_cast<std::uint32_t>(ra) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sc = static_cast<int>(s >> shift & 0xFF), dc = static_cast<int>(d >> shift & 0xFF);
        const int rc = std::clamp(ra - (sa - sc) - (da - dc), 0, ra);
        out |= static_cast<std::uint32_t>(rc) << shift;
    }
    return out;
}

// Scales a premultiplied pixel by an alpha of 0...256.
std::uint32_t scaled(std::uint32_t p, int alpha256) {
    if (alpha256 >= 256)
        return p;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((p >> shift & 0xFF) * static_cast<std::uint32_t>(alpha256) + 128) >> 8 << shift;
    return out;
}

// Composites the pixels of `group` onto `target` with linear burn; both are ARGB32 image surfaces
// whose device offsets place them in the same device space.
// A copy of a linear or radial gradient with `alpha` multiplied into every stop; null for other
// patterns and at full alpha. Painting a gradient whose stops are translucent with an extra alpha
// loses that alpha in Cairo's PDF output (the page shows the gradient at full strength); the same
// gradient with the alpha in its stops is drawn alike by every surface.
cairo_pattern_t* withAlphaInStops(cairo_pattern_t* pattern, double alpha) {
    if (alpha >= 1)
        return nullptr;
    cairo_pattern_t* copy = nullptr;
    switch (cairo_pattern_get_type(pattern)) {
    case CAIRO_PATTERN_TYPE_LINEAR: {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        cairo_pattern_get_linear_points(pattern, &x0, &y0, &x1, &y1);
        copy = cairo_pattern_create_linear(x0, y0, x1, y1);
        break;
    }
    case CAIRO_PATTERN_TYPE_RADIAL: {
        double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
        cairo_pattern_get_radial_circles(pattern, &x0, &y0, &r0, &x1, &y1, &r1);
        copy = cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1);
        break;
    }
    default:
        return nullptr;
    }
    int count = 0;
    cairo_pattern_get_color_stop_count(pattern, &count);
    for (int i = 0; i < count; ++i) {
        double offset = 0, r = 0, g = 0, b = 0, a = 0;
        cairo_pattern_get_color_stop_rgba(pattern, i, &offset, &r, &g, &b, &a);
        cairo_pattern_add_color_stop_rgba(copy, offset, r, g, b, a * alpha);
    }
    cairo_matrix_t matrix;
    cairo_pattern_get_matrix(pattern, &matrix);
    cairo_pattern_set_matrix(copy, &matrix);
    cairo_pattern_set_extend(copy, cairo_pattern_get_extend(pattern));
    cairo_pattern_set_filter(copy, cairo_pattern_get_filter(pattern));
    if (cairo_pattern_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(copy);
        return nullptr;
    }
    return copy;
}

void compositePlusDarker(cairo_surface_t* group, cairo_surface_t* target, double alpha) {
    double gx = 0, gy = 0, tx = 0, ty = 0;
    cairo_surface_get_device_offset(group, &gx, &gy);
    cairo_surface_get_device_offset(target, &tx, &ty);
    const int dx = static_cast<int>(std::lround(tx - gx)), dy = static_cast<int>(std::lround(ty - gy));
    cairo_surface_flush(group);
    cairo_surface_flush(target);
    const int gw = cairo_image_surface_get_width(group), gh = cairo_image_surface_get_height(group);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const int gs = cairo_image_surface_get_stride(group), ts = cairo_image_surface_get_stride(target);
    const std::uint8_t* gd = cairo_image_surface_get_data(group);
    std::uint8_t* td = cairo_image_surface_get_data(target);
    if (!gd || !td)
        return;
    const int a256 = static_cast<int>(std::lround(unit(alpha) * 256));
    for (int y = std::max(0, -dy); y < gh && y + dy < th; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(gd + static_cast<std::ptrdiff_t>(y) * gs);
        auto* dst = reinterpret_cast<std::uint32_t*>(td + static_cast<std::ptrdiff_t>(y + dy) * ts);
        for (int x = std::max(0, -dx); x < gw && x + dx < tw; ++x) {
            const std::uint32_t s = scaled(src[x], a256);
            if (s != 0)
                dst[x + dx] = plusDarker(s, dst[x + dx]);
        }
    }
    cairo_surface_mark_dirty(target);
}

void releaseBitmap(void* holder) {
    delete static_cast<BitmapPtr*>(holder);
}

const cairo_user_data_key_t bitmapKey{};

// A Cairo surface over the bitmap's pixels, keeping the bitmap alive as long as Cairo holds the
// surface (a PDF surface may keep it until the page is written). Null when the bitmap cannot be
// wrapped. Cairo only reads a source surface, so the pixels stay unchanged.
cairo_surface_t* surfaceOf(const BitmapPtr& bitmap) {
    if (!bitmap || !bitmap->data())
        return nullptr;
    const cairo_format_t format = bitmap->format() == PixelFormat::a8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    if (bitmap->stride() < cairo_format_stride_for_width(format, bitmap->width()))
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bitmap->data()), format,
                                            bitmap->width(), bitmap->height(), bitmap->stride());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_user_data(surface, &bitmapKey, new BitmapPtr(bitmap), releaseBitmap);
    return surface;
}

bool drawableRect(const Rect& r) {
    return RectMath::isFinite(r) && !RectMath::isEmpty(r);
}

} // namespace

cairo_pattern_t* Canvas::bitmapPattern(const BitmapPtr& bitmap, const Rect& rect) {
    cairo_surface_t* surface = surfaceOf(bitmap);
    if (!surface)
        return nullptr;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_surface_destroy(surface);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, bitmap->width() / rect.width(), bitmap->height() / rect.height());
    cairo_matrix_translate(&m, -rect.minX(), -rect.minY());
    cairo_pattern_set_matrix(pattern, &m);
    return pattern;
}

AffineTransform cairoMatrix(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

Canvas::Canvas(cairo_t* cr) : cr_(cr) {}

Canvas::~Canvas() {
    while (!stack_.empty())
        restore();
}

void Canvas::save() {
    stack_.push_back({EntryKind::plain, current_, nullptr, {}});
    cairo_save(cr_);
}

void Canvas::restore() {
    if (stack_.empty())
        return;
    Entry entry = std::move(stack_.back());
    stack_.pop_back();
    switch (entry.kind) {
    case EntryKind::plain:
        cairo_restore(cr_);
        break;
    case EntryKind::layer: {
        cairo_pattern_t* group = cairo_pop_group(cr_);
        compositeGroup(group, entry.saved.alpha, entry.saved.blend);
        cairo_pattern_destroy(group);
        cairo_restore(cr_);
        break;
    }
    case EntryKind::mask: {
        cairo_pop_group_to_source(cr_);
        // The group holds the backdrop with the later drawing on top; where the mask lets through,
        // it replaces the backdrop in proportion to the mask's bytes. An isolated group holds the
        // drawing alone, laid over the backdrop through the mask: the same for normal blending.
        cairo_pattern_t* mask = bitmapPattern(entry.mask, entry.maskRect);
        if (mask) {
            cairo_set_operator(cr_, entry.isolated ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
            cairo_mask(cr_, mask);
            cairo_pattern_destroy(mask);
        }
        cairo_restore(cr_);
        break;
    }
    }
    current_ = entry.saved;
}

void Canvas::setAlpha(double alpha) {
    current_.alpha = unit(alpha);
}

void Canvas::setBlendMode(BlendMode mode) {
    current_.blend = mode == BlendMode::passThrough ? BlendMode::normal : mode;
    cairo_set_operator(cr_, cairoOperator(current_.blend));
}

bool Canvas::concat(const AffineTransform& t) {
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v))
            return false;
    const AffineTransform result = t.concatenating(ctm());
    const double det = result.a * result.d - result.b * result.c;
    for (double v : {result.a, result.b, result.c, result.d, result.tx, result.ty, det})
        if (!std::isfinite(v))
            return false;
    if (det == 0 || !std::isfinite(1 / det))
        return false;
    const cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
    return true;
}

AffineTransform Canvas::ctm() const {
    return cairoMatrix(cr_);
}

Rect Canvas::clipBounds() const {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    if (!(x1 > x0) || !(y1 > y0))
        return Rect::null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void Canvas::clipToRect(const Rect& rect) {
    if (!RectMath::isFinite(rect) || rect.isNull()) {
        clipToNothing();
        return;
    }
    const Rect r = RectMath::standardized(rect);
    cairo_new_path(cr_);
    appendPath(Path::rect(r)); // a rectangle past Cairo's range is cut down like any path
    cairo_clip(cr_);
}

void Canvas::clipToPath(const Path& path, FillRule rule) {
    cairo_new_path(cr_);
    if (!appendPath(path)) {
        clipToNothing();
        return;
    }
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void Canvas::clipToNothing() {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
}

void Canvas::fillRect(const Rect& rect, const RGBA& color) {
    if (!drawableRect(rect))
        return;
    Path path = Path::rect(RectMath::standardized(rect));
    fillPath(path, FillRule::nonZero, color);
}

void Canvas::setSourceColor(const RGBA& color) {
    cairo_set_source_rgba(cr_, unit(color.r), unit(color.g), unit(color.b), unit(color.a) * current_.alpha);
}

void Canvas::fillPath(const Path& path, FillRule rule, const RGBA& color) {
    if (path.isEmpty())
        return;
    composite([&] {
        cairo_new_path(cr_);
        if (!appendPath(path))
            return;
        setSourceColor(color);
        cairo_set_fill_rule(cr_,
                            rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr_);
    });
}

void Canvas::strokePath(const Path& path, const RGBA& color) {
    if (path.isEmpty())
        return;
    composite([&] {
        cairo_new_path(cr_);
        if (!appendPath(path, PathUse::stroke))
            return;
        setSourceColor(color);
        cairo_stroke(cr_);
    });
}

void Canvas::paintColor(const RGBA& color) {
    composite([&] {
        setSourceColor(color);
        cairo_paint(cr_);
    });
}

void Canvas::paintPattern(cairo_pattern_t* pattern) {
    if (!pattern || cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_pattern_t* folded = withAlphaInStops(pattern, current_.alpha);
    composite([&] {
        if (folded) {
            cairo_set_source(cr_, folded);
            cairo_paint(cr_);
        } else {
            cairo_set_source(cr_, pattern);
            cairo_paint_with_alpha(cr_, current_.alpha);
        }
    });
    if (folded)
        cairo_pattern_destroy(folded);
}

void Canvas::drawBitmap(const BitmapPtr& bitmap, const Rect& rect) {
    if (!bitmap || !drawableRect(rect))
        return;
    const Rect r = RectMath::standardized(rect);
    cairo_pattern_t* pattern = bitmapPattern(bitmap, r);
    if (!pattern)
        return;
    // Padding keeps the edge pixels sharp up to the rectangle's edge, as a bitmap drawn into a
    // rectangle has no soft border of its own.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, quality_ == ImageQuality::low ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
    composite([&] {
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
        cairo_clip(cr_);
        cairo_set_source(cr_, pattern);
        cairo_paint_with_alpha(cr_, current_.alpha);
        cairo_restore(cr_);
    });
    cairo_pattern_destroy(pattern);
}

void Canvas::strokePathWith(const Path& path, const std::function<void()>& fill) {
    if (path.isEmpty())
        return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (!appendPath(path, PathUse::stroke)) {
        cairo_restore(cr_);
        return;
    }
    // The paint is only needed where the stroke can reach.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_new_path(cr_);
    if (!(x1 > x0) || !(y1 > y0)) {
        cairo_restore(cr_);
        return;
    }
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_);

    stack_.push_back({EntryKind::plain, current_, nullptr, {}});
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    current_.blend = BlendMode::normal;
    fill();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    current_ = stack_.back().saved;
    stack_.pop_back();

    composite([&] {
        cairo_new_path(cr_);
        appendPath(path, PathUse::stroke);
        cairo_set_source(cr_, group);
        cairo_stroke(cr_);
    });
    cairo_pattern_destroy(group);
    cairo_restore(cr_);
}

void Canvas::composite(const std::function<void()>& draw) {
    if (current_.blend != BlendMode::linearBurn || !hasPixelAccess()) {
        draw();
        return;
    }
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    draw();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    compositeGroup(group, 1, BlendMode::linearBurn);
    cairo_pattern_destroy(group);
}

void Canvas::compositeGroup(cairo_pattern_t* group, double alpha, BlendMode blend) {
    if (blend == BlendMode::linearBurn) {
        cairo_surface_t* source = nullptr;
        cairo_pattern_get_surface(group, &source);
        cairo_surface_t* target = cairo_get_group_target(cr_);
        if (isArgbImage(source) && isArgbImage(target)) {
            compositePlusDarker(source, target, alpha);
            return;
        }
        // Not on an image surface (a PDF page): multiply, the nearest darkening Cairo has.
    }
    cairo_save(cr_);
    cairo_set_operator(cr_, cairoOperator(blend));
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, unit(alpha));
    cairo_restore(cr_);
}

void Canvas::beginTransparencyLayer(const Rect& bounds) {
    stack_.push_back({EntryKind::layer, current_, nullptr, {}});
    cairo_save(cr_);
    clipToRect(bounds);
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    current_ = State{};
}

void Canvas::beginMaskedGroup(const BitmapPtr& mask, const Rect& rect) {
    stack_.push_back({EntryKind::mask, current_, mask, RectMath::standardized(rect)});
    cairo_save(cr_);
    if (!mask || mask->format() != PixelFormat::a8 || !drawableRect(rect)) {
        // A mask that cannot be laid lets nothing through; the group still balances the restore.
        clipToNothing();
        stack_.back().mask = nullptr;
    } else {
        clipToRect(rect);
    }
    if (!hasPixelAccess()) {
        // A vector page cannot be read back as a backdrop; the drawing is isolated instead.
        stack_.back().isolated = true;
        cairo_push_group(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        return;
    }
    cairo_surface_t* below = cairo_get_group_target(cr_);
    cairo_push_group(cr_);
    // Start from what is already there, so that the later drawing blends with it as it would
    // without the mask; the mask then decides how much of the result replaces it.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, below, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

bool Canvas::hasPixelAccess() const {
    cairo_surface_t* target = cairo_get_target(cr_);
    return target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE;
}

Rect Canvas::deviceClipBounds() const {
    const Rect user = clipBounds();
    if (user.isNull())
        return Rect::null();
    return ctm().apply(user);
}

bool Canvas::appendPath(const Path& path, PathUse use) {
    for (const Point& p : path.points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    // Cairo keeps device coordinates in 24.8 fixed point (about ±8.4 million pixels) and drops what
    // lies beyond; well inside that range a path goes over as it is.
    constexpr double safeRange = 1 << 21;
    const AffineTransform toDevice = ctm();
    const Rect reach = toDevice.apply(path.controlPointBounds());
    if (reach.minX() >= -safeRange && reach.maxX() <= safeRange && reach.minY() >= -safeRange &&
        reach.maxY() <= safeRange) {
        appendToCairo(path, cr_);
        return true;
    }
    Rect visible = deviceClipBounds();
    if (visible.isNull())
        return true; // nothing can show: an empty path draws the same
    visible = RectMath::intersection(visible, Rect{{-safeRange / 2, -safeRange / 2}, {safeRange, safeRange}});
    if (visible.isNull())
        return true;
    // A stroke reaches half its width (more at mitred corners and square caps) from its path, in
    // device pixels; the cut edges must stay beyond that from what shows.
    double margin = 4;
    if (use == PathUse::stroke) {
        const double scale = std::max(std::hypot(toDevice.a, toDevice.b), std::hypot(toDevice.c, toDevice.d));
        const double halfWidth = cairo_get_line_width(cr_) / 2 * scale;
        margin += 2 * halfWidth * std::max(cairo_get_miter_limit(cr_), 1.5);
    }
    const Path clipped = clippedToBox(path.transformed(toDevice), visible, margin,
                                      use == PathUse::stroke ? ClipUse::stroke : ClipUse::fill);
    // The cut path is in device pixels; the pen of a stroke still follows the user transform, which
    // Cairo reads when it strokes, not when the path is made.
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    appendToCairo(clipped, cr_);
    cairo_set_matrix(cr_, &user);
    return true;
}

} // namespace pelto
