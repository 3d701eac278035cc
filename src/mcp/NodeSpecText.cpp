// Text and auto layout from agent input: characters, font, size, spacing, case, decoration, colour,
// alignment and resizing of text layers; direction, gaps, padding, alignment and grid tracks of auto
// layout; the sizing and constraint names.

#include "mcp/NodeSpec.h"
#include "mcp/NodeSpec_p.h"

#include "core/coding/Utf16.h"
#include "core/model/Node.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace pelto::NodeSpec {

using namespace NodeSpecDetail;

namespace {

/// A grid never gets more tracks from one call than this: "columns": 1e9 must not allocate a billion.
constexpr std::int64_t maxTracks = 1000;

const std::array<const char*, 9> weightNames{"Thin",     "ExtraLight", "Light",     "Regular", "Medium",
                                             "SemiBold", "Bold",       "ExtraBold", "Black"};

// The whole text, nothing around it, is a finite decimal number ("2 " is not).
std::optional<double> strictNumber(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.front() == '\t')
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> percentOf(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.back() != '%')
        return std::nullopt;
    return strictNumber(text.substr(0, text.size() - 1));
}

std::string styleName(const Args& form) {
    std::optional<std::string> name = form.string("fontStyle");
    if (!name)
        if (auto weight = form.integer("fontWeight")) {
            const std::int64_t w = std::clamp<std::int64_t>(*weight, -100000, 100000);
            const std::int64_t rounded = std::clamp<std::int64_t>((w + 50) / 100 * 100, 100, 900);
            name = weightNames[std::size_t(rounded / 100 - 1)];
        }
    if (form.boolean("italic").value_or(false))
        name = !name || *name == "Regular" ? std::string("Italic") : *name + " Italic";
    return name.value_or("");
}

// After every run took the same edit, neighbours may have become equal and one run may be all that is
// left; the text keeps its invariants.
void normaliseRuns(TextData& text) {
    text.runs = TextData::merged(std::move(text.runs));
    if (text.runs.size() == 1) {
        text.style = text.runs.front().style;
        text.runs.clear();
    }
}

template <class E, std::size_t N>
E named(const Args& form, const char* key, const std::array<std::string_view, N>& names,
        const char* refusal) {
    auto value = form.string(key);
    auto found = value ? loweredCase<E>(names, asciiLower(*value)) : std::nullopt;
    if (!found)
        throw ToolError(refusal);
    return *found;
}

} // namespace

