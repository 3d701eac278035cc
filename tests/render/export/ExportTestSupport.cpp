#include "ExportTestSupport.h"

#include "render/image/ImageCodec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace pelto::exporttest {

std::optional<std::string> findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::string missingTool(const std::string& name) {
    return name + " is not installed; scripts/install-deps.sh installs the export checkers";
}

std::optional<ToolResult> runTool(const std::string& program, const std::vector<std::string>& args) {
    ScratchFolder scratch;
    const std::string outputPath = (scratch.path() / "output").string();

    std::vector<std::string> argv0{program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status))
        return std::nullopt;
    ToolResult result;
    result.exitCode = WEXITSTATUS(status);
    if (auto bytes = scratch.read("output"))
        result.output.assign(bytes->begin(), bytes->end());
    return result;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelto-export-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write(const std::string& name,
                                           std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::filesystem::path ScratchFolder::write(const std::string& name, const std::string& text) const {
    return write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> ScratchFolder::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<Difference> compare(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != PixelFormat::argb32 ||
        b.format() != PixelFormat::argb32)
        return std::nullopt;
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const std::uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                const int delta = std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF));
                sum += delta;
                d.worst = std::max(d.worst, delta);
            }
        }
    d.mean = sum / (4.0 * a.width() * a.height());
    return d;
}

BitmapPtr overWhite(const Bitmap& bitmap) {
    std::shared_ptr<Bitmap> out = bitmap.copy();
    if (!out)
        return nullptr;
    for (int y = 0; y < out->height(); ++y)
        for (std::uint32_t* p = out->row32(y); p != out->row32(y) + out->width(); ++p) {
            const std::uint32_t inverse = 255 - (*p >> 24);
            const auto channel = [&](int shift) { return (*p >> shift & 0xFF) + inverse; };
            *p = packARGB(255, channel(16), channel(8), channel(0));
        }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Channels& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Channels channels(const Bitmap& bitmap, int x, int y) {
    const std::uint32_t p = bitmap.pixel(x, y);
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
}

BitmapPtr decode(std::span<const std::uint8_t> data) {
    return ImageCodec::thumbnail(data, 1 << 15);
}

} // namespace pelto::exporttest
