#include "base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pelto::RegularFile {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Contents read(const std::filesystem::path& path, Links links, std::uint64_t sizeLimit,
              const TailCheck& tail) {
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer that never comes.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const Descriptor file{::open(path.c_str(), flags)};
    if (file.fd < 0)
        return {std::nullopt, errno};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return {std::nullopt, errno};
    if (S_ISDIR(info.st_mode))
        return {std::nullopt, EISDIR};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, EINVAL};
    if (static_cast<std::uint64_t>(info.st_size) > sizeLimit)
        return {std::nullopt, EFBIG};
    if (tail.check) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        std::vector<std::uint8_t> last(
            static_cast<std::size_t>(std::min<std::uint64_t>(size, tail.tailBytes)));
        std::size_t got = 0;
        while (got < last.size()) {
            const ssize_t n = ::pread(file.fd, last.data() + got, last.size() - got,
                                      static_cast<off_t>(size - last.size() + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return {std::nullopt, errno};
            if (n == 0)
                break; // the file shrank: the check sees what there is
            got += static_cast<std::size_t>(n);
        }
        last.resize(got);
        tail.check(last, size);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, errno};
        if (n == 0)
            return {std::move(bytes), 0};
        if (bytes.size() + static_cast<std::size_t>(n) > sizeLimit)
            return {std::nullopt, EFBIG}; // the file grew while it was read
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace pelto::RegularFile
