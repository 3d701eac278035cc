#include "cloud/store/SqlBackend.h"

#include "base/Utf8Text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <memory>

namespace pelto::cloud {

namespace {

// The same sets as pelto_email_problem in scripts/cloud/postgres-address-forms.sql.

bool isSpace(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

/// Control characters, and those that show nothing or turn the text around: every code point Unicode
/// says a reader may ignore (Default_Ignorable_Code_Point: fillers, joiners, variation selectors, tag
/// characters, direction marks), in a part of any script, so that no invisible one makes a second
/// address of the first.
bool isControlOrInvisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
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

/// UTF-8 to ICU's UTF-16 and back; none when the text is not well-formed.
std::optional<std::u16string> utf16(std::string_view text) {
    if (!utf8CodePoints(text))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::string utf8(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    return U_FAILURE(status) ? std::string() : out;
}

/// Runs one of ICU's text-to-text calls, which report the length they need when the room is short.
template <typename Call> std::u16string transformed(const std::u16string& text, Call call) {
    std::u16string out(text.size() * 2 + 8, u'\0');
    for (int tries = 0; tries < 2; ++tries) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = call(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return {};
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return {};
}

std::u16string nfkc(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* form = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status))
        return text;
    return transformed(text, [form](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
        return unorm2_normalize(form, in, n, out, room, s);
    });
}

/// Unicode's full lower-casing without a language's own rules: PostgreSQL's lower() under its ICU
/// root collation, which the server's functions use whatever the database's locale.
std::u16string lowered(const std::u16string& text) {
    return transformed(text, [](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
        return u_strToLower(out, room, in, n, "", s);
    });
}

} // namespace

std::optional<std::string> normalAddress(std::string_view email) {
    const auto text = utf16(email);
    if (!text)
        return std::nullopt;
    return utf8(nfkc(*text));
}

std::string addressKey(std::string_view email) {
    const auto text = utf16(email);
    if (!text)
        return std::string(email);
    return utf8(lowered(nfkc(*text)));
}

std::string addressSkeleton(std::string_view email) {
    const auto key = utf16(addressKey(email));
    if (!key)
        return std::string(email);
    // ICU reads a configured checker from any thread.
    static const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)>(uspoof_open(&status), uspoof_close);
    }();
    if (!checker)
        return utf8(*key);
    const auto skeleton = [](const std::u16string& text) {
        return transformed(text, [](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
            return uspoof_getSkeleton(checker.get(), 0, in, n, out, room, s);
        });
    };
    // An address is shown in its key form, lower-cased, so the skeleton is that form's: no capital
    // shows, and "I" passing for "l" makes no two honest addresses alike ("neil" and "nell"). A
    // prototype given as a capital ("O" for "0") stands for what it shows, the small letter in this
    // form: lower-cased and taken again, so that "0scar" meets "oscar".
    return utf8(skeleton(lowered(skeleton(*key))));
}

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
    // Checked in its compatibility form, where fullwidth and mathematical letters are the plain ones
    // they stand for.
    const std::optional<std::string> normal = normalAddress(email);
    const auto text = normal ? utf8CodePoints(*normal) : std::nullopt;
    const auto given = utf8CodePoints(email);
    if (!text || !given)
        return "The e-mail address is not valid text.";
    if (text->empty())
        return {};
    if (text->size() > kMaxAddressCharacters)
        return "The e-mail address is longer than " + std::to_string(kMaxAddressCharacters) + " characters.";
    const char32_t first = text->front(), last = text->back();
    if (isSpace(first) || isSpace(last) || isControlOrInvisible(first) || isControlOrInvisible(last))
        return "The e-mail address has spaces or invisible characters around it.";
    std::size_t ats = 0;
    // As given too, should the compatibility form make an invisible character into another one.
    for (const char32_t c : *given)
        if (isControlOrInvisible(c))
            return "The e-mail address holds a control character or an invisible one.";
    for (const char32_t c : *text) {
        if (isControlOrInvisible(c))
            return "The e-mail address holds a control character or an invisible one.";
        if (isSpace(c))
            return "The e-mail address holds a space.";
        ats += c == '@';
    }
    const std::size_t at = normal->find('@');
    if (ats != 1 || at == 0 || at + 1 == normal->size())
        return "The e-mail address needs one @ between a name and a domain.";
    // The domain with its root's dot is the same domain: a second address for the same mailbox.
    if (last == '.')
        return "The e-mail address ends in a dot.";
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
