#include "ui/inspector/InspectorSelfTest.h"

#include "commands/StyleCommands.h"
#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/inspector/StyleCatalog.h"
#include "ui/inspector/SwapIndex.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/OverlayPlacement.h"
#include "ui/controls/PickList.h"
#include "ui/controls/SlashName.h"

#include <QRect>

#include <algorithm>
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

/// The names of `styles`, in order, joined by ", ".
std::string styleNames(const std::vector<Style>& styles) {
    std::string names;
    for (const Style& style : styles)
        names += (names.empty() ? "" : ", ") + style.name;
    return names;
}

/// Style set A: five text styles, one of them described.
std::vector<Style> sampleStyles() {
    std::vector<Style> styles;
    for (const char* name : {"Body", "Heading/Large", "Heading/Small", "Caption", "Brand/Display/XL"})
        styles.emplace_back(makeUID("S"), StyleKind::text, name);
    styles[1].description = "Hero titles";
    return styles;
}

/// Editor C: the starter theme and a white colour token "palette/gray/100" in its collection.
struct SampleTokens {
    Editor editor{Document(), std::make_shared<FakeClock>()};
    SampleTokens() {
        commands::applyStarterTheme(editor);
        const std::optional<VariableCollection> theme = commands::themeCollection(editor);
        if (!theme)
            return;
        editor.perform("Palette token", [&](Document& d) {
            (void)addVariable(d, "palette/gray/100", theme->id, VariableType::color,
                              VariableValue::makeColor(RGBA{1, 1, 1, 1}));
        });
    }
};

/// Document B: the sets "icons/Badge" and "Tag", each with a small and a large variant.
struct SampleComponents {
    Document doc;
    NodeID badgeLarge;
    NodeID tag;
    NodeID tagSmall;
    NodeID tagLarge;
    SampleComponents() {
        const NodeID page = doc.pages().front();
        const NodeID badge = doc.create(NodeKind::componentSet, "icons/Badge", page);
        (void)doc.create(NodeKind::component, "Size=Small", badge);
        badgeLarge = doc.create(NodeKind::component, "Size=Large", badge);
        tag = doc.create(NodeKind::componentSet, "Tag", page);
        tagSmall = doc.create(NodeKind::component, "Size=Small", tag);
        tagLarge = doc.create(NodeKind::component, "Size=Large", tag);
    }
};

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

} // namespace