void applyText(const Args& form, Node& node, bool widthGiven, bool heightGiven) {
    TextData text = node.text ? node.text->get() : TextData();

    std::optional<std::string> characters = form.string("text");
    if (!characters)
        characters = form.string("characters");
    if (characters) {
        // The document's write of the layer keeps its whole text within what a text layer holds.
        std::u16string wide = toUtf16(*characters);
        if (!text.runs.empty()) {
            text.style = text.runs.front().style;
            text.runs.clear();
        }
        text.characters = std::move(wide);
        text.lines.clear();
    }

    std::vector<std::function<void(TextStyle&)>> edits;
    if (auto family = form.string("fontFamily"))
        edits.emplace_back([family = *family](TextStyle& s) { s.fontFamily = family; });
    if (std::string style = styleName(form); !style.empty())
        edits.emplace_back([style](TextStyle& s) { s.fontStyle = style; });
    if (auto size = form.number("fontSize"))
        edits.emplace_back([size = std::max(*size, 1.0)](TextStyle& s) { s.fontSize = size; });
    if (const Json* value = form["lineHeight"]) {
        LineHeight height;
        if (value->is_string() && asciiLower(value->get<std::string>()) == "auto")
            height = LineHeight(LineHeightUnit::auto_, 0);
        else if (auto percent = percentOf(*value))
            height = LineHeight(LineHeightUnit::percent, *percent);
        else if (auto pixels = JSONValue::number(*value))
            height = LineHeight(LineHeightUnit::pixels, *pixels);
        else
            throw ToolError("lineHeight: a number (px), \"150%\" or \"auto\"");
        edits.emplace_back([height](TextStyle& s) { s.lineHeight = height; });
    }
    if (const Json* value = form["letterSpacing"]) {
        LetterSpacing spacing;
        if (auto percent = percentOf(*value))
            spacing = LetterSpacing(LetterSpacingUnit::percent, *percent);
        else if (auto pixels = JSONValue::number(*value))
            spacing = LetterSpacing(LetterSpacingUnit::pixels, *pixels);
        else
            throw ToolError("letterSpacing: a number (px) or \"2%\"");
        edits.emplace_back([spacing](TextStyle& s) { s.letterSpacing = spacing; });
    }
    if (form["textCase"]) {
        auto textCase = exactCase<TextCase>(EnumNames<TextCase>::names, form.string("textCase").value_or(""));
        if (!textCase)
            throw ToolError("textCase: original, upper, lower, title, smallCaps");
        edits.emplace_back([c = *textCase](TextStyle& s) { s.textCase = c; });
    }
    if (form["textDecoration"]) {
        auto decoration = exactCase<TextDecoration>(EnumNames<TextDecoration>::names,
                                                    form.string("textDecoration").value_or(""));
        if (!decoration)
            throw ToolError("textDecoration: none, underline, strikethrough");
        edits.emplace_back([d = *decoration](TextStyle& s) { s.decoration = d; });
    }
    for (const auto& edit : edits) {
        edit(text.style);
        for (TextRun& run : text.runs)
            edit(run.style);
    }

    if (const Json* value = form["textColor"])
        if (auto color = JSONValue::color(*value)) {
            node.fills = std::vector<Paint>{Paint::solid(*color, 1)};
            text.style.fills.reset();
            for (TextRun& run : text.runs)
                run.style.fills.reset();
        }
    normaliseRuns(text);

    if (form["textAlign"])
        text.alignH = named<TextAlignH>(form, "textAlign", EnumNames<TextAlignH>::names,
                                        "textAlign: left, center, right, justified");
    if (form["textAlignVertical"])
        text.alignV = named<TextAlignV>(form, "textAlignVertical", EnumNames<TextAlignV>::names,
                                        "textAlignVertical: top, center, bottom");
    if (form["textAutoResize"]) {
        const std::string mode = asciiLower(form.string("textAutoResize").value_or(""));
        if (mode == "widthandheight" || mode == "auto" || mode == "hug")
            text.autoResize = TextAutoResize::widthAndHeight;
        else if (mode == "height")
            text.autoResize = TextAutoResize::height;
        else if (mode == "none" || mode == "fixed")
            text.autoResize = TextAutoResize::none;
        else
            throw ToolError("textAutoResize: widthAndHeight, height or none");
    } else if (widthGiven) {
        text.autoResize = heightGiven ? TextAutoResize::none : TextAutoResize::height;
    }
    node.text = Cow<TextData>(std::move(text));
}

