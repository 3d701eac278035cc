#include "render/text/Font.h"
#include "render/text/Font_p.h"

#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace pelto {

struct FaceData {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;

    FaceData() = default;
    FaceData(const FaceData&) = delete;
    FaceData& operator=(const FaceData&) = delete;
    ~FaceData() {
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

namespace {

// One FreeType library for the process. Faces may be created and destroyed from any thread, which
// FreeType allows only one at a time per library.
struct FreeType {
    FT_Library library = nullptr;
    std::mutex mutex;

    static FreeType& shared() {
        static FreeType* instance = [] {
            auto* ft = new FreeType;
            if (FT_Init_FreeType(&ft->library) != 0)
                ft->library = nullptr;
            return ft;
        }();
        return *instance;
    }
};

// Faces stay mapped for the life of the process once used: the fonts in use are few, and every
// size and axis setting of a face shares one mapping and one HarfBuzz face.
std::shared_ptr<FaceData> faceData(const std::string& file, unsigned faceIndex) {
    static std::mutex mutex;
    // Never destroyed: a drawing thread may still ask for a face while the process exits.
    static auto& faces = *new std::map<std::pair<std::string, unsigned>, std::shared_ptr<FaceData>>;
    std::lock_guard lock(mutex);
    auto key = std::pair{file, faceIndex};
    if (auto it = faces.find(key); it != faces.end())
        return it->second;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob)
        return nullptr;
    auto data = std::make_shared<FaceData>();
    data->blob = blob;
    data->face = hb_face_create(blob, faceIndex);
    if (hb_face_get_glyph_count(data->face) == 0)
        return nullptr;
    hb_face_make_immutable(data->face);
    faces.emplace(key, data);
    return data;
}

class OutlineWalk {
public:
    OutlineWalk(OutlineSink& sink, double scale) : sink_(sink), scale_(scale) {}

    void run(FT_Outline& outline) {
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            auto* self = static_cast<OutlineWalk*>(user);
            self->closeOpen();
            self->sink_.moveTo(self->point(to));
            self->open_ = true;
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            auto* self = static_cast<OutlineWalk*>(user);
            self->sink_.lineTo(self->point(to));
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
            auto* self = static_cast<OutlineWalk*>(user);
            self->sink_.quadTo(self->point(control), self->point(to));
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            auto* self = static_cast<OutlineWalk*>(user);
            self->sink_.cubicTo(self->point(c1), self->point(c2), self->point(to));
            return 0;
        };
        FT_Outline_Decompose(&outline, &funcs, this);
        closeOpen();
    }

private:
    Point point(const FT_Vector* v) const {
        return {static_cast<double>(v->x) * scale_, static_cast<double>(v->y) * scale_};
    }
    void closeOpen() {
        if (open_)
            sink_.close();
        open_ = false;
    }

    OutlineSink& sink_;
    double scale_;
    bool open_ = false;
};

// The top of a glyph's outline in font units, for faces that do not state their cap or x height.
std::optional<double> glyphTop(hb_font_t* font, char32_t codePoint) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font, codePoint, &glyph))
        return std::nullopt;
    hb_glyph_extents_t extents{};
    if (!hb_font_get_glyph_extents(font, glyph, &extents))
        return std::nullopt;
    return static_cast<double>(extents.y_bearing);
}

} // namespace

FontRef FontImpl::make(const FontDescriptor& descriptor, double size, std::vector<FontVariation> variations) {
    FreeType& ft = FreeType::shared();
    if (!ft.library || !(size > 0) || !std::isfinite(size))
        return nullptr;
    auto data = faceData(descriptor.file, descriptor.index & 0xFFFFu);
    if (!data)
        return nullptr;

    std::unique_ptr<FontImpl> d(new FontImpl);
    d->descriptor_ = descriptor;
    d->size_ = size;
    std::sort(variations.begin(), variations.end(),
              [](const FontVariation& a, const FontVariation& b) { return a.tag < b.tag; });
    d->variations_ = std::move(variations);
    d->faceData_ = data;

    unsigned int blobLength = 0;
    const char* bytes = hb_blob_get_data(data->blob, &blobLength);
    {
        std::lock_guard lock(ft.mutex);
        if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes),
                               static_cast<FT_Long>(blobLength), static_cast<FT_Long>(descriptor.index),
                               &d->ftFace_) != 0) {
            d->ftFace_ = nullptr;
            return nullptr;
        }
    }
    FT_Face face = d->ftFace_;
    d->upem_ = face->units_per_EM > 0 ? face->units_per_EM : hb_face_get_upem(data->face);
    // A size of one pixel per font unit makes FreeType's 26.6 outline coordinates font units × 64.
    if (FT_IS_SCALABLE(face))
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(d->upem_ * 64), 72, 72);
    d->color_ = FT_HAS_COLOR(face);

    d->hbFont_ = hb_font_create(data->face);

    // Axis values: the face's defaults, then its named instance, then the asked values clamped to
    // each axis's range, applied alike to the shaper and to the outlines.
    unsigned axisCount = hb_ot_var_get_axis_count(data->face);
    if (axisCount > 0) {
        std::vector<hb_ot_var_axis_info_t> axes(axisCount);
        unsigned n = axisCount;
        hb_ot_var_get_axis_infos(data->face, 0, &n, axes.data());
        std::vector<float> coords(axisCount);
        for (unsigned i = 0; i < n; ++i)
            coords[i] = axes[i].default_value;
        if (unsigned instance = descriptor.index >> 16; instance > 0) {
            unsigned count = axisCount;
            hb_ot_var_named_instance_get_design_coords(data->face, instance - 1, &count, coords.data());
        }
        for (const FontVariation& v : d->variations_)
            for (unsigned i = 0; i < n; ++i)
                if (axes[i].tag == v.tag)
                    coords[i] = std::clamp(static_cast<float>(v.value), axes[i].min_value, axes[i].max_value);
        hb_font_set_var_coords_design(d->hbFont_, coords.data(), axisCount);
        if (FT_HAS_MULTIPLE_MASTERS(face)) {
            std::vector<FT_Fixed> fixed(axisCount);
            for (unsigned i = 0; i < axisCount; ++i)
                fixed[i] = static_cast<FT_Fixed>(std::lround(coords[i] * 65536.0));
            FT_Set_Var_Design_Coordinates(face, axisCount, fixed.data());
        }
    }
    hb_font_make_immutable(d->hbFont_);
    d->readMetrics();
    return FontRef(new Font(std::move(d)));
}

