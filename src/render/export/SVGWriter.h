#pragma once

// Writes a layer and its subtree as SVG elements: geometry as path data in each layer's own
// coordinates under nested transform groups, fills as solid colours, gradients and image patterns,
// strokes as filled outline paths, text as glyph outlines, clipping frames as clip paths, procedural
// shader effects as embedded PNG images. Nothing else of a layer is written: shadows, blurs, overlays,
// glass, blend modes, layout grids and prototype data are left out, and a mask layer is written as an
// ordinary layer.
//
// The writer walks the tree once, depth first, appending element text to `body` and definitions
// (gradients, patterns, clip paths) to `defs`. Generated ids share one counter, so the ids of one
// document read paint1, clip2, paint3 ... in order of creation. `Exporter::svg` wraps the result in
// the document skeleton.
//
// One writer belongs to one call and one thread. It reads the document it borrows and, for shader
// images, the shared shader-image cache, which locks itself.

#include "core/document/tree/Document.h"
#include "core/model/Effect.h"
#include "core/model/Geometry.h"
#include "core/model/Paint.h"
#include "render/path/Path.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class ImageAsset;
class TextLayoutResult;
struct ShapePath;

struct SVGWriter {
    /// The document being exported; borrowed for the writer's lifetime.
    const Document& doc;
    /// Write each layer's name as the `id` attribute of its group.
    bool includeIDs = false;
    /// The element text written so far.
    std::string body;
    /// The definitions written so far.
    std::string defs;
    /// The last number used for a generated id; the next id takes counter + 1.
    std::int64_t counter = 0;

    SVGWriter(const Document& doc, bool includeIDs) : doc(doc), includeIDs(includeIDs) {}

    /// Appends the layer in `box` and its subtree to `body`. A hidden layer writes nothing. A layer
    /// already being written further up (a damaged tree whose children lead back to an ancestor) is
    /// not entered again.
    void node(const NodeBox& box);

    /// An SVG paint value for `paint` over the reference box `rect`, and the opacity the painted
    /// element must carry; definitions are added as needed. Nothing for a pattern paint, or an image
    /// paint whose image is not in the document.
    struct PaintValue {
        std::string value;
        double opacity = 1;
        bool operator==(const PaintValue&) const = default;
    };
    [[nodiscard]] std::optional<PaintValue> paintRef(const Paint& paint, const Rect& rect);

    /// Path data: each element's command letter followed directly by its coordinates ("M0 0L1 0L1 1Z").
    [[nodiscard]] static std::string pathData(const Path& path);

    /// A number rounded to thousandths, halves away from zero: whole values as integers ("12", "-3",
    /// "0", never "-0"), others as C's "%g" would (six significant digits) but independent of the
    /// process's locale. Numbers with no integer form are written so that every SVG reader still
    /// accepts them: not a number as "0", infinities as the largest double, and whole values of
    /// magnitude 2^63 or more in exponent form.
    [[nodiscard]] static std::string num(double v);
    static void appendNum(std::string& out, double v);

    /// "matrix(a b c d tx ty)", each by `num`.
    [[nodiscard]] static std::string matrix(const AffineTransform& t);

    /// Definitions that several elements share (the data of each image, each colour glyph's
    /// picture), written before `defs`. Their ids have counters of their own ("source1",
    /// "glyph1"), so sharing leaves the numbering of the other ids as it is.
    [[nodiscard]] const std::string& sharedDefs() const { return sharedDefs_; }

private:
    [[nodiscard]] std::string nextID(const char* prefix);
    void writeGradient(const Paint& paint, const Rect& rect, const std::string& id);
    /// The pattern content that shows `asset` over `rect`, fitted or filling.
    void writePatternImage(const ImageAsset& asset, const Rect& rect, bool fit);
    /// The id of the shared element that carries the asset's data, written on first use.
    const std::string& imageSource(const ImageAsset& asset);
    /// The layer's stroke as a filled band, cut to the inside or outside of the shape as aligned.
    void writeStroke(const Node& n, const ShapePath& shape);
    /// A text layer's stroke along its glyph outlines `d` (path data).
    void writeTextStroke(const Node& n, const std::string& d);
    /// The colour glyphs of a laid-out text, each placed by a reference to its shared picture.
    void writeColorGlyphs(const TextLayoutResult& layout);
    struct GlyphPicture {
        std::string id;
        /// The picture's top-left corner from the glyph's origin.
        Point offset;
    };

    void writeShaderImage(const Effect& effect, const Size& size, const std::string& fillData, bool evenOdd);
    /// One path of data `d` for each visible paint of `paints`, filled with that paint.
    void writePaintedPaths(const std::vector<Paint>& paints, const Rect& rect, const std::string& d,
                           bool evenOdd);

    /// The layers being written, outermost first.
    std::vector<NodeID> walk_;
    std::string sharedDefs_;
    /// The clips and masks that cut aligned strokes, numbered on their own.
    int strokeCuts_ = 0;
    /// Image hash to the id of the element carrying its data.
    std::map<std::string, std::string> sources_;
    /// Font face, size and glyph to the glyph's shared picture.
    std::map<std::string, GlyphPicture> glyphs_;
};

} // namespace pelto
