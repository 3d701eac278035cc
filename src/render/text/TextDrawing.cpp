// The glyph outlines and the drawing of a laid-out text (the outline and drawing half of
// TextLayoutResult).

#include "core/model/RectAlgebra.h"
#include "render/path/PathCairo.h"
#include "render/text/GlyphPath.h"
#include "render/text/TextLayoutResult.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace pelto {

namespace {

// The lines a laid-out line draws, in order: its list marker, then itself.
template <class Visit> void forEachDrawable(const std::vector<LaidOutLine>& lines, Visit visit) {
    for (const LaidOutLine& line : lines) {
        if (line.marker && line.marker->line)
            visit(*line.marker->line, line.marker->origin);
        if (line.line)
            visit(*line.line, line.origin);
    }
}

// Puts a glyph outline (y upwards from its origin) at glyph position p of a line with origin o in
// the text box (y downwards).
std::optional<AffineTransform> placing(Point o, Point p) {
    const double tx = o.x + p.x, ty = o.y - p.y;
    if (!std::isfinite(tx) || !std::isfinite(ty))
        return std::nullopt;
    return AffineTransform{1, 0, 0, -1, tx, ty};
}

// The decoration rectangle of a run, in text-box coordinates; none without one.
std::optional<Rect> decoration(const TextStyle* style, const GlyphRun& run, Point o, double runX) {
    if (!style || !run.font ||
        (style->decoration != TextDecoration::underline &&
         style->decoration != TextDecoration::strikethrough))
        return std::nullopt;
    const FontMetrics& m = run.font->metrics();
    const double t = std::max(m.underlineThickness, run.font->size() * 0.0625);
    const double d = style->decoration == TextDecoration::underline ? m.underlinePosition : m.xHeight * 0.5;
    return Rect{{o.x + runX, o.y - d - t * 0.5}, {run.width, t}};
}

double firstGlyphX(const GlyphRun& run) {
    return run.positions.empty() ? run.x : run.positions.front().x;
}

// Glyph outlines and where they go, gathered before joining so that the joined path is sized once:
// appending path by path would copy the growing path at every step.
class OutlineJoin {
public:
    /// Adds the outlines of `run` on a line at `o`, leaving out those wholly outside `reach` (text-box
    /// coordinates): those of a long text that fall outside a tile or a clip leave no mark there.
    void add(const GlyphRun& run, Point o, const Rect& reach = Rect::infinite()) {
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            GlyphPathRef glyph = glyphPath(run.font, run.glyphs[g]);
            if (!glyph->path())
                continue;
            if (auto t = placing(o, run.positions[g])) {
                const Rect& b = glyph->bounds();
                if (b.isNull() || t->tx + b.maxX() < reach.minX() || t->tx + b.minX() > reach.maxX() ||
                    t->ty - b.minY() < reach.minY() || t->ty - b.maxY() > reach.maxY())
                    continue;
                verbs_ += glyph->path()->elementCount();
                points_ += glyph->path()->points().size();
                parts_.push_back({std::move(glyph), *t});
            }
        }
    }

    [[nodiscard]] Path joined() const {
        Path path;
        path.reserve(verbs_, points_);
        for (const auto& [glyph, transform] : parts_)
            path.addPath(*glyph->path(), transform);
        return path;
    }

private:
    std::vector<std::pair<GlyphPathRef, AffineTransform>> parts_;
    std::size_t verbs_ = 0;
    std::size_t points_ = 0;
};

Path runPath(const GlyphRun& run, Point o, const Rect& reach) {
    OutlineJoin join;
    join.add(run, o, reach);
    return join.joined();
}

// The extent of `cr`'s clip in its user space (the text box's), grown by `grow` and a unit besides;
// the whole plane when it cannot be told.
Rect clipReach(cairo_t* cr, double grow) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const Rect clip{{x1, y1}, {x2 - x1, y2 - y1}};
    grow += 1;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || !(x2 >= x1) ||
        !(y2 >= y1) || !std::isfinite(grow) || !(grow >= 0))
        return Rect::infinite();
    return {{clip.minX() - grow, clip.minY() - grow}, {clip.width() + 2 * grow, clip.height() + 2 * grow}};
}

// What a fill, stroke or clip of outlines can mark under `cr`'s clip: a mitred corner reaches out
// half the line's width times the miter limit; a square cap or a bevel less.
Rect reachOf(cairo_t* cr, TextDrawingMode mode) {
    return clipReach(cr, mode == TextDrawingMode::stroke
                             ? cairo_get_line_width(cr) * std::max(cairo_get_miter_limit(cr), 2.0)
                             : 0.0);
}

