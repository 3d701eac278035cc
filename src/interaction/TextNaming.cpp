#include "interaction/TextNaming.h"

#include "core/coding/Utf16.h"
#include "interaction/TextBoundaries.h"

namespace pelto::TextNaming {

namespace {

// The first `count` whole characters of `text`.
std::u16string_view leading(std::u16string_view text, std::size_t count) {
    std::int64_t cut = 0;
    for (std::size_t taken = 0; taken < count && cut < static_cast<std::int64_t>(text.size()); ++taken)
        cut = TextBoundaries::composedEnd(text, cut);
    return text.substr(0, static_cast<std::size_t>(cut));
}

} // namespace

std::string nameAfter(std::u16string_view characters) {
    for (std::u16string_view rest = characters; !rest.empty();) {
        const std::size_t end = rest.find(u'\n');
        if (const std::u16string_view line = rest.substr(0, end); !line.empty())
            return toUtf8(leading(line, nameLength));
        if (end == std::u16string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    return "Text";
}

std::optional<std::string> followingName(std::string_view name, std::u16string_view before,
                                         std::u16string_view after) {
    constexpr std::size_t replacedNameLength = 40;
    if (name == toUtf8(before) || name == toUtf8(leading(before, replacedNameLength)))
        return toUtf8(leading(after, replacedNameLength));
    if (name == nameAfter(before))
        return nameAfter(after);
    return std::nullopt;
}

} // namespace pelto::TextNaming
