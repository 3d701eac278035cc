#include "core/model/BindingKey.h"

#include <charconv>

namespace pelto::BindKey {

namespace {

std::string built(std::string_view prefix, std::int64_t i, std::string_view suffix = {}) {
    std::string key(prefix);
    key += std::to_string(i);
    key += suffix;
    return key;
}

/// A position piece: digits only (no sign, no spaces) and below `count`.
std::optional<std::size_t> position(std::string_view piece, std::size_t count) {
    if (piece.empty())
        return std::nullopt;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || value >= count)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

} // namespace

std::string fill(std::int64_t i) {
    return built("fills/", i);
}
std::string stroke(std::int64_t i) {
    return built("strokes/", i);
}
std::string effectColor(std::int64_t i) {
    return built("effects/", i, "/color");
}
std::string effectRadius(std::int64_t i) {
    return built("effects/", i, "/radius");
}
std::string effectSpread(std::int64_t i) {
    return built("effects/", i, "/spread");
}
std::string effectX(std::int64_t i) {
    return built("effects/", i, "/x");
}
std::string effectY(std::int64_t i) {
    return built("effects/", i, "/y");
}
std::string reactionDelay(std::int64_t r) {
    return built("reactions/", r, "/delay");
}

std::string transitionDuration(std::int64_t r, std::int64_t a) {
    return built("reactions/", r, "/actions/") + std::to_string(a) + "/duration";
}

bool isTiming(std::string_view key) {
    return key.starts_with("reactions/");
}

std::vector<std::string_view> pieces(std::string_view key) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t slash = key.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? key.size() : slash;
        if (end > start)
            out.push_back(key.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::optional<EffectSlot> effectSlot(std::string_view key, std::size_t effectCount) {
    const auto p = pieces(key);
    if (p.size() != 3 || p[0] != "effects")
        return std::nullopt;
    const auto effect = position(p[1], effectCount);
    if (!effect)
        return std::nullopt;
    const std::string_view f = p[2];
    if (f == "radius")
        return EffectSlot{*effect, EffectField::radius};
    if (f == "spread")
        return EffectSlot{*effect, EffectField::spread};
    if (f == "x")
        return EffectSlot{*effect, EffectField::x};
    if (f == "y")
        return EffectSlot{*effect, EffectField::y};
    return std::nullopt;
}

std::optional<TimingSlot> timingSlot(std::string_view key, std::span<const Reaction> reactions) {
    const auto p = pieces(key);
    if (p.empty() || p[0] != "reactions")
        return std::nullopt;
    if (p.size() == 3 && p[2] == "delay") {
        if (const auto r = position(p[1], reactions.size()))
            return TimingSlot{*r, std::nullopt};
        return std::nullopt;
    }
    if (p.size() == 5 && p[2] == "actions" && p[4] == "duration") {
        const auto r = position(p[1], reactions.size());
        if (!r)
            return std::nullopt;
        if (const auto a = position(p[3], reactions[*r].actions.size()))
            return TimingSlot{*r, *a};
    }
    return std::nullopt;
}

} // namespace pelto::BindKey
