#include "gpu/RendererTuning.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace pelto::GPU {
namespace {

// A decimal integer with an optional sign and nothing else; none for anything else (including a
// number that does not fit).
std::optional<std::int64_t> decimal(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

RendererTuning RendererTuning::fromEnvironment(const Lookup& lookup) {
    RendererTuning t;
    if (const auto span = lookup("PELTO_GPU_SPAN")) {
        const std::optional<std::int64_t> n = decimal(*span);
        if (n && (*n == 1 || *n == 2 || *n == 4 || *n == 8 || *n == 16))
            t.span = int(*n);
    }
    t.logKinds = lookup("PELTO_GPU_KINDS").has_value();
    t.banding = !lookup("PELTO_GPU_NOBAND").has_value();
    if (const auto min = lookup("PELTO_GPU_BANDMIN"))
        if (const std::optional<std::int64_t> n = decimal(*min))
            t.bandMinEdges = *n;
    t.log = lookup("PELTO_GPU_LOG").has_value();
    t.noMiniatures = lookup("PELTO_GPU_NOMINIATURES").has_value();
    return t;
}

const RendererTuning& RendererTuning::process() {
    static const RendererTuning tuning =
        fromEnvironment([](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            if (!value)
                return std::nullopt;
            return std::string(value);
        });
    return tuning;
}

} // namespace pelto::GPU
