#pragma once

// Pictures of frames for the prototype player. A render runs off the main thread on a document copy
// taken at the request; every caller asking for the same picture while it renders joins that one
// render. Finished pictures are kept until the count limit (64) or the byte budget is passed, oldest
// stored first out: a picture found in the cache does not become younger.
//
// A picture is keyed on the layer, on both its subtree stamp and its box serial (an edit of the
// layer itself draws a new serial right after the stamps, so folding the two numbers into one could
// let two different edits share a key), on the scale level and on the rectangle.
//
// Completions of renders arrive on the main thread by queued calls on the cache; a cached picture is
// handed over before `image` returns. Callers guard their completions (QPointer) themselves.
//
//     ProtoRenderCache cache(ProtoRenderCache::sceneRenderer());
//     cache.image(doc, frame, contentRect, 2.0, [view = QPointer(this)](const QImage& picture) { ... });

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QImage>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace pelto {

class Document;
struct RenderOptions;

class ProtoRenderCache final : public QObject {
    Q_OBJECT
public:
    /// Draws `node` of `doc` covering `rect` (layer coordinates) at `scale` pixels per point; a null
    /// image when it cannot. Called on worker threads.
    using Renderer = std::function<QImage(const Document& doc, NodeID node, const Rect& rect, double scale)>;
    /// Runs a job off the main thread; the cache's own pool when none is given.
    using Runner = std::function<void(std::function<void()> job)>;
    using Completion = std::function<void(const QImage& picture)>;

    struct Limits {
        std::size_t pictures = 64;
        /// Pictures of 8192² pixels are 256 MiB each: the count alone would allow 16 GiB. A quarter
        /// of a GiB holds sixteen 1280 × 800 frames at ratio 2.
        std::size_t bytes = std::size_t{256} << 20;
    };

    struct Key {
        NodeID node;
        std::uint64_t stamp = 0;
        std::uint64_t serial = 0;
        int level = 0;
        Rect rect;
        bool operator==(const Key&) const = default;
        bool operator<(const Key& other) const;
    };

    explicit ProtoRenderCache(Renderer renderer, Runner runner = {});
    ProtoRenderCache(Renderer renderer, Runner runner, Limits limits);
    ~ProtoRenderCache() override;

    /// The renderer of the application: the scene renderer into a Cairo image, the side limited to
    /// 8192 pixels, without layout grids, nothing dropped for being small.
    [[nodiscard]] static Renderer sceneRenderer();
    /// The scene renderer's picture of `node` covering `rect` at `scale`, with shaders at `time`.
    [[nodiscard]] static QImage renderScene(const Document& doc, NodeID node, const Rect& rect, double scale,
                                            double time);
    /// Draws `node` of `doc` covering `rect` at `scale` into `picture`, a cleared premultiplied ARGB32
    /// image of `pixelSize(rect, scale)`, with `options` but without layout grids and with nothing
    /// dropped for being small. False, the picture untouched, when cairo cannot draw into it.
    static bool drawScene(QImage& picture, const Document& doc, NodeID node, const Rect& rect, double scale,
                          RenderOptions options);
    /// A picture without a single see-through pixel is marked as such (its format becomes RGB32,
    /// the bytes unchanged): the player then copies it instead of blending it, and need not clear
    /// what lies under it.
    static void markOpaque(QImage& picture);
    /// Runs `job` on the render threads (shader frames, which bypass the table of pictures).
    void run(std::function<void()> job);
    /// The quantised scale level: ceil(8 × log2(max(scale, 0.02))).
    [[nodiscard]] static int level(double scale);
    [[nodiscard]] static double levelScale(int level);
    /// The scale a render of `rect` uses at `level`: no side past 8192 pixels.
    [[nodiscard]] static double renderScale(const Rect& rect, int level);

    /// The bitmap of `rect` at `scale`: each side rounded up, at least one pixel.
    [[nodiscard]] static QSize pixelSize(const Rect& rect, double scale);

    /// Asks for the picture of `node` in its present state in `doc`, covering `rect`, at `scale`.
    void image(const Document& doc, NodeID node, const Rect& rect, double scale, Completion completion);

    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] std::size_t bytes() const;
    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] bool contains(const Key& key) const;
    [[nodiscard]] static Key keyFor(const Document& doc, NodeID node, const Rect& rect, double scale);

private:
    void finished(const Key& key, const QImage& picture);

    Renderer renderer_;
    Runner runner_;
    Limits limits_;
    std::unique_ptr<QThreadPool> pool_;
    mutable std::mutex lock_;
    std::map<Key, QImage> images_;
    std::vector<Key> order_;
    std::size_t bytes_ = 0;
    std::map<Key, std::vector<Completion>> pending_;
};

} // namespace pelto
