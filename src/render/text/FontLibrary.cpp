#include "render/text/FontLibrary.h"
#include "render/cache/GenCache.h"
#include "render/text/FontWeight.h"
#include "render/text/Font_p.h"

#include <fontconfig/fontconfig.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace pelto {

namespace {

constexpr const char* interfaceFamily = "Inter";
constexpr double defaultSize = 12;

const FcChar8* fcString(const std::string& s) {
    return reinterpret_cast<const FcChar8*>(s.c_str());
}

std::optional<std::string> patternString(FcPattern* p, const char* object, int index = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, index, &value) != FcResultMatch || !value)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

// Owners of Fontconfig objects, so that every early return releases them.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// Fontconfig set up once for the process. The interface typeface ships as packaged files; when
// the system configuration does not list it (a minimal or containerised system), its folders are
// added to this process's configuration.
void ensureConfig() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcInit();
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(interfaceFamily));
        ObjectSetPtr objects(FcObjectSetBuild(FC_FILE, nullptr));
        FontSetPtr found(FcFontList(nullptr, pattern.get(), objects.get()));
        if (found && found->nfont > 0)
            return;
        for (const char* dir : {"/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/inter"}) {
            std::error_code ec;
            if (std::filesystem::is_directory(dir, ec))
                FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(dir));
        }
    });
}

std::optional<FontMember> memberOf(FcPattern* p) {
    auto family = patternString(p, FC_FAMILY);
    auto style = patternString(p, FC_STYLE);
    auto file = patternString(p, FC_FILE);
    if (!family || !style || !file)
        return std::nullopt;
    FcBool variable = FcFalse;
    if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
        return std::nullopt; // its named instances stand for it
    FcValue weightValue{};
    double weight = FontWeight::regular;
    if (FcPatternGet(p, FC_WEIGHT, 0, &weightValue) == FcResultMatch) {
        if (weightValue.type == FcTypeDouble)
            weight = FontWeight::fromWeightClass(FcWeightToOpenTypeDouble(weightValue.u.d));
        else if (weightValue.type == FcTypeInteger)
            weight = FontWeight::fromWeightClass(FcWeightToOpenTypeDouble(weightValue.u.i));
    }
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);

    FontMember m;
    m.style = *style;
    m.weight = weight;
    m.italic = slant != FC_SLANT_ROMAN;
    m.descriptor =
        FontDescriptor{*family, *style, weight, m.italic, *file, static_cast<std::uint32_t>(index)};
    return m;
}

double score(const FontMember& m, double weight, bool italic) {
    return std::fabs(m.weight - weight) + (m.italic != italic ? 1.0 : 0.0);
}

std::optional<std::size_t> nearest(const std::vector<FontMember>& members, double weight, bool italic) {
    std::optional<std::size_t> best;
    double bestScore = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        double s = score(members[i], weight, italic);
        if (!best || s < bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return best;
}

std::string shortestDecimal(double v) {
    char buf[64];
    const bool plain = v == 0 || (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e16);
    auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (plain && s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

struct Lists {
    std::mutex lock;
    std::optional<std::vector<std::string>> familyList;
    std::map<std::string, std::vector<std::string>> styleLists;

    static Lists& shared() {
        static Lists* lists = new Lists;
        return *lists;
    }
};

using FontCache = GenCache<std::string, FontRef>;

FontCache& fontCache() {
    static FontCache* cache = new FontCache(2000);
    return *cache;
}

// Fonts made straight from a face (system and fallback fonts), keyed by face and size.
FontCache& faceFontCache() {
    static FontCache* cache = new FontCache(2000);
    return *cache;
}

FontRef faceFont(const FontDescriptor& d, double size) {
    std::string key = d.file + "|" + std::to_string(d.index) + "|" + shortestDecimal(size);
    if (auto hit = faceFontCache().get(key))
        return *hit;
    FontRef font = FontImpl::make(d, size, {});
    if (font)
        faceFontCache().set(key, font, 1);
    return font;
}

// The faces of the interface typeface, read once: the system font does not follow installs made
// while the program runs.
const std::vector<FontMember>& interfaceMembers() {
    static const std::vector<FontMember>* members =
        new std::vector<FontMember>(FontLibrary::members(interfaceFamily));
    return *members;
}

std::optional<FontDescriptor> matchDescriptor(FcPattern* pattern, std::optional<char32_t> codePoint) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FontSetPtr sorted(FcFontSort(nullptr, pattern, FcTrue, nullptr, &result));
    if (!sorted)
        return std::nullopt;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* p = sorted->fonts[i];
        if (codePoint) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch ||
                !FcCharSetHasChar(charset, *codePoint))
                continue;
        }
        if (auto m = memberOf(p))
            return m->descriptor;
    }
    return std::nullopt;
}

