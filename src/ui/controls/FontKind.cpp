#include "ui/controls/FontKind.h"

#include "render/path/Path.h"
#include "render/text/FontLibrary.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace pelto {

namespace {

struct KindCache {
    std::mutex lock;
    std::unordered_map<QString, FontKind> kinds;

    static KindCache& shared() {
        static KindCache cache;
        return cache;
    }
};

// The picker measures at the body size; only the fixed-pitch test depends on it.
constexpr double measureSize = 12;

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library)
            FT_Done_FreeType(library);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

/// The file and face number of the face Fontconfig picks for the family, when the picked face has
/// the family's exact name among its family names (otherwise Fontconfig substituted another family:
/// the requested one is not installed). The name goes in as a pattern value, never parsed.
std::optional<std::pair<std::string, int>> installedFace(const std::string& family) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return std::nullopt;
    bool named = false;
    FcChar8* value = nullptr;
    for (int n = 0; !named && FcPatternGetString(match.get(), FC_FAMILY, n, &value) == FcResultMatch; ++n)
        named = value && family == reinterpret_cast<const char*>(value);
    FcChar8* file = nullptr;
    if (!named || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return std::pair{std::string(reinterpret_cast<const char*>(file)), index};
}

std::string sfntTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};
    std::string bytes(length, '\0');
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
        return {};
    return bytes;
}

std::optional<FT_UInt> glyphOf(FT_Face face, char32_t c) {
    const FT_UInt g = FT_Get_Char_Index(face, c);
    return g ? std::optional(g) : std::nullopt;
}

/// Feeds a FreeType outline (font units, y up) into a path.
Path outlinePath(const FT_Outline& outline) {
    Path path;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* p = static_cast<Path*>(user);
        p->close();
        p->moveTo({double(to->x), double(to->y)});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<Path*>(user)->lineTo({double(to->x), double(to->y)});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<Path*>(user)->quadTo({double(c->x), double(c->y)}, {double(to->x), double(to->y)});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<Path*>(user)->curveTo({double(c1->x), double(c1->y)}, {double(c2->x), double(c2->y)},
                                          {double(to->x), double(to->y)});
        return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &path);
    path.close();
    return path;
}

