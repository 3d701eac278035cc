#include "base/Nesting.h"

#include <cstdint>
#include <vector>

namespace pelto {

std::optional<std::size_t> jsonTooDeepAt(std::string_view text, int maxDepth) noexcept {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped byte can neither end the string nor open a container
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

/// Reads one CBOR head at `at`: its major type and argument (a length, a count or a value). False
/// when the bytes end inside it or its additional information is reserved.
bool readHead(std::string_view bytes, std::size_t& at, int& major, int& info, std::uint64_t& argument) {
    if (at >= bytes.size())
        return false;
    const auto first = static_cast<std::uint8_t>(bytes[at++]);
    major = first >> 5;
    info = first & 31;
    if (info < 24) {
        argument = static_cast<std::uint64_t>(info);
        return true;
    }
    if (info == 31) // indefinite length, or the break that ends one
        return true;
    if (info > 27)
        return false;
    const std::size_t size = std::size_t{1} << (info - 24);
    if (bytes.size() - at < size)
        return false;
    argument = 0;
    for (std::size_t k = 0; k < size; ++k)
        argument = (argument << 8) | static_cast<std::uint8_t>(bytes[at++]);
    return true;
}

/// What is left of an open container: items still to come, or `indefinite` until its break.
constexpr std::uint64_t indefinite = ~std::uint64_t{0};

} // namespace

bool cborNestsWithin(std::string_view bytes, int maxDepth) noexcept {
    std::vector<std::uint64_t> open; // one entry a level, on the heap, so the walk never recurses
    std::size_t at = 0;
    bool indefiniteString = false; // inside the chunks of an indefinite byte or text string
    do {
        int major = 0, info = 0;
        std::uint64_t argument = 0;
        if (!readHead(bytes, at, major, info, argument))
            return false;
        if (info == 31 && major == 7) { // a break ends an indefinite string or container
            if (indefiniteString)
                indefiniteString = false;
            else if (!open.empty() && open.back() == indefinite)
                open.pop_back();
            else
                return false;
        } else if (indefiniteString) {
            // Only definite chunks of the string's own kind may stand inside it.
            if (info == 31 || (major != 2 && major != 3) || bytes.size() - at < argument)
                return false;
            at += static_cast<std::size_t>(argument);
            continue;
        } else {
            switch (major) {
            case 0:
            case 1:
            case 7:
                if (info == 31)
                    return false;
                break;
            case 2:
            case 3:
                if (info == 31) {
                    indefiniteString = true;
                    continue;
                }
                if (bytes.size() - at < argument)
                    return false;
                at += static_cast<std::size_t>(argument);
                break;
            case 4:
            case 5:
            case 6: {
                if (static_cast<int>(open.size()) >= maxDepth)
                    return false;
                std::uint64_t items = argument;
                if (major == 6)
                    items = 1; // a tag wraps the one item after it
                else if (info == 31)
                    items = indefinite;
                else if (major == 5 && items > (indefinite - 1) / 2)
                    return false;
                else if (major == 5)
                    items *= 2;
                // An empty container is complete at once; it counts for depth all the same.
                if (items != 0) {
                    open.push_back(items);
                    continue;
                }
                break;
            }
            }
        }
        // An item ended: it completes the containers that were waiting only for it.
        while (!open.empty() && open.back() != indefinite && --open.back() == 0)
            open.pop_back();
    } while (!open.empty() || indefiniteString);
    return at == bytes.size();
}

} // namespace pelto
