#include "ui/inspector/InspectorSelfTest.h"

#include "commands/StyleCommands.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/OverlayPlacement.h"
#include "ui/controls/PickList.h"
#include "ui/controls/SlashName.h"

#include <QRect>

#include <functional>
#include <sstream>

namespace pelto::InspectorSelfTest {
namespace {

// The overlay checks are stated in bottom-up window coordinates; placeOverlay works top-down.
constexpr int windowHeight = 900;

QRect topDown(int x, int y, int w, int h) {
    return {x, windowHeight - y - h, w, h};
}

std::string bottomUp(const QRect& r) {
    std::ostringstream text;
    text << "(" << r.x() << ", " << windowHeight - r.y() - r.height() << ", " << r.width() << ", "
         << r.height() << ")";
    return text.str();
}

QRect place(OverlayPlacement placement, QRect anchor, double height) {
    const OverlayGeometry geometry{.anchor = anchor,
                                   .column = placement == OverlayPlacement::leftOfColumn
                                                 ? std::optional<QRect>(topDown(1160, 0, 240, 900))
                                                 : std::nullopt,
                                   .top = std::nullopt,
                                   .content = topDown(0, 0, 1400, 900)};
    return placeOverlay(placement, geometry, 240, height);
}

struct Check {
    /// The failure text when the check fails; none when it passes. None for a check not built yet.
    std::function<std::optional<std::string>()> body;
    /// The failure text of a check not built yet.
    const char* text = "";
};

std::optional<std::string> pass() {
    return std::nullopt;
}
std::optional<std::string> fail(std::string text) {
    return text;
}

} // namespace

Result run() {
    const auto unbuilt = [](const char* text) { return Check{{}, text}; };
    const std::vector<PickItem> d{
        {.id = "g1", .title = "100", .swatch = Paint(), .group = "palette / gray"},
        {.id = "b1", .title = "100", .swatch = Paint(), .group = "palette / blue"},
        {.id = "g2", .title = "200", .swatch = Paint(), .group = "palette / gray"},
        {.id = "x", .title = "brand", .swatch = Paint(), .group = ""},
    };
    const std::vector<Check> checks{
        unbuilt("empty search keeps everything"),
        unbuilt("search matches folders"),
        unbuilt("search matches descriptions, case-insensitive"),
        unbuilt("search needs every word"),
        unbuilt("search without hits"),
        unbuilt("folders: top level first, then in order"),
        unbuilt("folders: top-level styles"),
        unbuilt("folders: grouped by path"),
        {[] {
            const std::string name = "Brand/Display/XL";
            const auto cut = name.rfind('/');
            const bool ok = name.substr(cut + 1) == "XL" && name.substr(0, cut) == "Brand/Display" &&
                            std::string("Body").rfind('/') == std::string::npos;
            return ok ? pass() : fail("leaf and folder");
        }},
        {[] {
            return commands::normalizedStyleName(" Brand / Primary ") == "Brand/Primary"
                       ? pass()
                       : fail("name normalisation trims path parts");
        }},
        {[] {
            return commands::normalizedStyleName("a//b/") == "a/b"
                       ? pass()
                       : fail("name normalisation drops empty parts");
        }},
        {[] { return commands::normalizedStyleName(" / ").empty() ? pass() : fail("blank name"); }},
        unbuilt("text style summary"),
        {[] {
            const QRect r = place(OverlayPlacement::leftOfColumn, topDown(1300, 600, 24, 24), 300);
            return r == topDown(912, 324, 240, 300)
                       ? pass()
                       : fail("overlay left of the inspector, top-aligned (got " + bottomUp(r) + ")");
        }},
        {[] {
            const QRect r = place(OverlayPlacement::leftOfColumn, topDown(1300, 100, 24, 24), 300);
            return windowHeight - r.bottom() - 1 == 8
                       ? pass()
                       : fail("overlay clamped to the window bottom (got " + bottomUp(r) + ")");
        }},
        {[] {
            const QRect r = place(OverlayPlacement::leftOfColumn, topDown(1300, 600, 24, 24), 2000);
            return r.height() == 884 && windowHeight - r.bottom() - 1 == 8
                       ? pass()
                       : fail("tall overlay capped to the window (got " + bottomUp(r) + ")");
        }},
        {[] {
            const QRect r = place(OverlayPlacement::below, topDown(100, 500, 60, 24), 200);
            return r == topDown(100, 296, 240, 200)
                       ? pass()
                       : fail("overlay below its control (got " + bottomUp(r) + ")");
        }},
        unbuilt("frame presets"),
        {[] {
            return SlashName::leaf(QStringLiteral("icons/chevron-icon")) == QStringLiteral("chevron-icon") &&
                           SlashName::leaf(QStringLiteral("Button")) == QStringLiteral("Button") &&
                           SlashName::leaf(QStringLiteral("icons/ ")) == QStringLiteral("icons")
                       ? pass()
                       : fail("component names without folders");
        }},
        unbuilt("component folders from slash names"),
        unbuilt("a variant's instance is titled with its set's name, no folders"),
        unbuilt("swapping to a set keeps the variant"),
        unbuilt("swapping to a set without a match takes its first variant"),
        unbuilt("swap panel: one row per set, folders from the slash name"),
        {[] {
            return SlashName::leaf(QStringLiteral("palette/gray/100")) == QStringLiteral("100") &&
                           SlashName::folder(QStringLiteral("palette/gray/100")) ==
                               QStringLiteral("palette / gray") &&
                           SlashName::leaf(QStringLiteral("Button")) == QStringLiteral("Button") &&
                           SlashName::folder(QStringLiteral("Button")).isEmpty()
                       ? pass()
                       : fail("slash names: name and folders");
        }},
        {[] {
            return FieldBinding::shortName(QStringLiteral("palette/gray/100")) == QStringLiteral("100") &&
                           FieldBinding::shortName(QStringLiteral("spacing-xs")) == QStringLiteral("xs")
                       ? pass()
                       : fail("a bound token shows its name without folders or kind prefix");
        }},
        unbuilt("colour token lists show names without folders, folders as headings"),
        unbuilt("searching a folder name finds its tokens"),
        {[d] {
            std::string ids;
            for (const PickItem& item : PickList::grouped(d)) {
                ids += (ids.empty() ? "" : ", ") + item.id.toStdString();
            }
            return ids == "x, g1, g2, b1" ? pass()
                                          : fail("token lists keep each folder together, tokens without one "
                                                 "first (got [" +
                                                 ids + "])");
        }},
        {[d] {
            const std::vector<PickItem> g = PickList::grouped(d);
            return !PickList::heading(0, g, true) && PickList::heading(1, g, true) &&
                           !PickList::heading(2, g, true)
                       ? pass()
                       : fail("one heading per folder, none for tokens without a folder");
        }},
        {[] {
            return SlashName::leaf(QStringLiteral("icons/ ")) == QStringLiteral("icons") &&
                           SlashName::heading(QStringLiteral("Buttons/Primary")) ==
                               QStringLiteral("Buttons / Primary")
                       ? pass()
                       : fail("slash names: edge cases");
        }},
    };
    Result result;
    result.run = int(checks.size());
    for (const Check& check : checks) {
        if (!check.body) {
            result.failures.push_back(std::string(check.text) + notBuilt);
        } else if (const std::optional<std::string> failure = check.body()) {
            result.failures.push_back(*failure);
        }
    }
    return result;
}

} // namespace pelto::InspectorSelfTest