void applyLayout(const Args& layout, AutoLayout& settings) {
    std::optional<std::string> mode = layout.string("mode");
    if (!layout["mode"])
        mode = layout.string("direction");
    if (mode) {
        const std::string m = asciiLower(*mode);
        if (m == "horizontal" || m == "row" || m == "x")
            settings.mode = LayoutMode::horizontal;
        else if (m == "vertical" || m == "column" || m == "y")
            settings.mode = LayoutMode::vertical;
        else if (m == "grid")
            settings.mode = LayoutMode::grid;
        else if (m == "none" || m == "off")
            settings.mode = LayoutMode::none;
        else
            throw ToolError("layout.mode: use horizontal, vertical, grid or none");
    } else if (settings.mode == LayoutMode::none) {
        settings.mode = LayoutMode::vertical;
    }
    if (auto gap = layout["gap"] ? layout.number("gap") : layout.number("spacing"))
        settings.gap = *gap;
    if (auto counterGap = layout.number("counterGap"))
        settings.counterGap = *counterGap;
    if (auto wrap = layout.boolean("wrap"))
        settings.wrap = *wrap;
    if (auto all = layout.number("padding")) {
        settings.padding = EdgeInsets4::all(*all);
    } else if (const Json* list = layout.array("padding")) {
        std::vector<double> n;
        for (const Json& e : *list)
            if (auto v = JSONValue::number(e))
                n.push_back(*v);
        if (n.size() == 1)
            settings.padding = EdgeInsets4::all(n[0]);
        else if (n.size() == 2)
            settings.padding = {n[0], n[1], n[0], n[1]};
        else if (n.size() == 4)
            settings.padding = {n[0], n[1], n[2], n[3]};
        else
            throw ToolError("layout.padding: a number, [vertical, horizontal] or [top, right, bottom, left]");
    } else if (const Json* sides = layout.object("padding")) {
        const Args s = Args::view(*sides);
        settings.padding.top = s.number("top").value_or(settings.padding.top);
        settings.padding.right = s.number("right").value_or(settings.padding.right);
        settings.padding.bottom = s.number("bottom").value_or(settings.padding.bottom);
        settings.padding.left = s.number("left").value_or(settings.padding.left);
    }
    if (auto primary =
            layout["primaryAlign"] ? layout.string("primaryAlign") : layout.string("justifyContent"))
        settings.primaryAlign = align(*primary);
    if (auto counter = layout["counterAlign"] ? layout.string("counterAlign") : layout.string("alignItems"))
        settings.counterAlign = align(*counter);
    if (settings.mode == LayoutMode::grid) {
        auto tracks = [](std::int64_t n) {
            return std::vector<GridTrack>(std::size_t(std::clamp<std::int64_t>(n, 1, maxTracks)),
                                          GridTrack{GridTrackSizing::flex, 1});
        };
        if (auto columns = layout.integer("columns"))
            settings.columns = tracks(*columns);
        if (auto rows = layout.integer("rows"))
            settings.rows = tracks(*rows);
        if (settings.columns.empty())
            settings.columns = tracks(2);
        if (settings.rows.empty())
            settings.rows = tracks(1);
    }
}

LayoutAlign align(std::string_view name) {
    std::string key;
    for (char c : asciiLower(name))
        if (c != '-' && c != '_')
            key += c;
    for (const char* n : {"start", "min", "left", "top", "flexstart"})
        if (key == n)
            return LayoutAlign::min;
    if (key == "center" || key == "middle")
        return LayoutAlign::center;
    for (const char* n : {"end", "max", "right", "bottom", "flexend"})
        if (key == n)
            return LayoutAlign::max;
    if (key == "spacebetween")
        return LayoutAlign::spaceBetween;
    if (key == "baseline")
        return LayoutAlign::baseline;
    throw ToolError("align: use start, center, end, spaceBetween or baseline");
}

SizingMode sizing(std::string_view name) {
    const std::string key = asciiLower(name);
    if (key == "fixed")
        return SizingMode::fixed;
    if (key == "hug" || key == "auto" || key == "hugcontents")
        return SizingMode::hug;
    if (key == "fill" || key == "stretch" || key == "fillcontainer")
        return SizingMode::fill;
    throw ToolError("sizing: use fixed, hug or fill");
}

Constraint constraint(std::string_view name) {
    const std::string key = asciiLower(name);
    for (const char* n : {"min", "left", "top", "start"})
        if (key == n)
            return Constraint::min;
    for (const char* n : {"max", "right", "bottom", "end"})
        if (key == n)
            return Constraint::max;
    if (key == "center")
        return Constraint::center;
    for (const char* n : {"stretch", "leftright", "topbottom"})
        if (key == n)
            return Constraint::stretch;
    if (key == "scale")
        return Constraint::scale;
    throw ToolError("constraint: use min, max, center, stretch or scale");
}

} // namespace pelto::NodeSpec