void FontImpl::readMetrics() {
    FT_Face face = ftFace_;
    const double s = unitScale();
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const bool hasOS2 = os2 && os2->version != 0xFFFFu;

    double ascent = 0, descent = 0, gap = 0;
    if (hasOS2 && (os2->fsSelection & (1u << 7))) { // USE_TYPO_METRICS
        ascent = os2->sTypoAscender;
        descent = -os2->sTypoDescender;
        gap = os2->sTypoLineGap;
    } else if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0)) {
        ascent = hhea->Ascender;
        descent = -hhea->Descender;
        gap = hhea->Line_Gap;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
        gap = face->height - face->ascender + face->descender;
    }

    FontMetrics& m = metrics_;
    m.unitsPerEm = upem_;
    m.ascent = ascent * s;
    m.descent = descent * s;
    m.leading = std::max(gap, 0.0) * s;

    double capHeight = hasOS2 && os2->version >= 2 ? os2->sCapHeight : 0;
    if (capHeight <= 0)
        capHeight = glyphTop(hbFont_, U'H').value_or(ascent * 0.7);
    double xHeight = hasOS2 && os2->version >= 2 ? os2->sxHeight : 0;
    if (xHeight <= 0)
        xHeight = glyphTop(hbFont_, U'x').value_or(capHeight * 0.7);
    m.capHeight = capHeight * s;
    m.xHeight = xHeight * s;

    // The post table's values as they stand (FreeType's own face fields move the position by half
    // the thickness).
    double underlinePosition = post ? post->underlinePosition : face->underline_position;
    double underlineThickness = post ? post->underlineThickness : face->underline_thickness;
    if (underlineThickness <= 0)
        underlineThickness = upem_ / 20;
    m.underlinePosition = underlinePosition * s;
    m.underlineThickness = underlineThickness * s;
    m.strikeoutPosition = (hasOS2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutPosition : xHeight / 2) * s;
    m.strikeoutThickness = (hasOS2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : underlineThickness) * s;
    m.italicAngle = post ? static_cast<double>(post->italicAngle) / 65536.0 : 0;
}

FontImpl::~FontImpl() {
    hb_font_destroy(hbFont_);
    if (ftFace_) {
        FreeType& ft = FreeType::shared();
        std::lock_guard lock(ft.mutex);
        FT_Done_Face(ftFace_);
    }
}

Font::Font(std::unique_ptr<FontImpl> d) : d_(std::move(d)) {}
Font::~Font() = default;

const FontDescriptor& Font::descriptor() const {
    return d_->descriptor_;
}
double Font::size() const {
    return d_->size_;
}
const std::vector<FontVariation>& Font::variations() const {
    return d_->variations_;
}
const FontMetrics& Font::metrics() const {
    return d_->metrics_;
}
bool Font::hasColorGlyphs() const {
    return d_->color_;
}
std::size_t Font::glyphCount() const {
    return hb_face_get_glyph_count(d_->faceData_->face);
}

std::optional<std::uint32_t> Font::glyph(char32_t codePoint) const {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(d_->hbFont_, codePoint, &glyph))
        return std::nullopt;
    return glyph;
}

double Font::advance(std::uint32_t glyph) const {
    return hb_font_get_glyph_h_advance(d_->hbFont_, glyph) * d_->unitScale();
}

bool Font::outline(std::uint32_t glyph, OutlineSink& sink) const {
    FT_Face face = d_->ftFace_;
    if (!FT_IS_SCALABLE(face) || glyph >= static_cast<std::uint32_t>(face->num_glyphs))
        return false;
    std::lock_guard lock(d_->ftMutex_);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0)
        return false;
    OutlineWalk(sink, d_->unitScale() / 64.0).run(slot->outline);
    return true;
}

bool Font::operator==(const Font& other) const {
    return this == &other || (d_->descriptor_.file == other.d_->descriptor_.file &&
                              d_->descriptor_.index == other.d_->descriptor_.index &&
                              d_->size_ == other.d_->size_ && d_->variations_ == other.d_->variations_);
}

std::size_t Font::hash() const {
    std::size_t h = std::hash<std::string>{}(d_->descriptor_.file);
    auto mix = [&h](std::size_t v) { h = (h ^ v) * 1099511628211u; };
    mix(d_->descriptor_.index);
    mix(std::hash<double>{}(d_->size_));
    for (const FontVariation& v : d_->variations_) {
        mix(v.tag);
        mix(std::hash<double>{}(v.value + 0.0));
    }
    return h;
}

} // namespace pelto
