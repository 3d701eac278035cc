#include "cloud/store/SqlBackend.h"

#include "base/Utf8Text.h"

#include <vector>

namespace pelto::cloud {

namespace {

/// The code points of `text`; none when it is not UTF-8.
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (at + length > text.size())
            return std::nullopt;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        at += length;
    }
    return out;
}

// The same sets as pelto_email_problem in scripts/cloud/postgres-members.sql.

bool isSpace(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

/// Control characters, and those that show nothing or turn the text around.
bool isControlOrInvisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

enum class Script { common, latin, greek, cyrillic, other };

/// The scripts whose letters pass for one another apart, every script counts as one.
Script scriptOf(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
        (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF))
        return Script::latin;
    if (c < 0x80)
        return Script::common;
    if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF))
        return Script::greek;
    if (c >= 0x400 && c <= 0x52F)
        return Script::cyrillic;
    return Script::other;
}

} // namespace

std::optional<std::string> normalPhone(std::string_view phone) {
    std::string digits;
    for (const char c : phone) {
        if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')')
            continue;
        digits += c;
    }
    if (digits.rfind("00", 0) == 0)
        digits.replace(0, 2, "+");
    if (digits.size() < 5 || digits.size() > 16 || digits[0] != '+' || digits[1] < '1' || digits[1] > '9')
        return std::nullopt;
    for (std::size_t i = 2; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return std::nullopt;
    return digits;
}

std::string emailProblem(std::string_view email) {
    const auto text = codePoints(email);
    if (!text)
        return "The e-mail address is not valid text.";
    if (text->empty())
        return {};
    if (text->size() > kMaxAddressCharacters)
        return "The e-mail address is longer than " + std::to_string(kMaxAddressCharacters) + " characters.";
    const char32_t first = text->front(), last = text->back();
    if (isSpace(first) || isSpace(last) || isControlOrInvisible(first) || isControlOrInvisible(last))
        return "The e-mail address has spaces or invisible characters around it.";
    std::size_t ats = 0;
    for (const char32_t c : *text) {
        if (isControlOrInvisible(c))
            return "The e-mail address holds a control character or an invisible one.";
        if (isSpace(c))
            return "The e-mail address holds a space.";
        ats += c == '@';
    }
    const std::size_t at = email.find('@');
    if (ats != 1 || at == 0 || at + 1 == email.size())
        return "The e-mail address needs one @ between a name and a domain.";
    // Each part between "@" and "." in one script, so that a letter of another that looks alike
    // cannot make a second address out of the first.
    Script seen = Script::common;
    for (const char32_t c : *text) {
        if (c == '@' || c == '.') {
            seen = Script::common;
            continue;
        }
        const Script s = scriptOf(c);
        if (s == Script::common)
            continue;
        if (seen != Script::common && s != seen)
            return "The e-mail address mixes the letters of two scripts in one part, as look-alike "
                   "addresses do.";
        seen = s;
    }
    return {};
}

std::string nameProblem(const NameComponents& name) {
    if (utf8Length(name.givenName) > kMaxNameCharacters || utf8Length(name.familyName) > kMaxNameCharacters)
        return "A name can have at most " + std::to_string(kMaxNameCharacters) + " characters.";
    return {};
}

} // namespace pelto::cloud
