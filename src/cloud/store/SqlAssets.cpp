#include "cloud/store/SqlBackend.h"

#include "base/PortableSHA256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace pelto::cloud {

namespace {

constexpr auto kPrivateFolder = std::filesystem::perms::owner_all;

/// The bytes of `path`, which is ours: a cached asset the store wrote.
std::optional<std::string> readCached(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof())
        return std::nullopt;
    return std::move(s).str();
}

/// Writes `bytes` to a new file at `path`, readable by this user alone; false when it cannot. The file
/// must not exist: nothing already there, a link included, is followed or overwritten.
bool writeNewPrivateFile(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    const auto digest =
        PortableSHA256::digest(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (auto b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool isAssetName(std::string_view name) {
    return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void makePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::error_code ec;
    // Narrowing a folder someone else owns fails; it is then left as it is.
    std::filesystem::permissions(folder, kPrivateFolder, std::filesystem::perm_options::replace, ec);
}

std::string SqlBackend::storeAsset(const std::string& owner, const std::string& zone,
                                   const std::string& bytes) {
    std::string hash = sha256Hex(bytes);
    db().query("INSERT INTO assets (owner, zone, hash, data) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (owner, zone, hash) DO NOTHING",
               {owner, zone, hash, Bytes{bytes}});
    return hash;
}

std::optional<std::filesystem::path> SqlBackend::assetFile(const std::string& owner, const std::string& zone,
                                                           const std::string& hash) {
    // The name becomes a path below: only a content hash can, which names a file in the cache and
    // nowhere else.
    if (!isAssetName(hash))
        return std::nullopt;
    // Readable only through the zone the record was read from, which the caller may read: a cached
    // copy fetched for another zone or account is handed out only when this zone holds it too.
    if (db().query("SELECT 1 FROM assets WHERE owner = ?1 AND zone = ?2 AND hash = ?3", {owner, zone, hash})
            .empty())
        return std::nullopt;
    makePrivateFolder(options_.assetCache);
    const auto path = options_.assetCache / hash;
    // Checked once, the copy is trusted until it goes (a cleaned cache): then it is written again.
    if (checkedAssets_.count(hash) && std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
        return path;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) {
        // Written by an earlier run, or by an earlier version that did not check what it wrote.
        if (auto bytes = readCached(path); bytes && sha256Hex(*bytes) == hash) {
            checkedAssets_.insert(hash);
            return path;
        }
    }
    auto rows = db().query("SELECT data FROM assets WHERE owner = ?1 AND zone = ?2 AND hash = ?3",
                           {owner, zone, hash});
    if (rows.empty())
        return std::nullopt;
    const std::string bytes = rows[0].blob(0);
    if (sha256Hex(bytes) != hash)
        return std::nullopt;
    const auto temp = options_.assetCache / (hash + "." + randomHex(4) + ".part");
    if (!writeNewPrivateFile(temp, bytes)) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return std::nullopt;
    }
    checkedAssets_.insert(hash);
    return path;
}

} // namespace pelto::cloud
