#pragma once

// The export section's live picture of one layer: a checkerboard box 144 high in which the layer is
// drawn at most 512 pixels on its longer side, redrawn off the main thread whenever the document's
// revision moves on (at most every 0.3 s).
//
// Renders are stamped with the layer and revision they were asked for, and only the answer of the
// latest request is shown: an older render that arrives late, or one of the layer shown before, is
// dropped, so the picture never goes back to a previous state.

#include "core/model/NodeID.h"
#include "render/image/Bitmap.h"
#include "ui/foundation/Derived.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace pelto {

class Document;
class Editor;

class ExportPreview final : public QWidget {
public:
    static constexpr int boxHeight = 144;
    /// Draws a layer at a scale; any thread. Tests put a slow one in.
    using Renderer = std::function<BitmapPtr(const Document&, NodeID, double)>;

    ExportPreview(Editor& editor, NodeID id, QWidget* parent = nullptr);
    ~ExportPreview() override;

    /// Shows another layer: drawn even at an unchanged revision.
    void setNode(NodeID id);
    [[nodiscard]] NodeID node() const { return id_; }
    [[nodiscard]] const std::optional<QImage>& image() const { return image_; }
    /// Renders asked for and not yet answered.
    [[nodiscard]] int pending() const { return pending_; }
    void setRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
    void setPool(QThreadPool* pool) { pool_ = pool; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(std::int64_t revision);
    void finished(std::uint64_t request, std::optional<QImage> image);

    Editor& editor_;
    NodeID id_;
    std::unique_ptr<Derived<std::int64_t>> tick_;
    std::optional<QImage> image_;
    std::int64_t rendered_ = -1;
    std::uint64_t latest_ = 0;
    int pending_ = 0;
    Renderer renderer_;
    QThreadPool* pool_ = nullptr;
};

} // namespace pelto
