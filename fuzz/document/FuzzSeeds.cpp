// Writes the seed inputs of the document harnesses into the folder given: a document file with an
// image, layers as JSON, peers' batches of a few edits, and small PNG, JPEG, WebP, GIF, BMP and TIFF
// files.
//
//     fuzz-document-seeds <folder>      makes <folder>/<harness>/... for documentfile, layer, merge, image

#include "FuzzFixture.h"

#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/NodeJsonObject.h"
#include "core/document/file/StoredZip.h"
#include "core/document/sync/DocumentSync.h"
#include "render/image/ImageCodec.h"

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pelto;
namespace fs = std::filesystem;

void writeSeed(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeSeed(const fs::path& folder, const std::string& name, const std::string& text) {
    writeSeed(folder, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

/// A 16 × 12 gradient with some transparency.
BitmapPtr sampleBitmap() {
    std::shared_ptr<Bitmap> bitmap = Bitmap::create(16, 12);
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x) {
            const std::uint32_t alpha = x < 8 ? 0xFF : 0x80;
            const std::uint32_t red = static_cast<std::uint32_t>(x * 16) * alpha / 255;
            const std::uint32_t green = static_cast<std::uint32_t>(y * 20) * alpha / 255;
            bitmap->row32(y)[x] = alpha << 24 | red << 16 | green << 8;
        }
    return bitmap;
}

/// A BMP file: the file header, a `headerSize`-byte info header with the fields of the 40-byte one
/// (and `headerMasks` where V2 and later headers keep them), then `between` (masks or a palette) and
/// the pixel bytes.
std::vector<std::uint8_t> bmpSeed(std::uint32_t headerSize, std::int32_t width, std::int32_t height,
                                  int bitCount, std::uint32_t compression,
                                  const std::vector<std::uint8_t>& between,
                                  const std::vector<std::uint8_t>& pixels,
                                  const std::vector<std::uint32_t>& headerMasks = {}) {
    std::vector<std::uint8_t> out(14 + headerSize);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, std::uint32_t(out.size() + between.size() + pixels.size()), 4);
    put(10, std::uint32_t(out.size() + between.size()), 4);
    put(14, headerSize, 4);
    put(18, std::uint32_t(width), 4);
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, std::uint32_t(bitCount), 2);
    put(30, compression, 4);
    for (std::size_t i = 0; i < headerMasks.size(); ++i)
        put(54 + 4 * i, headerMasks[i], 4);
    out.insert(out.end(), between.begin(), between.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

/// A TIFF of 8-bit RGB written by libtiff into `folder`: `width` × `height` pixels in tiles of
/// `tile` × `tile` (strips of `tile` rows when not `tiled`), interleaved or in planes, each block's data
/// holding `stored` decoded bytes (a gradient; all of the block when 0).
struct TIFFSeed {
    std::uint32_t width = 24, height = 20, tile = 16;
    bool tiled = true, planes = false;
    std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
    std::size_t stored = 0;
};

void writeTIFFSeed(const fs::path& folder, const std::string& name, const TIFFSeed& seed) {
    fs::create_directories(folder);
    TIFF* out = TIFFOpen((folder / name).c_str(), "w");
    if (!out)
        return;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, seed.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, seed.height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_COMPRESSION, seed.compression);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, seed.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (seed.tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, seed.tile);
        TIFFSetField(out, TIFFTAG_TILELENGTH, seed.tile);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, seed.tile);
    }
    TIFFWriteBufferSetup(out, nullptr, 1 << 16);
    const tmsize_t blockBytes = seed.tiled ? TIFFTileSize(out) : TIFFStripSize(out);
    const std::size_t bytes = seed.stored ? seed.stored : std::size_t(blockBytes);
    std::vector<std::uint8_t> block(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        block[i] = static_cast<std::uint8_t>(i * 7 / 3);
    const std::uint32_t blocks = seed.tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    for (std::uint32_t b = 0; b < blocks; ++b)
        (void)(seed.tiled ? TIFFWriteEncodedTile(out, b, block.data(), tmsize_t(bytes))
                          : TIFFWriteEncodedStrip(out, b, block.data(), tmsize_t(bytes)));
    TIFFClose(out);
}