std::optional<FontDescriptor> systemDescriptor(double weight, bool italic) {
    const auto& members = interfaceMembers();
    if (auto i = nearest(members, weight, italic))
        return members[*i].descriptor;
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddDouble(pattern.get(), FC_WEIGHT,
                       FcWeightFromOpenTypeDouble(FontWeight::toWeightClass(weight)));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return matchDescriptor(pattern.get(), std::nullopt);
}

double usableSize(double size) {
    return size > 0 && std::isfinite(size) ? size : defaultSize;
}

} // namespace

std::vector<FontMember> FontLibrary::members(const std::string& family) {
    ensureConfig();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fcString(family));
    ObjectSetPtr objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, FC_VARIABLE, nullptr));
    FontSetPtr set(FcFontList(nullptr, pattern.get(), objects.get()));
    std::vector<FontMember> out;
    if (!set)
        return out;
    for (int i = 0; i < set->nfont; ++i) {
        // Fontconfig matches any of a face's family names, case and spaces aside; a member is a
        // face whose own (first) family name is exactly the one asked.
        auto m = memberOf(set->fonts[i]);
        if (m && m->descriptor.family == family)
            out.push_back(std::move(*m));
    }
    // Fontconfig lists in the order it scanned folders; order by file for the same answer on
    // every machine.
    std::sort(out.begin(), out.end(), [](const FontMember& a, const FontMember& b) {
        return std::tie(a.descriptor.file, a.descriptor.index) <
               std::tie(b.descriptor.file, b.descriptor.index);
    });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const FontMember& a, const FontMember& b) { return a.descriptor == b.descriptor; }),
        out.end());
    return out;
}

std::vector<std::string> FontLibrary::families() {
    Lists& lists = Lists::shared();
    std::lock_guard lock(lists.lock);
    if (lists.familyList)
        return *lists.familyList;

    ensureConfig();
    PatternPtr pattern(FcPatternCreate());
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    FontSetPtr set(FcFontList(nullptr, pattern.get(), objects.get()));
    std::set<std::string> unique;
    for (int i = 0; set && i < set->nfont; ++i)
        if (auto family = patternString(set->fonts[i], FC_FAMILY);
            family && !family->empty() && (*family)[0] != '.')
            unique.insert(*family);
    std::vector<std::string> names(unique.begin(), unique.end());

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY); // case apart, accents kept
        // Stable over byte order, so names equal but for case stay next to each other in one order.
        std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            UErrorCode s = U_ZERO_ERROR;
            return collator->compareUTF8(a, b, s) == UCOL_LESS;
        });
    }
    lists.familyList = names;
    return names;
}

std::vector<std::string> FontLibrary::styles(const std::string& family) {
    Lists& lists = Lists::shared();
    {
        std::lock_guard lock(lists.lock);
        if (auto it = lists.styleLists.find(family); it != lists.styleLists.end())
            return it->second;
    }
    auto ms = members(family);
    std::stable_sort(ms.begin(), ms.end(), [](const FontMember& a, const FontMember& b) {
        if (a.weight != b.weight)
            return a.weight < b.weight;
        return !a.italic && b.italic;
    });
    std::vector<std::string> names;
    for (const FontMember& m : ms)
        if (std::find(names.begin(), names.end(), m.style) == names.end())
            names.push_back(m.style);
    std::lock_guard lock(lists.lock);
    lists.styleLists[family] = names;
    return names;
}

