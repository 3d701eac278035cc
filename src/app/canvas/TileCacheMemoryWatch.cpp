#include "app/canvas/TileCacheMemoryWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace pelto {

namespace {

class KernelPressureFile final : public PressureFile {
public:
    KernelPressureFile(int fd, int wake) : fd_(fd), wake_(wake) {}
    ~KernelPressureFile() override {
        ::close(fd_);
        ::close(wake_);
    }
    KernelPressureFile(const KernelPressureFile&) = delete;
    KernelPressureFile& operator=(const KernelPressureFile&) = delete;

    std::optional<std::string> read() override {
        std::string text;
        char chunk[512];
        for (;;) {
            const ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(text.size()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return std::nullopt;
            }
            if (n == 0 || text.size() > 64 * 1024) {
                return text;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }

    bool write(std::string_view trigger) override {
        // The kernel reads the trigger as a C string: the terminating zero goes with it.
        const std::string line(trigger);
        ssize_t n = 0;
        do {
            n = ::write(fd_, line.c_str(), line.size() + 1);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(line.size() + 1);
    }

    Wait wait() override {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLPRI, 0}, {wake_, POLLIN, 0}};
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return Wait::failed;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                return Wait::stopped;
            }
            if ((fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
                return Wait::failed;
            }
            if ((fds[0].revents & POLLPRI) != 0) {
                return Wait::pressure;
            }
        }
    }

    void interrupt() override {
        // The counter stays non-zero, so every later wait ends at once too.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

private:
    int fd_;
    int wake_;
};

/// Reads a non-negative decimal (with an optional fraction) at the start of `text`.
bool readsNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

} // namespace

std::unique_ptr<PressureFile> openPressureFile(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<KernelPressureFile>(fd, wake);
}

std::unique_ptr<PressureFile> openSystemPressureFile() {
    const char* path = std::getenv("PELTO_MEMORY_PRESSURE_FILE");
    if (path && *path == '\0')
        return nullptr;
    return openPressureFile(path ? path : "/proc/pressure/memory");
}

bool MemoryPressureWatch::accountsStalls(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with("some ")) {
            continue;
        }
        line.remove_prefix(5);
        bool ok = true;
        for (const std::string_view key : {"avg10=", "avg60=", "avg300=", "total="}) {
            const std::size_t space = line.find(' ');
            const std::string_view field = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            ok = ok && field.starts_with(key) && readsNumber(field.substr(key.size()));
        }
        return ok;
    }
    return false;
}

std::unique_ptr<MemoryPressureWatch> MemoryPressureWatch::start(std::unique_ptr<PressureFile> file,
                                                                std::function<void()> onPressure) {
    if (!file) {
        return nullptr;
    }
    const std::optional<std::string> text = file->read();
    if (!text || !accountsStalls(*text)) {
        return nullptr;
    }
    for (const std::string_view trigger : triggers) {
        if (file->write(trigger)) {
            return std::unique_ptr<MemoryPressureWatch>(
                new MemoryPressureWatch(std::move(file), trigger, std::move(onPressure)));
        }
    }
    return nullptr;
}

MemoryPressureWatch::MemoryPressureWatch(std::unique_ptr<PressureFile> file, std::string_view trigger,
                                         std::function<void()> onPressure)
    : file_(std::move(file)), trigger_(trigger) {
    thread_ = std::thread([file = file_.get(), onPressure = std::move(onPressure)] {
        pthread_setname_np(pthread_self(), "pelto.memory");
        while (file->wait() == PressureFile::Wait::pressure) {
            onPressure();
        }
    });
}

MemoryPressureWatch::~MemoryPressureWatch() {
    file_->interrupt();
    thread_.join();
}

} // namespace pelto
