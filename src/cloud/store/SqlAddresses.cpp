#include "cloud/store/SqlBackend.h"

#include "base/Utf8Text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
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

constexpr const char* kTooManyReadings =
    "The e-mail address has too many letters that could pass for others to be checked against the other "
    "accounts' addresses.";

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

namespace {

// ICU reads a configured checker from any thread.
USpoofChecker* spoofChecker() {
    static const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)>(uspoof_open(&status), uspoof_close);
    }();
    return checker.get();
}

std::u16string skeleton(const std::u16string& text) {
    if (!spoofChecker())
        return text;
    return transformed(text, [](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
        return uspoof_getSkeleton(spoofChecker(), 0, in, n, out, room, s);
    });
}

std::u16string uppered(const std::u16string& text) {
    return transformed(text, [](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
        return u_strToUpper(out, room, in, n, "", s);
    });
}

std::u16string nfd(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* form = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return text;
    return transformed(text, [form](const UChar* in, int32_t n, UChar* out, int32_t room, UErrorCode* s) {
        return unorm2_normalize(form, in, n, out, room, s);
    });
}

/// How a text shows in the form an address is shown in, lower-cased: its skeleton, whose prototypes
/// given as capitals ("O" for "0") stand for the small letters this form shows.
std::u16string shownSkeleton(const std::u16string& text) {
    return skeleton(lowered(skeleton(text)));
}

/// Whether a reading is one plain Latin letters show: ASCII, and the combining marks drawn over them.
bool latinReading(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80 || (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
            (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F))
            continue;
        return false;
    }
    return true;
}

/// One character of an address's decomposed key: what it shows as in the key form, and the plain Latin
/// letters it could pass for in either of its cases.
struct Shown {
    std::u16string text;
    std::u16string asShown;
    std::vector<std::u16string> latin;
};

/// A character of ASCII shows only as its small letter, the form an address is shown in, so that a
/// capital I passing for an l makes no two honest addresses alike. Any other letter is judged by the
/// prototypes of both its cases: Unicode gives them for letters of one case ("Ƅ" for "b" but none for
/// "ƅ"; "ӏ" for "i" but "Ӏ" for "l"), and a typeface draws a small letter as much like its capital
/// as like the prototype (in the interface's, "ӏ" is an l).
Shown shown(std::u16string text, bool ascii) {
    Shown out{text, shownSkeleton(text), {}};
    if (latinReading(out.asShown))
        out.latin.push_back(out.asShown);
    if (!ascii) {
        const std::u16string capital = uppered(text);
        const std::u16string asCapital = capital == text ? out.asShown : shownSkeleton(capital);
        if (asCapital != out.asShown && latinReading(asCapital))
            out.latin.push_back(asCapital);
    }
    return out;
}

/// Every text of `heads` followed by every one of `tails`.
std::vector<std::u16string> followedBy(const std::vector<std::u16string>& heads,
                                       const std::vector<std::u16string>& tails) {
    std::vector<std::u16string> out;
    out.reserve(heads.size() * tails.size());
    for (const auto& h : heads)
        for (const auto& t : tails)
            out.push_back(h + t);
    return out;
}

/// The readings of one part of an address (between "@" and "."): as shown, and, where the part holds a
/// letter outside ASCII and each of its letters could pass for plain Latin ones, every plain Latin text
/// it could pass for (Unicode's whole-script confusables: "аӏісе", wholly Cyrillic, passes for
/// "alice"). None when there are more than `room`.
std::optional<std::vector<std::u16string>> partReadings(const std::vector<Shown>& part, std::size_t room) {
    std::u16string asShown;
    bool foreign = false, latin = true;
    std::size_t count = 1;
    for (const Shown& c : part) {
        asShown += c.asShown;
        foreign = foreign || c.text.size() > 1 || c.text[0] >= 0x80;
        latin = latin && !c.latin.empty();
        count = latin ? count * c.latin.size() : 1;
        if (count > room)
            count = room + 1;
    }
    if (!foreign || !latin)
        return std::vector<std::u16string>{asShown};
    if (count > room)
        return std::nullopt;
    std::vector<std::u16string> out{u""};
    for (const Shown& c : part)
        out = followedBy(out, c.latin);
    out.push_back(asShown);
    return out;
}

} // namespace

std::string addressSkeleton(std::string_view email) {
    const auto key = utf16(addressKey(email));
    if (!key)
        return std::string(email);
    // An address is shown in its key form, lower-cased, so the skeleton is that form's: no capital
    // shows, and "I" passing for "l" makes no two honest addresses alike ("neil" and "nell"). A
    // prototype given as a capital ("O" for "0") stands for what it shows, the small letter in this
    // form: lower-cased and taken again, so that "0scar" meets "oscar".
    return utf8(shownSkeleton(*key));
}

std::optional<std::vector<std::string>> addressReadings(std::string_view email) {
    const auto key = utf16(addressKey(email));
    if (!key)
        return std::vector<std::string>{std::string(email)};
    const std::u16string decomposed = nfd(*key);
    std::vector<std::u16string> readings{u""};
    std::vector<Shown> part;
    const auto close = [&]() {
        const auto options = partReadings(part, kMaxAddressReadings / readings.size());
        part.clear();
        if (!options)
            return false;
        readings = followedBy(readings, *options);
        return true;
    };
    for (std::size_t i = 0; i < decomposed.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        const std::u16string text = decomposed.substr(start, i - start);
        if (c == '@' || c == '.') {
            if (!close())
                return std::nullopt;
            readings = followedBy(readings, {shownSkeleton(text)});
            continue;
        }
        part.push_back(shown(text, c < 0x80));
    }
    if (!close())
        return std::nullopt;
    const std::string primary = addressSkeleton(email);
    std::vector<std::string> others;
    for (const auto& r : readings)
        if (std::string text = utf8(nfd(r)); text != primary)
            others.push_back(std::move(text));
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    others.insert(others.begin(), primary);
    return others;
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
    if (!addressReadings(*normal))
        return kTooManyReadings;
    return {};
}

std::string nameProblem(const NameComponents& name) {
    if (utf8Length(name.givenName) > kMaxNameCharacters || utf8Length(name.familyName) > kMaxNameCharacters)
        return "A name can have at most " + std::to_string(kMaxNameCharacters) + " characters.";
    return {};
}

} // namespace pelto::cloud
