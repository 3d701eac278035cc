#pragma once

// Pictures of components for lists (the Assets tab, the swap-instance panel): each list owns one
// store and asks it, while drawing, for a component's image. The store answers at once with what it
// has and, when that picture is older than the document, renders a fresh one from a copy of the
// document on its own thread ("pelto.thumbnails"), one render at a time, then announces `changed`.
//
// The scale follows the area the exporter draws, not the component's box, so a small component with
// a far-away child costs no more than about 320 pixels on the longer side: never a giant bitmap kept
// for as long as the list lives.
//
//     ThumbnailStore thumbs;
//     connect(&thumbs, &ThumbnailStore::changed, list, [list] { list->update(); });
//     if (auto image = thumbs.image(id, editor)) painter.drawImage(rect, *image);

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace pelto {

class Editor;
class SerialQueue;

class ThumbnailStore final : public QObject {
    Q_OBJECT
public:
    /// The label of the thread that renders.
    static constexpr const char* queueLabel = "pelto.thumbnails";
    /// Pixels on the longer side of an area of 40 points or more.
    static constexpr double longerSide = 320;
    static constexpr double maxScale = 8;
    static constexpr double minScale = 0.05;
    /// No picture is made larger than this on a side, whatever the scale floor says.
    static constexpr double maxPixelSide = 2048;

    explicit ThumbnailStore(QObject* parent = nullptr);
    /// Renders still queued finish without effect; one that is running is waited for.
    ~ThumbnailStore() override;

    /// The component's picture, possibly one of an older revision, or none yet; starts a render when
    /// the picture is older than the editor's revision and none is pending. Main thread.
    [[nodiscard]] std::optional<QImage> image(NodeID id, const Editor& editor);

    /// The pixels per point for a component of `area`'s size: 8 up to 1 point, then 320 over
    /// the longer side, never below 0.05, and never more than `maxPixelSide` pixels on a side.
    [[nodiscard]] static double scale(Size area);

    /// Components whose render is queued or running.
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    /// Renders started since the store was made.
    [[nodiscard]] std::size_t renderCount() const { return renders_; }
    /// Blocks until every render queued so far has run (their results arrive on the next turns).
    void waitUntilIdle();

Q_SIGNALS:
    /// A render finished, with or without an image: lists draw again and ask again.
    void changed();

private:
    void finished(NodeID id, std::int64_t revision, std::optional<QImage> image);

    std::unordered_map<NodeID, QImage> images_;
    std::unordered_map<NodeID, std::int64_t> stamp_;
    std::set<NodeID> pending_;
    std::size_t renders_ = 0;
    /// Cleared when the store goes, so queued renders turn into nothing.
    std::shared_ptr<std::atomic<bool>> alive_;
    /// Last, so that it stops (and joins) before anything else of the store goes.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace pelto