std::optional<std::size_t> FontLibrary::resolve(const std::vector<FontMember>& members,
                                                std::string_view style) {
    const std::string wanted = FontWeight::normalizedStyle(style);
    for (std::size_t i = 0; i < members.size(); ++i)
        if (FontWeight::normalizedStyle(members[i].style) == wanted)
            return i;
    return nearest(members, FontWeight::forStyle(style), FontWeight::isItalicStyle(style));
}

std::string FontLibrary::cacheKey(const std::string& family, const std::string& style, double size,
                                  const std::map<std::string, double>& axes) {
    std::string key = family + "|" + style + "|" + shortestDecimal(size) + "|";
    bool first = true;
    for (const auto& [tag, value] : axes) { // std::map: sorted by tag
        if (!first)
            key += ",";
        first = false;
        key += tag + "=" + shortestDecimal(value);
    }
    return key;
}

std::vector<FontVariation> FontLibrary::variations(const std::map<std::string, double>& axes) {
    std::vector<FontVariation> out;
    for (const auto& [tag, value] : axes) {
        if (tag.size() != 4)
            continue;
        std::uint32_t t = 0;
        for (unsigned char c : tag)
            t = (t << 8) | c;
        out.push_back({t, value});
    }
    return out;
}

FontRef FontLibrary::font(const std::string& family, const std::string& style, double size,
                          const std::map<std::string, double>& axes) {
    const std::string key = cacheKey(family, style, size, axes);
    if (auto hit = fontCache().get(key))
        return *hit;

    const double pointSize = usableSize(size);
    const auto vars = variations(axes);
    FontRef font;
    auto ms = members(family);
    if (auto i = resolve(ms, style))
        font = FontImpl::make(ms[*i].descriptor, pointSize, vars);
    if (!font)
        if (auto d = systemDescriptor(FontWeight::forStyle(style), FontWeight::isItalicStyle(style)))
            font = FontImpl::make(*d, pointSize, vars);
    if (font)
        fontCache().set(key, font, 1);
    return font;
}

bool FontLibrary::isAvailable(const std::string& family, const std::string& style) {
    const std::string wanted = FontWeight::normalizedStyle(style);
    auto ms = members(family);
    return std::any_of(ms.begin(), ms.end(),
                       [&](const FontMember& m) { return FontWeight::normalizedStyle(m.style) == wanted; });
}

FontRef FontLibrary::systemFont(double size, double weight, bool italic) {
    ensureConfig();
    auto d = systemDescriptor(weight, italic);
    return d ? faceFont(*d, usableSize(size)) : nullptr;
}

GlyphPresentation FontLibrary::defaultPresentation(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_EMOJI_PRESENTATION)
               ? GlyphPresentation::emoji
               : GlyphPresentation::text;
}

FontRef FontLibrary::fallbackFont(const Font& base, char32_t codePoint, GlyphPresentation presentation) {
    ensureConfig();
    using Choice = std::optional<FontDescriptor>;
    static auto* choices = new GenCache<std::string, Choice>(4096);

    const FontDescriptor& b = base.descriptor();
    const bool emoji = presentation == GlyphPresentation::emoji;
    std::string key = b.family + "|" + shortestDecimal(b.weight) + "|" + (b.italic ? "i" : "r") + "|" +
                      std::to_string(static_cast<std::uint32_t>(codePoint)) + (emoji ? "|e" : "|t");
    Choice choice;
    if (auto hit = choices->get(key)) {
        choice = *hit;
    } else {
        PatternPtr pattern(FcPatternCreate());
        if (emoji) {
            FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
            FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
        }
        FcPatternAddString(pattern.get(), FC_FAMILY, fcString(b.family));
        FcPatternAddDouble(pattern.get(), FC_WEIGHT,
                           FcWeightFromOpenTypeDouble(FontWeight::toWeightClass(b.weight)));
        FcPatternAddInteger(pattern.get(), FC_SLANT, b.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, codePoint);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset);
        FcCharSetDestroy(charset);
        choice = matchDescriptor(pattern.get(), codePoint);
        choices->set(key, choice, 1);
    }
    return choice ? faceFont(*choice, base.size()) : nullptr;
}

} // namespace pelto
