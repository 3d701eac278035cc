#pragma once

// Helpers of the importer's tests: byte strings, a scratch folder, and running the command-line tools
// that serve as oracles (zstd, zip, unzip, bsdtar, 7z, python3, node).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace pelto::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void put16(Bytes& out, std::uint32_t v);
void put32(Bytes& out, std::uint32_t v);
void put64(Bytes& out, std::uint64_t v);
void append(Bytes& out, std::span<const std::uint8_t> bytes);
void append(Bytes& out, std::string_view text);

/// Random bytes of a few kinds that compressors treat differently.
enum class DataKind { random, text, runs, mixed };
[[nodiscard]] Bytes sampleData(DataKind kind, std::size_t size, std::uint32_t seed);

/// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

[[nodiscard]] Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Whether a program of that name is on the PATH.
[[nodiscard]] bool haveTool(const std::string& name);
/// Runs a shell command; its standard output, or nothing when it exits with a failure.
[[nodiscard]] std::optional<Bytes> run(const std::string& command);
/// The argument quoted for the shell.
[[nodiscard]] std::string quoted(const std::filesystem::path& path);

} // namespace pelto::test
