#include "services/MemoryPressure.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace pelto {

MemoryPressure::MemoryPressure(QObject* parent)
    : MemoryPressure("/proc/pressure/memory", defaultStall, defaultWindow, parent) {}

MemoryPressure::MemoryPressure(const std::filesystem::path& file, unsigned stall, unsigned window, QObject* parent)
    : QObject(parent) {
    fd_ = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const std::string trigger = "some " + std::to_string(stall) + " " + std::to_string(window);
    // The trigger includes its terminating zero, as the kernel's interface asks.
    if (::write(fd_, trigger.c_str(), trigger.size() + 1) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The kernel reports a crossed threshold as an exceptional condition (POLLPRI) on the file.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Q_EMIT pressured(); });
}

MemoryPressure::~MemoryPressure() {
    if (notifier_)
        notifier_->setEnabled(false);
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace pelto
