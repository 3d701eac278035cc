#pragma once

// What the tile cache's sources share: growing a page rectangle, distances, and the queued call by
// which a job's result reaches the cache on the main thread.

#include "app/canvas/TileCache.h"

#include "core/model/Geometry.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <utility>

namespace pelto::tilecache {

inline Rect grown(const Rect& r, double by) {
    return inset(r, -by, -by);
}

inline double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

/// Runs `fn` on the main thread with the cache, or not at all once the cache is gone.
template <typename Fn> void onMainThread(QPointer<TileCache> cache, Fn fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cache, fn = std::move(fn)]() mutable {
            if (cache) {
                fn(*cache);
            }
        },
        Qt::QueuedConnection);
}

} // namespace pelto::tilecache
