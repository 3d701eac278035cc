#include "app/shell/SelfTestArgs.h"

#include "app/shell/AppLaunch.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace pelto::SelfTest {

std::optional<std::filesystem::path> directory(const std::vector<std::string>& args) {
    const std::optional<std::string> value = AppLaunch::value(args, "--selftest");
    if (!value)
        return std::nullopt;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(*value, error);
    return error ? std::filesystem::path(*value) : folder;
}

bool requested(const std::vector<std::string>& args) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--selftest") != args.end();
}

std::optional<std::filesystem::path> importFile(const std::vector<std::string>& args) {
    const std::optional<std::string> value = AppLaunch::value(args, "--import");
    if (!value)
        return std::nullopt;
    return std::filesystem::path(*value);
}

bool has(const std::vector<std::string>& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

std::optional<std::vector<std::string>> onlyPieces(const std::vector<std::string>& args) {
    const std::optional<std::string> value = AppLaunch::value(args, "--selftest-only");
    if (!value)
        return std::nullopt;
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(*value);
    while (std::getline(in, piece, ','))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

std::vector<std::size_t> keptSteps(const std::vector<std::string>& names,
                                   const std::optional<std::vector<std::string>>& pieces) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool matches =
            !pieces || std::any_of(pieces->begin(), pieces->end(), [&](const std::string& p) {
                return names[i].find(p) != std::string::npos;
            });
        if (i == 0 || matches)
            kept.push_back(i);
    }
    return kept;
}

std::string snapshotName(int number, std::string_view name) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    return prefix + std::string(name) + ".png";
}

std::string quotedList(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? ", \"" : "\"") + entries[i] + "\"";
    return text + "]";
}

std::string decimal(double value) {
    // Whole numbers keep one decimal; others print as short as they read back.
    char buffer[64];
    if (value == static_cast<double>(static_cast<long long>(value)))
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::size_t p95Index(std::size_t count) {
    if (count == 0)
        return 0;
    // Whole-number arithmetic: 0.95 has no exact binary form, and ⌊n × 0.95⌋ must not slip below.
    return std::min(count - 1, count * 95 / 100);
}

std::string reportLine(std::string_view name, std::vector<double> series) {
    if (series.empty())
        return {};
    std::sort(series.begin(), series.end());
    const double average =
        std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer, "bench: %.*s — avg %.2f ms, p95 %.2f ms, max %.2f ms per frame (main thread)",
        static_cast<int>(name.size()), name.data(), average, series[p95Index(series.size())], series.back());
    return buffer;
}

} // namespace pelto::SelfTest