// Cairo's faces of font files, made once per face and kept for the life of the process.
cairo_font_face_t* cairoFace(const Font& font) {
    static std::mutex mutex;
    static auto* faces = new std::map<std::pair<std::string, unsigned>, cairo_font_face_t*>;
    const FontDescriptor& d = font.descriptor();
    std::lock_guard lock(mutex);
    auto key = std::pair{d.file, d.index};
    if (auto it = faces->find(key); it != faces->end())
        return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(d.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(d.index));
    // Without the colour flag and the configuration's defaults, Cairo loads colour glyphs as
    // nothing.
    FcPatternAddBool(pattern, FC_COLOR, font.hasColorGlyphs() ? FcTrue : FcFalse);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        face = nullptr;
    }
    faces->emplace(key, face);
    return face;
}

// Colour glyphs have no outlines: the font engine draws them.
void showColorGlyphs(cairo_t* cr, const GlyphRun& run, Point o) {
    cairo_font_face_t* face = cairoFace(*run.font);
    if (!face)
        return;
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        const double x = o.x + run.positions[g].x, y = o.y - run.positions[g].y;
        if (std::isfinite(x) && std::isfinite(y))
            glyphs.push_back({run.glyphs[g], x, y});
    }
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, run.font->size());
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_restore(cr);
}

// The picture of one colour glyph at `size`, in text units (y down), unhinted. Asked of the font
// engine once per face, size and glyph for the process (faces live as long): a long text's lines ask
// for the same few emoji again and again.
cairo_text_extents_t colorGlyphExtents(cairo_font_face_t* face, double size, unsigned long glyph) {
    using Key = std::tuple<cairo_font_face_t*, double, unsigned long>;
    static std::mutex mutex;
    static auto* known = new std::map<Key, cairo_text_extents_t>;
    const Key key{face, size, glyph};
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known->find(key); it != known->end())
            return it->second;
    }
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, size, size);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &scale, &identity, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t extents{};
    const cairo_glyph_t alone{glyph, 0, 0};
    cairo_scaled_font_glyph_extents(scaled, &alone, 1, &extents);
    cairo_scaled_font_destroy(scaled);
    const std::lock_guard lock(mutex);
    if (known->size() >= 65'536)
        known->clear(); // many sizes of many faces: start again rather than grow without bound
    known->emplace(key, extents);
    return extents;
}

// Where a line's marks may lie, relative to its origin (y down): each glyph's outline or colour
// picture where it stands, and the line's box grown by its height on every side for decorations.
Rect inkOf(const TypesetLine& line) {
    const double h = std::max(0.0, line.ascent() + line.descent());
    Rect ink{{-h, -line.ascent() - h}, {std::max(0.0, line.width()) + 2 * h, 3 * h}};
    const auto add = [&ink](double x1, double y1, double x2, double y2) {
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            ink = RectAlgebra::united(ink, Rect{{x1, y1}, {x2 - x1, y2 - y1}});
    };
    for (const GlyphRun& run : line.runs()) {
        if (!run.font)
            continue;
        cairo_font_face_t* face = run.font->hasColorGlyphs() ? cairoFace(*run.font) : nullptr;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            const Point p = run.positions[g];
            if (!face) {
                const GlyphPathRef glyph = glyphPath(run.font, run.glyphs[g]);
                if (const Rect& b = glyph->bounds(); glyph->path() && !b.isNull())
                    add(p.x + b.minX(), -p.y - b.maxY(), p.x + b.maxX(), -p.y - b.minY());
                continue;
            }
            const cairo_text_extents_t e = colorGlyphExtents(face, run.font->size(), run.glyphs[g]);
            add(p.x + e.x_bearing, -p.y + e.y_bearing, p.x + e.x_bearing + e.width,
                -p.y + e.y_bearing + e.height);
        }
    }
    return ink;
}