void tiffSeeds(const fs::path& folder) {
    writeTIFFSeed(folder, "tiles.tif", {});
    writeTIFFSeed(folder, "tiles-lzw.tif", {.compression = COMPRESSION_LZW});
    writeTIFFSeed(folder, "planes.tif",
                  {.tiled = false, .planes = true, .compression = COMPRESSION_PACKBITS});
    writeTIFFSeed(folder, "tile-planes.tif", {.planes = true, .compression = COMPRESSION_NONE});
    // A few bytes that claim one tile, or a strip of each plane, of 16,384 × 8,192 pixels: refused
    // before anything is reserved for the pixels they cannot decode to.
    writeTIFFSeed(
        folder, "one-tile-claimed.tif",
        {.width = 16384, .height = 8192, .tile = 16384, .compression = COMPRESSION_LZW, .stored = 4096});
    writeTIFFSeed(
        folder, "planes-claimed.tif",
        {.width = 16384, .height = 8192, .tile = 8192, .tiled = false, .planes = true, .stored = 4096});
}

void imageSeeds(const fs::path& folder) {
    const BitmapPtr bitmap = sampleBitmap();
    if (auto png = ImageCodec::encodePNG(*bitmap))
        writeSeed(folder, "sample.png", *png);
    if (auto jpeg = ImageCodec::encodeJPEG(*bitmap, 0.8))
        writeSeed(folder, "sample.jpg", *jpeg);
    if (auto webp = ImageCodec::encodeWebP(*bitmap, 0.8))
        writeSeed(folder, "sample.webp", *webp);
    // BMP's run-length forms with every escape (end of row, delta, literal stretch, end of picture),
    // and bit-field pixels with alpha, top-down.
    const std::vector<std::uint8_t> palette{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    writeSeed(folder, "rle8.bmp", bmpSeed(40, 6, 3, 8, 1, palette, {3, 1, 0, 3, 2, 3, 0, 0, 0, 0, 0,
                                                                    2, 2, 0, 4, 3, 0, 0, 6, 2, 0, 1}));
    writeSeed(folder, "rle4.bmp",
              bmpSeed(40, 6, 2, 4, 2, palette, {6, 0x12, 0, 0, 0, 5, 0x01, 0x23, 0x10, 0, 0, 1}));
    // Run-length pictures that claim tens of millions of pixels in a few bytes, the kind the image
    // fuzzer found decoded whole for a 64-pixel thumbnail: their thumbnails cost about their own size.
    writeSeed(folder, "rle4-wide.bmp",
              bmpSeed(40, 50'331'654, 2, 4, 2, palette, {255, 0x12, 0, 0, 255, 0x21, 0, 1}));
    writeSeed(folder, "rle4-tall.bmp",
              bmpSeed(40, 6, 15'277'058, 4, 2, palette, {6, 0x12, 0, 0, 6, 0x21, 0, 1}));
    // The image fuzzer's 53-byte GIF: a 4 × 2 picture on a logical screen of 8,447 × 9,767.
    writeSeed(folder, "small-on-huge-screen.gif",
              std::vector<std::uint8_t>{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0xFF, 0x20, 0x23, 0x26, 0x27,
                                        0x51, 0x08, 0x2C, 0x20, 0x00, 0x05, 0x00, 0x04, 0x00, 0x02, 0x00,
                                        0xE1, 0x00, 0x05, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x46, 0x3F,
                                        0x25, 0x20, 0x00, 0x05, 0x00, 0xE1, 0x00, 0x02, 0x00, 0x05, 0x00,
                                        0x04, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01});
    writeSeed(folder, "bitfields.bmp",
              bmpSeed(124, 2, -2, 32, 3, {}, {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 64, 9, 9, 9, 0},
                      {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
    tiffSeeds(folder);
}

void documentSeeds(const fs::path& folder) {
    Document doc = fuzzing::fixtureDocument();
    writeSeed(folder, "plain.pelt", DocumentFile::containerData(doc));
    if (auto png = ImageCodec::encodePNG(*sampleBitmap())) {
        const ImageAssetPtr image = doc.addImage(*png);
        const NodeID box = doc.children(doc.children(doc.pages().front()).front()).front();
        doc.mutate(box, [&](Node& n) {
            Paint paint;
            paint.imageHash = image->hash();
            n.fills.write().push_back(paint);
        });
        image->setPreview(*png);
        writeSeed(folder, "image.pelt", DocumentFile::containerData(doc));
    }
    // A damaged tree: a page listed twice, a page under its own frame, two layers naming each other.
    DocumentFile::Payload damaged = DocumentFile::payload(fuzzing::fixtureDocument());
    for (Node& n : damaged.nodes) {
        if (n.kind == NodeKind::page && !damaged.nodes.empty())
            n.parent = damaged.nodes[1].id;
        if (n.kind == NodeKind::rectangle)
            n.parent = n.id;
    }
    damaged.pages.push_back(damaged.pages.front());
    const std::string damagedText = DocumentFile::encodePayload(damaged);
    const std::vector<StoredZip::Entry> entries{
        {"mimetype",
         {reinterpret_cast<const std::uint8_t*>(DocumentFile::mimeType.data()),
          DocumentFile::mimeType.size()}},
        {"document.json", {reinterpret_cast<const std::uint8_t*>(damagedText.data()), damagedText.size()}}};
    writeSeed(folder, "damaged.pelt", StoredZip::write(entries));
    writeSeed(folder, "pretty.pelt",
              DocumentFile::containerData(fuzzing::fixtureDocument(),
                                          std::vector<DocumentFile::ExtraEntry>{{"cloud.json", {'{', '}'}}}));
}

void layerSeeds(const fs::path& folder) {
    const Document doc = fuzzing::fixtureDocument();
    int i = 0;
    for (NodeID id : doc.allNodeIDs()) {
        const Node& n = *doc.find(id);
        writeSeed(folder, "compact-" + std::to_string(i), writeJson(encodeJson(n)));
        writeSeed(folder, "full-" + std::to_string(i), writeJson(Json(jsonObject(n))));
        ++i;
    }
}

void mergeSeeds(const fs::path& folder) {
    const Document base = fuzzing::fixtureDocument();
    const NodeID page = base.pages().front();
    const NodeID frame = base.children(page).front();
    const std::vector<std::pair<std::string, std::function<void(Document&)>>> edits{
        {"rename", [&](Document& d) { d.mutate(frame, [](Node& n) { n.name = "Renamed"; }); }},
        {"create", [&](Document& d) { d.create(NodeKind::star, "Star", frame); }},
        {"move", [&](Document& d) { d.move(d.children(frame).front(), page, std::nullopt); }},
        {"delete", [&](Document& d) { d.remove(d.children(frame).back()); }},
        {"page", [&](Document& d) { d.addPage("Page 3"); }},
        {"style",
         [&](Document& d) {
             Style style;
             style.id = "S:00000001";
             style.name = "Accent";
             d.styles.write().emplace(style.id, style);
         }},
    };
    for (const auto& [name, edit] : edits) {
        Document peer = base;
        peer.setClientID(9);
        const Document before = peer;
        edit(peer);
        const std::set<NodeID> ids = peer.takeChanges().ids();
        const std::vector<NodeID> changed(ids.begin(), ids.end());
        if (const std::optional<SyncBatch> batch = DocumentSync::makeBatch(peer, before, changed))
            writeSeed(folder, name + ".json", writeJson(encodeJson(*batch)));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    documentSeeds(root / "documentfile");
    layerSeeds(root / "layer");
    mergeSeeds(root / "merge");
    imageSeeds(root / "image");
    return 0;
}
