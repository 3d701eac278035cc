#pragma once

// Tuning values of the GPU renderer, taken from the process environment in one place so that the
// rest of the renderer (and tests) deal with plain values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelto::GPU {

struct RendererTuning {
    /// Pixels per kernel thread: 1, 2, 4, 8 or 16.
    int span = 8;
    /// Print one statistics line per target.
    bool logKinds = false;
    /// Band the edges of commands with many edges.
    bool banding = true;
    /// Commands with more edges than this are banded.
    std::int64_t bandMinEdges = 6;
    /// Print what renders cost.
    bool log = false;
    /// Draw subtrees without miniatures.
    bool noMiniatures = false;

    bool operator==(const RendererTuning&) const = default;

    /// The value of a variable, none when it is not set.
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    /// The tuning that the variables "PELTO_GPU_SPAN", "PELTO_GPU_KINDS", "PELTO_GPU_NOBAND",
    /// "PELTO_GPU_BANDMIN", "PELTO_GPU_LOG" and "PELTO_GPU_NOMINIATURES" give.
    [[nodiscard]] static RendererTuning fromEnvironment(const Lookup& lookup);
    /// The process environment's tuning, read once.
    [[nodiscard]] static const RendererTuning& process();
};

} // namespace pelto::GPU