Result run() {
    const std::vector<PickItem> d{
        {.id = "g1", .title = "100", .swatch = Paint(), .group = "palette / gray"},
        {.id = "b1", .title = "100", .swatch = Paint(), .group = "palette / blue"},
        {.id = "g2", .title = "200", .swatch = Paint(), .group = "palette / gray"},
        {.id = "x", .title = "brand", .swatch = Paint(), .group = ""},
    };
    const std::vector<Style> a = sampleStyles();
    const auto b = std::make_shared<SampleComponents>();
    const auto c = std::make_shared<SampleTokens>();
    const std::vector<Check> checks{
        {[a] {
            return StyleCatalog::filter(a, {}).size() == 5 ? pass() : fail("empty search keeps everything");
        }},
        {[a] {
            return styleNames(StyleCatalog::filter(a, QStringLiteral("head"))) == "Heading/Large, Heading/Small"
                       ? pass()
                       : fail("search matches folders");
        }},
        {[a] {
            return styleNames(StyleCatalog::filter(a, QStringLiteral("HERO"))) == "Heading/Large"
                       ? pass()
                       : fail("search matches descriptions, case-insensitive");
        }},
        {[a] {
            return styleNames(StyleCatalog::filter(a, QStringLiteral("heading small"))) == "Heading/Small"
                       ? pass()
                       : fail("search needs every word");
        }},
        {[a] {
            return StyleCatalog::filter(a, QStringLiteral("zzz")).empty() ? pass() : fail("search without hits");
        }},
        {[a] {
            std::string paths;
            for (const StyleCatalog::Folder& folder : StyleCatalog::folders(a))
                paths += (paths.empty() ? "\"" : ", \"") + folder.path + "\"";
            return paths == "\"\", \"Heading\", \"Brand/Display\""
                       ? pass()
                       : fail("folders: top level first, then in order (got [" + paths + "])");
        }},
        {[a] {
            const std::vector<StyleCatalog::Folder> folders = StyleCatalog::folders(a);
            return !folders.empty() && styleNames(folders[0].styles) == "Body, Caption"
                       ? pass()
                       : fail("folders: top-level styles");
        }},
        {[a] {
            const std::vector<StyleCatalog::Folder> folders = StyleCatalog::folders(a);
            return folders.size() > 1 && folders[1].styles.size() == 2 ? pass() : fail("folders: grouped by path");
        }},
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
        {[] {
            Style h(makeUID("S"), StyleKind::text, "H");
            h.text.fontSize = 32;
            h.text.lineHeight = LineHeight(LineHeightUnit::pixels, 40);
            const std::string summary = StyleCatalog::detail(h).toStdString();
            return summary == "32/40" ? pass() : fail("text style summary (got " + summary + ")");
        }},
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
        {[] {
            const std::vector<FramePresets::Group>& groups = FramePresets::groups();
            bool found = false;
            for (const FramePresets::Group& group : groups)
                for (const FramePresets::Preset& preset : group.presets)
                    found = found || (preset.name == "iPhone 16 & 17 Pro" && preset.width == 402 &&
                                       preset.height == 874);
            return !groups.empty() && groups.front().name == "Phone" && found ? pass() : fail("frame presets");
        }},
        {[] {
            return SlashName::leaf(QStringLiteral("icons/chevron-icon")) == QStringLiteral("chevron-icon") &&
                           SlashName::leaf(QStringLiteral("Button")) == QStringLiteral("Button") &&
                           SlashName::leaf(QStringLiteral("icons/ ")) == QStringLiteral("icons")
                       ? pass()
                       : fail("component names without folders");
        }},
        {[] {
            return ComponentNames::folders("icons/arrows/chevron") == std::vector<std::string>{"icons", "arrows"} &&
                           ComponentNames::folders("chevron").empty()
                       ? pass()
                       : fail("component folders from slash names");
        }},
        {[b] {
            return ComponentNames::title(b->badgeLarge, b->doc) == "Badge"
                       ? pass()
                       : fail("a variant's instance is titled with its set's name, no folders");
        }},
        {[b] {
            return ComponentNames::variant(b->tag, b->badgeLarge, b->doc) == b->tagLarge
                       ? pass()
                       : fail("swapping to a set keeps the variant");
        }},
        {[b] {
            return ComponentNames::variant(b->tag, std::nullopt, b->doc) == b->tagSmall
                       ? pass()
                       : fail("swapping to a set without a match takes its first variant");
        }},
        {[b] {
            const std::vector<SwapIndex::Entry> entries = SwapIndex::Index::build(b->doc, {});
            std::string got;
            for (const SwapIndex::Entry& entry : entries)
                got += (got.empty() ? "\"" : ", \"") + joined(entry.folders, "/") + "/" + entry.name + "\"";
            // The rows come in the order of the document's component walk, which meets the later
            // set first; what matters is one row per set with its folders.
            const auto badge = std::find_if(entries.begin(), entries.end(),
                                            [](const SwapIndex::Entry& e) { return e.name == "Badge"; });
            const bool ok = entries.size() == 2 && entries[0].isSet && entries[1].isSet && badge != entries.end() &&
                            badge->folders == std::vector<std::string>{"icons"};
            return ok ? pass()
                      : fail("swap panel: one row per set, folders from the slash name (got [" + got + "])");
        }},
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
        {[c] {
            const std::vector<PickItem> items = PaintStack::colorTokenItems(c->editor.document(), std::nullopt);
            const bool found = std::any_of(items.begin(), items.end(), [](const PickItem& item) {
                return item.title == QStringLiteral("100") && item.group == QStringLiteral("palette / gray");
            });
            const bool noSlash = std::none_of(items.begin(), items.end(),
                                              [](const PickItem& item) { return item.title.contains('/'); });
            if (found && noSlash)
                return pass();
            std::string last;
            for (std::size_t i = items.size() > 3 ? items.size() - 3 : 0; i < items.size(); ++i)
                last += (last.empty() ? "\"" : ", \"") + items[i].title.toStdString() + "|" +
                        items[i].group.toStdString() + "\"";
            return fail("colour token lists show names without folders, folders as headings (got [" + last + "])");
        }},
        {[c] {
            const std::vector<PickItem> found =
                PickList::filter(PaintStack::colorTokenItems(c->editor.document(), std::nullopt), QStringLiteral("gray"));
            return std::any_of(found.begin(), found.end(),
                               [](const PickItem& item) { return item.title == QStringLiteral("100"); })
                       ? pass()
                       : fail("searching a folder name finds its tokens");
        }},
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