void drawRun(cairo_t* cr, const GlyphRun& run, Point o, const TextStyle* style, TextDrawingMode mode) {
    if (!run.font)
        return;
    const std::optional<Rect> deco =
        mode == TextDrawingMode::clip ? std::nullopt : decoration(style, run, o, firstGlyphX(run));
    if (mode == TextDrawingMode::clip) {
        // No save and restore here: the clip must outlive the call. Only the fill rule is touched,
        // and it is put back.
        const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
        cairo_new_path(cr);
        appendToCairo(runPath(run, o, reachOf(cr, mode)), cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, rule);
        return;
    }
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (mode == TextDrawingMode::fill && run.font->hasColorGlyphs()) {
        showColorGlyphs(cr, run, o);
    } else {
        appendToCairo(runPath(run, o, reachOf(cr, mode)), cr);
        if (mode == TextDrawingMode::fill)
            cairo_fill(cr);
        else
            cairo_stroke(cr);
    }
    if (deco && std::isfinite(deco->origin.x) && std::isfinite(deco->origin.y) &&
        std::isfinite(deco->size.width)) {
        cairo_rectangle(cr, deco->origin.x, deco->origin.y, deco->size.width, deco->size.height);
        // A stroked run gets an outlined decoration, like its glyphs.
        if (mode == TextDrawingMode::fill)
            cairo_fill(cr);
        else
            cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace

Path TextLayoutResult::outlines() const {
    OutlineJoin join;
    forEachDrawable(lines_, [&](const TypesetLine& line, Point o) {
        for (const GlyphRun& run : line.runs())
            if (run.font)
                join.add(run, o);
    });
    return join.joined();
}

std::optional<std::vector<StyledOutline>> TextLayoutResult::runOutlines() const {
    std::vector<StyledOutline> out;
    bool colour = false;
    forEachDrawable(lines_, [&](const TypesetLine& line, Point o) {
        for (const GlyphRun& run : line.runs()) {
            if (colour || !run.font)
                continue;
            if (run.font->hasColorGlyphs()) {
                colour = true;
                return;
            }
            const TextStyle* style = styleOf(run);
            for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
                const GlyphPathRef glyph = glyphPath(run.font, run.glyphs[g]);
                if (!glyph->path() || glyph->path()->isEmpty())
                    continue;
                if (auto t = placing(o, run.positions[g]))
                    out.push_back({style, glyph->path()->transformed(*t)});
            }
            if (!run.glyphs.empty())
                if (auto deco = decoration(style, run, o, firstGlyphX(run)))
                    out.push_back({style, Path::rect(*deco)});
        }
    });
    if (colour)
        return std::nullopt;
    return out;
}

std::vector<TextLayoutResult::ColorGlyph> TextLayoutResult::colorGlyphs() const {
    std::vector<ColorGlyph> out;
    forEachDrawable(lines_, [&](const TypesetLine& line, Point o) {
        for (const GlyphRun& run : line.runs()) {
            if (!run.font || !run.font->hasColorGlyphs())
                continue;
            for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
                const Point origin{o.x + run.positions[g].x, o.y - run.positions[g].y};
                if (std::isfinite(origin.x) && std::isfinite(origin.y))
                    out.push_back({run.font, run.glyphs[g], origin});
            }
        }
    });
    return out;
}

Rect TextLayoutResult::colorGlyphBounds(const ColorGlyph& glyph) {
    cairo_font_face_t* face = glyph.font ? cairoFace(*glyph.font) : nullptr;
    const double size = glyph.font ? glyph.font->size() : 0;
    if (!face || !(size > 0) || !std::isfinite(size))
        return Rect::null();
    cairo_matrix_t fontMatrix, identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
    cairo_font_options_destroy(options);
    Rect bounds = Rect::null();
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS) {
        const cairo_glyph_t one{glyph.glyph, 0, 0};
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(font, &one, 1, &e);
        if (e.width > 0 && e.height > 0)
            bounds = Rect{{e.x_bearing, e.y_bearing}, {e.width, e.height}};
    }
    cairo_scaled_font_destroy(font);
    return bounds;
}

void TextLayoutResult::drawColorGlyph(cairo_t* cr, const ColorGlyph& glyph) {
    if (!cr || !glyph.font)
        return;
    GlyphRun run;
    run.font = glyph.font;
    run.glyphs = {glyph.glyph};
    run.positions = {Point{0, 0}};
    showColorGlyphs(cr, run, {0, 0});
}

void TextLayoutResult::draw(cairo_t* cr, const RunPainter& body, double reach) const {
    if (!cr || !body)
        return;
    const Rect clip = clipReach(cr, reach);
    forEachDrawable(lines_, [&](const TypesetLine& line, Point o) {
        // Most lines of a long text fall outside a tile: their thousands of runs would each cost a
        // round of the body's paints for no mark.
        const Rect& ink = line.ink([&line] { return inkOf(line); });
        if (o.x + ink.maxX() < clip.minX() || o.x + ink.minX() > clip.maxX() ||
            o.y + ink.maxY() < clip.minY() || o.y + ink.minY() > clip.maxY())
            return;
        for (const GlyphRun& run : line.runs()) {
            const TextStyle* style = styleOf(run);
            const Rect extent{{firstGlyphX(run), 0}, {run.width, 0}};
            const DrawGlyphs drawGlyphs = [&](TextDrawingMode mode) { drawRun(cr, run, o, style, mode); };
            body(style, extent, drawGlyphs);
        }
    });
}

} // namespace pelto
