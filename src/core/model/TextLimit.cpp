#include "core/model/TextLimit.h"

#include "core/model/Node.h"

#include <algorithm>

namespace pelto::TextLimit {

namespace {

/// `n` with a comma between each group of three digits: "10,001".
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return n < 0 ? "-" + digits : digits;
}

} // namespace

std::int64_t characterCount(std::u16string_view text) {
    // A surrogate pair is one character: count every unit but the second half of a pair. A low
    // surrogate that follows no high one stands alone, and takes a place of its own when drawn.
    std::int64_t count = 0;
    bool afterHigh = false;
    for (const char16_t c : text) {
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (!(low && afterHigh))
            ++count;
        afterHigh = c >= 0xD800 && c <= 0xDBFF;
    }
    return count;
}

std::int64_t characterCount(std::string_view text) {
    // Every byte but a continuation byte starts a character.
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::optional<std::string> refusal(std::int64_t characters) {
    if (characters <= maxCharacters)
        return std::nullopt;
    return "The text would have " + grouped(characters) + " characters, more than the " +
           grouped(maxCharacters) + " a text layer can hold.";
}

std::optional<std::string> refusal(std::int64_t before, std::int64_t after) {
    return after > before ? refusal(after) : std::nullopt;
}

std::optional<std::string> refusal(std::string_view before, std::string_view after) {
    // Most texts are far below the limit: only one that could pass it is counted.
    if (after.size() <= static_cast<std::size_t>(maxCharacters))
        return std::nullopt;
    return refusal(characterCount(before), characterCount(after));
}

std::optional<std::string> refusal(const Node& before, const Node& after) {
    // Most texts are far below the limit: only one that could pass it is counted.
    if (after.text && (*after.text)->characters.size() > static_cast<std::size_t>(maxCharacters))
        if (auto why = refusal(before.text ? characterCount((*before.text)->characters) : 0,
                               characterCount((*after.text)->characters)))
            return why;
    if (after.propValues != before.propValues)
        for (const auto& [id, value] : *after.propValues) {
            const std::string* text = value.stringValue();
            if (!text)
                continue;
            const auto was = before.propValues->find(id);
            const std::string* old = was == before.propValues->end() ? nullptr : was->second.stringValue();
            if (auto why = refusal(old ? std::string_view(*old) : std::string_view(), *text))
                return why;
        }
    if (after.propDefs != before.propDefs)
        for (const ComponentPropertyDef& def : *after.propDefs) {
            const std::string* text = def.defaultValue.stringValue();
            if (def.type != ComponentPropertyType::text || !text)
                continue;
            const auto was = std::find_if(before.propDefs->begin(), before.propDefs->end(),
                                          [&](const ComponentPropertyDef& d) { return d.id == def.id; });
            const std::string* old =
                was == before.propDefs->end() ? nullptr : was->defaultValue.stringValue();
            if (auto why = refusal(old ? std::string_view(*old) : std::string_view(), *text))
                return why;
        }
    return std::nullopt;
}

} // namespace pelto::TextLimit
