#include "mcp/ImageFiles.h"

#include "mcp/AsciiText.h"
#include "mcp/ToolValues.h"

#include "render/image/ImageCodec.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pelto::ImageFiles {

namespace {

Json failure(const std::string& reason) {
    return {{"error", reason}};
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::vector<std::string> pathsIn(const Json& arguments) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::vector<const Json*> stack{&arguments};
    while (!stack.empty()) {
        const Json* value = stack.back();
        stack.pop_back();
        if (value->is_array()) {
            for (const Json& e : *value)
                stack.push_back(&e);
            continue;
        }
        if (!value->is_object())
            continue;
        auto type = value->find("type");
        if (type != value->end() && type->is_string() && asciiLower(type->get<std::string>()) == "image") {
            for (const char* key : {"path", "file"}) {
                auto it = value->find(key);
                if (it == value->end())
                    continue;
                if (auto path = JSONValue::string(*it)) {
                    if (seen.insert(*path).second)
                        out.push_back(*path);
                    break;
                }
            }
        }
        for (auto it = value->begin(); it != value->end(); ++it)
            if (it->is_structured())
                stack.push_back(&*it);
    }
    return out;
}

std::string expandedPath(const std::string& path) {
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home)
            return std::string(home) + path.substr(1);
    }
    return path;
}

std::optional<std::string> imageProblem(std::span<const std::uint8_t> bytes) {
    // Measured as the document will measure it: a size of zero would place a picture that never draws.
    const std::optional<Size> size = ImageCodec::pixelSize(bytes);
    if (!size || size->width <= 0 || size->height <= 0)
        return "not a PNG, JPEG, WebP, GIF, TIFF, HEIC, AVIF or BMP image";
    if (!ImageCodec::thumbnail(bytes, 1))
        return "the image data is damaged or too large to decode";
    return std::nullopt;
}

Json read(const std::string& path) {
    const std::string expanded = expandedPath(path);
    // Non-blocking, so that opening a FIFO without a writer returns at once instead of waiting.
    Descriptor file{::open(expanded.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
        return failure(errno == ENOENT ? "no such file" : "the file cannot be opened");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return failure("not a regular file");
    if (info.st_size > maxBytes)
        return failure("larger than 32 MiB");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure("the file cannot be read");
        if (got == 0)
            break; // shrank while being read: take what is there
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (auto problem = imageProblem(bytes))
        return failure(*problem);
    return {{"bytes", Json::binary(std::move(bytes))}};
}

void load(std::vector<std::string> paths, std::function<void(Json)> done) {
    QThreadPool::globalInstance()->start([paths = std::move(paths), done = std::move(done)] {
        Json files = Json::object();
        for (const std::string& path : paths)
            files[path] = read(path);
        // Back on the main thread through the application object, which outlives every context.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, files = std::move(files)]() mutable { done(std::move(files)); }, Qt::QueuedConnection);
    });
}

} // namespace pelto::ImageFiles
