#pragma once

// Engine side of a font, for the text code's own .cpp files only: HarfBuzz for shaping and
// advances, FreeType for outlines and metrics. Not part of the module's interface.

#include "render/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <mutex>

namespace pelto {

/// The bytes and HarfBuzz face of one face of a file, shared by every size of it.
struct FaceData;

class FontImpl {
public:
    /// A font of the described face; nullptr when the file cannot be read or is not a font.
    /// Variations whose tag the face has no axis for are kept in variations() but change nothing.
    [[nodiscard]] static FontRef make(const FontDescriptor& descriptor, double size,
                                      std::vector<FontVariation> variations);

    ~FontImpl();

    /// HarfBuzz font at the face's own units (scale = units per em), immutable and so safe to
    /// shape with from any thread. Multiply its positions by unitScale() for points.
    [[nodiscard]] hb_font_t* hbFont() const { return hbFont_; }
    [[nodiscard]] double unitScale() const { return size_ / upem_; }

private:
    friend class Font;

    FontImpl() = default;
    void readMetrics();

    FontDescriptor descriptor_;
    double size_ = 0;
    double upem_ = 1000;
    std::vector<FontVariation> variations_;
    FontMetrics metrics_;
    bool color_ = false;
    std::shared_ptr<FaceData> faceData_;
    hb_font_t* hbFont_ = nullptr;
    // FreeType faces are not safe for concurrent use: loading a glyph writes the face's slot.
    FT_Face ftFace_ = nullptr;
    mutable std::mutex ftMutex_;
};

} // namespace pelto
