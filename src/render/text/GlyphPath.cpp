#include "render/text/GlyphPath.h"
#include "render/text/OutlineSink.h"

namespace pelto {

namespace {

class PathSink final : public OutlineSink {
public:
    explicit PathSink(Path& path) : path_(path) {}
    void moveTo(Point p) override { path_.moveTo(p); }
    void lineTo(Point p) override { path_.lineTo(p); }
    void quadTo(Point control, Point p) override { path_.quadTo(control, p); }
    void cubicTo(Point c1, Point c2, Point p) override { path_.curveTo(c1, c2, p); }
    void close() override { path_.close(); }

private:
    Path& path_;
};

constexpr std::size_t shardCount = 64;
constexpr std::int64_t shardCapacity = 781;

} // namespace

GlyphPathCache& glyphPaths() {
    static GlyphPathCache* cache =
        new GlyphPathCache(shardCapacity * static_cast<std::int64_t>(shardCount), shardCount);
    return *cache;
}

GlyphPathRef glyphPath(const FontRef& font, std::uint32_t glyph) {
    if (!font || glyph > 0xFFFFu)
        return std::make_shared<const GlyphPath>(std::nullopt);
    GlyphKey key{font, static_cast<std::uint16_t>(glyph)};
    if (auto hit = glyphPaths().get(key))
        return *hit;
    Path path;
    PathSink sink(path);
    auto made = std::make_shared<const GlyphPath>(
        font->outline(glyph, sink) ? std::optional<Path>(std::move(path)) : std::nullopt);
    glyphPaths().set(key, made, 1);
    return made;
}

} // namespace pelto
