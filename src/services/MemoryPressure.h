#pragma once

// Tells when the machine runs short of memory, so that caches which only save time can let go. On
// Linux this is a pressure-stall trigger on /proc/pressure/memory: the kernel wakes the watcher when
// tasks waited for memory for `stall` out of every `window` microseconds. Where the kernel has no
// such file or refuses the trigger, the watcher never fires (`isWatching` says which).
//
// Lives on the main thread; `pressured` is delivered there.

#include <QObject>

#include <filesystem>

class QSocketNotifier;

namespace pelto {

class MemoryPressure final : public QObject {
    Q_OBJECT
public:
    /// 150 ms of stalls in 2 s: a machine that is short of memory, not one that briefly paged in.
    /// Unprivileged triggers need a window that is a multiple of two seconds.
    static constexpr unsigned defaultStall = 150'000;
    static constexpr unsigned defaultWindow = 2'000'000;

    explicit MemoryPressure(QObject* parent = nullptr);
    /// A trigger on `file` (tests; other pressure files such as a cgroup's memory.pressure).
    MemoryPressure(const std::filesystem::path& file, unsigned stall, unsigned window, QObject* parent = nullptr);
    ~MemoryPressure() override;

    [[nodiscard]] bool isWatching() const { return fd_ >= 0; }

Q_SIGNALS:
    void pressured();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pelto
