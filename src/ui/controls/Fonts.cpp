#include "ui/controls/Fonts.h"

#include "render/text/FontLibrary.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>

namespace pelto::Fonts {
namespace {

struct FontsCache {
    Sources sources = Sources::standard();
    std::optional<std::vector<QString>> families;
    std::map<QString, std::vector<QString>> styles;
};

FontsCache& fontsCache() {
    static FontsCache cache;
    return cache;
}

} // namespace

Sources Sources::standard() {
    return Sources{
        .libraryFamilies =
            [] {
                std::vector<QString> out;
                for (const std::string& family : FontLibrary::families()) {
                    out.push_back(QString::fromStdString(family));
                }
                return out;
            },
        .libraryStyles =
            [](const QString& family) {
                std::vector<QString> out;
                for (const std::string& style : FontLibrary::styles(family.toStdString())) {
                    out.push_back(QString::fromStdString(style));
                }
                return out;
            },
        .platformFamilies =
            [] {
                std::vector<QString> out;
                for (const QString& family : QFontDatabase::families()) {
                    out.push_back(family);
                }
                return out;
            },
        .platformStyles =
            [](const QString& family) {
                std::vector<QString> out;
                for (const QString& style : QFontDatabase::styles(family)) {
                    out.push_back(style);
                }
                return out;
            },
    };
}

std::vector<QString> familiesFrom(const Sources& sources) {
    std::vector<QString> out = sources.libraryFamilies ? sources.libraryFamilies() : std::vector<QString>{};
    if (!out.empty()) {
        return out;
    }
    if (sources.platformFamilies) {
        for (QString& family : sources.platformFamilies()) {
            if (!family.startsWith(u'.')) {
                out.push_back(std::move(family));
            }
        }
    }
    // Plain character order: upper-case names before lower-case ones.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a < b; });
    return out;
}

std::vector<QString> stylesFrom(const Sources& sources, const QString& family) {
    std::vector<QString> out =
        sources.libraryStyles ? sources.libraryStyles(family) : std::vector<QString>{};
    if (out.empty() && sources.platformStyles) {
        for (QString& style : sources.platformStyles(family)) {
            if (!style.isEmpty()) {
                out.push_back(std::move(style));
            }
        }
    }
    if (out.empty()) {
        out.push_back(QStringLiteral("Regular"));
    }
    return out;
}

const std::vector<QString>& families() {
    FontsCache& cache = fontsCache();
    if (!cache.families) {
        cache.families = familiesFrom(cache.sources);
    }
    return *cache.families;
}

const std::vector<QString>& styles(const QString& family) {
    FontsCache& cache = fontsCache();
    if (const auto found = cache.styles.find(family); found != cache.styles.end()) {
        return found->second;
    }
    return cache.styles.emplace(family, stylesFrom(cache.sources, family)).first->second;
}

void setSourcesForTesting(Sources sources) {
    FontsCache& cache = fontsCache();
    cache.sources = std::move(sources);
    cache.families.reset();
    cache.styles.clear();
}

QString styleForFamily(const std::vector<QString>& listed, const QString& style) {
    if (std::find(listed.begin(), listed.end(), style) != listed.end()) {
        return style;
    }
    const QString regular = QStringLiteral("Regular");
    if (listed.empty() || std::find(listed.begin(), listed.end(), regular) != listed.end()) {
        return regular;
    }
    return listed.front();
}

} // namespace pelto::Fonts