/// Whether the "l" has a foot at least 1.6 times as wide as its stem, by the ink along two
/// horizontal lines: 3 % and 50 % up its box.
std::optional<bool> hasSerifs(FT_Face face) {
    const auto l = glyphOf(face, U'l');
    if (!l || FT_Load_Glyph(face, *l, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
        return std::nullopt;
    const Path path = outlinePath(face->glyph->outline);
    const Rect box = path.bounds();
    if (!(box.width() > 0) || !(box.height() > 0))
        return std::nullopt;
    constexpr int samples = 120;
    const auto inkWidth = [&](double y) {
        int inside = 0;
        for (int i = 0; i < samples; ++i)
            inside +=
                path.contains({box.minX() + box.width() * (i + 0.5) / samples, y}, FillRule::nonZero) ? 1 : 0;
        return box.width() * inside / samples;
    };
    const double foot = inkWidth(box.minY() + 0.03 * box.height());
    const double stem = inkWidth(box.minY() + 0.5 * box.height());
    if (stem == 0)
        return std::nullopt;
    return stem * 1.6 < foot;
}

bool fixedPitchGlyphs(FT_Face face) {
    const auto i = glyphOf(face, U'i');
    const auto w = glyphOf(face, U'W');
    FT_Fixed ai = 0;
    FT_Fixed aw = 0;
    if (!i || !w || FT_Get_Advance(face, *i, FT_LOAD_NO_SCALE, &ai) != 0 ||
        FT_Get_Advance(face, *w, FT_LOAD_NO_SCALE, &aw) != 0 || face->units_per_EM == 0)
        return false;
    const double scale = measureSize / face->units_per_EM;
    return ai > 0 && std::abs(double(ai - aw)) * scale < 0.01;
}

FontKind classifyWith(FT_Library library, const std::string& family) {
    const auto face = library ? installedFace(family) : std::nullopt;
    if (!face)
        return FontKind::other;
    FT_Face raw = nullptr;
    // Fontconfig numbers a named instance of a variable face as FreeType does (instance + 1 in the
    // upper 16 bits), so the match opens as that instance.
    if (FT_New_Face(library, face->first.c_str(), face->second, &raw) != 0)
        return FontKind::other;
    const FacePtr ft(raw);
    FontKinds::FaceFacts facts;
    const std::string os2 = sfntTable(raw, TTAG_OS2);
    if (os2.size() >= 32)
        facts.stylisticClass = (static_cast<unsigned char>(os2[30]) & 0x0F);
    facts.panose = FontKinds::panoseOf(os2);
    facts.fixedPitchFlag = FT_IS_FIXED_WIDTH(raw);
    facts.drawsAa = glyphOf(raw, U'A') && glyphOf(raw, U'a');
    facts.fixedPitchGlyphs = fixedPitchGlyphs(raw);
    facts.hasSerifs = hasSerifs(raw);
    return FontKinds::kindOf(family, facts);
}

bool hasWord(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool hasAnyOf(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

} // namespace

QString toString(FontKind kind) {
    switch (kind) {
    case FontKind::all:
        return QStringLiteral("All");
    case FontKind::sans:
        return QStringLiteral("Sans serif");
    case FontKind::serif:
        return QStringLiteral("Serif");
    case FontKind::mono:
        return QStringLiteral("Monospace");
    case FontKind::display:
        return QStringLiteral("Display & script");
    case FontKind::symbols:
        return QStringLiteral("Symbols");
    case FontKind::other:
        return QStringLiteral("Other");
    }
    return {};
}

std::optional<FontKind> fontKindFromString(const QString& text) {
    for (const FontKind kind : FontKinds::allCases)
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

namespace FontKinds {

std::vector<std::string> words(std::string_view lower) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : lower) {
        // Bytes of multi-byte UTF-8 sequences count as letters: names in other scripts stay whole.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            word.push_back(c);
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

std::optional<Panose> panoseOf(std::string_view os2) {
    if (os2.size() < 42)
        return std::nullopt;
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(os2[i]); };
    const Panose p{at(32), at(33), at(35)};
    if (p.family == 0 && p.serif == 0)
        return std::nullopt;
    return p;
}

FontKind kindOf(std::string_view family, const FaceFacts& facts) {
    const std::string lower =
        QString::fromUtf8(family.data(), qsizetype(family.size())).toLower().toStdString();
    const int cls = facts.stylisticClass;
    const auto& panose = facts.panose;
    if (cls == 12 || (panose && panose->family == 5) || hasAnyOf(lower, {"emoji"}))
        return FontKind::symbols;
    if (!facts.drawsAa)
        return FontKind::other;
    const std::vector<std::string> w = words(lower);
    if (facts.fixedPitchFlag || (panose && panose->proportion == 9) || hasWord(w, "mono") ||
        hasWord(w, "code") || lower.ends_with("mono") ||
        hasAnyOf(lower, {"courier", "menlo", "consolas", "monaco"}) || facts.fixedPitchGlyphs)
        return FontKind::mono;
    if (hasWord(w, "sans") || hasAnyOf(lower, {"grotesk", "grotesque"}))
        return FontKind::sans;
    if (hasWord(w, "serif") || hasWord(w, "slab") || hasWord(w, "antiqua"))
        return FontKind::serif;
    if (hasWord(w, "script") || hasWord(w, "hand"))
        return FontKind::display;
    switch (cls) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FontKind::serif;
    case 9:
    case 10:
        return FontKind::display;
    case 8:
        return FontKind::sans;
    default:
        break;
    }
    if (panose) {
        if (panose->family == 3 || panose->family == 4)
            return FontKind::display;
        if (panose->family == 2 && panose->serif >= 2 && panose->serif <= 10)
            return FontKind::serif;
        if (panose->family == 2 && panose->serif >= 11 && panose->serif <= 15)
            return FontKind::sans;
    }
    if (hasWord(w, "display"))
        return FontKind::display;
    if (facts.hasSerifs)
        return *facts.hasSerifs ? FontKind::serif : FontKind::sans;
    return FontKind::other;
}

FontKind classify(const std::string& family) {
    FreeTypeLibrary ft;
    return classifyWith(ft.library, family);
}

std::optional<FontKind> cached(const QString& family) {
    KindCache& cache = KindCache::shared();
    std::lock_guard lock(cache.lock);
    const auto it = cache.kinds.find(family);
    return it == cache.kinds.end() ? std::nullopt : std::optional(it->second);
}

namespace {

QPointer<QThreadPool> workers;

void finishWork() {
    if (workers)
        workers->waitForDone();
}

/// The jobs' own pool. The make-alongside work reads the font database, which goes with the
/// application object: the application waits for these jobs at the start of its destruction, while
/// the database is still there (the global pool is waited for only once the GUI part is gone).
QThreadPool& fontWorkers() {
    if (!workers) {
        workers = new QThreadPool(QCoreApplication::instance());
        qAddPostRoutine(finishWork);
    }
    return *workers;
}

} // namespace

void prepare(const std::vector<QString>& families, std::function<void()> done, Alongside alongside) {
    std::vector<QString> missing;
    std::vector<QString> besides;
    for (const QString& family : families) {
        if (!cached(family))
            missing.push_back(family);
        if (alongside.make && (!alongside.missing || alongside.missing(family)))
            besides.push_back(family);
    }
    if (missing.empty() && besides.empty()) {
        if (done)
            done();
        return;
    }
    // The font library's first use registers the interface typeface with Fontconfig; let that happen
    // here, on the calling thread, before the worker matches names.
    (void)FontLibrary::families();
    fontWorkers().start([missing = std::move(missing), besides = std::move(besides),
                         make = std::move(alongside.make), done = std::move(done)] {
        if (!missing.empty()) {
            FreeTypeLibrary ft; // FreeType libraries are not shared between threads
            std::unordered_map<QString, FontKind> found;
            for (const QString& family : missing)
                found[family] = classifyWith(ft.library, family.toStdString());
            KindCache& cache = KindCache::shared();
            std::lock_guard lock(cache.lock);
            for (auto& [family, kind] : found)
                cache.kinds.insert_or_assign(family, kind);
        }
        for (const QString& family : besides)
            make(family);
        if (done)
            QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
    });
}

} // namespace FontKinds

} // namespace pelto
