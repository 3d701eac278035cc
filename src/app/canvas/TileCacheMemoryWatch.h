#pragma once

// Memory pressure as the kernel reports it through pressure-stall information. A trigger written to
// the memory pressure file ("some 150000 1000000": tasks stalled on memory for 150 ms within one
// second) makes the file report POLLPRI each time the threshold is crossed; a thread of the watch's own
// waits for that and calls the watch's handler, which the tile cache turns into a trim() queued to
// the main thread. Where the kernel offers no such trigger (no file, accounting switched off, every
// trigger refused) there is no watch and no thread: the tiles are then only trimmed by their own caps.
//
//     auto watch = MemoryPressureWatch::start(openPressureFile(), [] { /* any thread */ });
//     // null when the kernel offers nothing; destroying it stops and joins its thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace pelto {

/// The memory pressure file, or a script of one in tests.
class PressureFile {
public:
    enum class Wait {
        /// The trigger fired.
        pressure,
        /// `interrupt()` was called.
        stopped,
        /// The file reported an error; no more events will come.
        failed,
    };
    virtual ~PressureFile() = default;
    /// The file's text, none when it cannot be read.
    [[nodiscard]] virtual std::optional<std::string> read() = 0;
    /// Writes one trigger; false when the kernel refuses it.
    virtual bool write(std::string_view trigger) = 0;
    /// Blocks until the armed trigger fires, `interrupt()` is called or the file fails.
    virtual Wait wait() = 0;
    /// Ends a `wait` running on another thread (and every later one) with `stopped`. Any thread.
    virtual void interrupt() = 0;
};

/// The kernel's memory pressure file at `path`, open for reading and writing; null when it cannot be
/// opened (no such file, pressure accounting not built in).
[[nodiscard]] std::unique_ptr<PressureFile> openPressureFile(const char* path = "/proc/pressure/memory");
/// The file a tile cache watches unless told otherwise: the kernel's, or the one PELTO_MEMORY_PRESSURE_FILE
/// names; null when that variable is set empty (the test programs: their pictures must not depend on
/// what else the machine is running).
[[nodiscard]] std::unique_ptr<PressureFile> openSystemPressureFile();

class MemoryPressureWatch {
public:
    /// The triggers tried in order: 150 ms of stall within a 1 s window, then the same share in a 2 s
    /// window, since kernels refuse windows that are not whole multiples of 2 s to unprivileged
    /// processes.
    static constexpr std::string_view triggers[] = {"some 150000 1000000", "some 300000 2000000"};

    /// True when `text` is the pressure file of a kernel that accounts memory stalls: it has a line
    /// "some avg10=… avg60=… avg300=… total=…" whose numbers read.
    [[nodiscard]] static bool accountsStalls(std::string_view text);

    /// A watch calling `onPressure` on its own thread ("pelto.memory") each time `file` reports
    /// pressure; null when `file` is null, does not account stalls or refuses every trigger.
    [[nodiscard]] static std::unique_ptr<MemoryPressureWatch> start(std::unique_ptr<PressureFile> file,
                                                                    std::function<void()> onPressure);

    /// Stops and joins the thread: `onPressure` is never called after this returns.
    ~MemoryPressureWatch();
    MemoryPressureWatch(const MemoryPressureWatch&) = delete;
    MemoryPressureWatch& operator=(const MemoryPressureWatch&) = delete;

    /// The trigger the file accepted.
    [[nodiscard]] std::string_view trigger() const { return trigger_; }

private:
    MemoryPressureWatch(std::unique_ptr<PressureFile> file, std::string_view trigger,
                        std::function<void()> onPressure);

    std::unique_ptr<PressureFile> file_;
    std::string_view trigger_;
    std::thread thread_;
};

} // namespace pelto
