#include "commands/svg/SVGStyle.h"

#include "commands/svg/SVGText_p.h"
#include "commands/svg/SVGValues.h"

#include <array>

namespace pelto::SVGImport {

namespace {

using svgtext::spaceAndNewlines;
using svgtext::split;
using svgtext::splitOnce;
using svgtext::trimmed;

std::string withoutComments(std::string text) {
    while (true) {
        const std::size_t open = text.find("/*");
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string::npos)
            break;
        text.erase(open, close + 2 - open);
    }
    return text;
}

void addSheet(std::string_view sheet, RuleTable& rules) {
    const std::string text = withoutComments(std::string(sheet));
    for (std::string_view block : split(text, '}')) {
        const std::vector<std::string_view> parts = splitOnce(block, '{');
        if (parts.size() != 2)
            continue;
        std::vector<std::pair<std::string, std::string>> declarations;
        for (std::string_view declaration : split(parts[1], ';')) {
            const std::vector<std::string_view> pair = splitOnce(declaration, ':');
            if (pair.size() == 2)
                declarations.emplace_back(trimmed(pair[0], spaceAndNewlines),
                                          trimmed(pair[1], spaceAndNewlines));
        }
        for (std::string_view selector : split(parts[0], ',')) {
            const std::string_view name = trimmed(selector, spaceAndNewlines);
            if (name.empty() || name.find(' ') != std::string_view::npos)
                continue;
            auto& properties = rules[std::string(name)];
            for (const auto& [property, value] : declarations)
                properties[property] = value;
        }
    }
}

// The properties the cascade reads, in the order of `propertyNames`.
enum Property : std::size_t {
    fillProperty,
    strokeProperty,
    strokeWidthProperty,
    opacityProperty,
    fillOpacityProperty,
    strokeOpacityProperty,
    fillRuleProperty,
    lineCapProperty,
    lineJoinProperty,
    dashArrayProperty,
    displayProperty,
    visibilityProperty,
    propertyCount
};

constexpr std::array<std::string_view, propertyCount> propertyNames{
    "fill",      "stroke",         "stroke-width",    "opacity",          "fill-opacity", "stroke-opacity",
    "fill-rule", "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "display",      "visibility"};

using PropertyValues = std::array<std::optional<std::string_view>, propertyCount>;

void assign(PropertyValues& values, std::string_view name, std::string_view value) {
    for (std::size_t i = 0; i < propertyCount; ++i)
        if (propertyNames[i] == name) {
            values[i] = value;
            return;
        }
}

void applyRule(PropertyValues& values, const RuleTable& css, const std::string& selector) {
    const auto it = css.find(selector);
    if (it == css.end())
        return;
    for (const auto& [name, value] : it->second)
        assign(values, name, value);
}

void readNumber(std::optional<std::string_view> text, double& field,
                std::optional<double> (*reader)(std::string_view)) {
    if (!text)
        return;
    if (const std::optional<double> value = reader(*text))
        field = *value;
}

} // namespace

std::vector<std::pair<std::string, std::string>> styleDeclarations(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string_view piece : split(text, ';')) {
        const std::vector<std::string_view> parts = splitOnce(piece, ':');
        if (parts.size() == 2)
            out.emplace_back(trimmed(parts[0], " \t"), trimmed(parts[1], " \t"));
    }
    return out;
}

RuleTable parseCSS(const Tree& tree) {
    RuleTable rules;
    // The tree is stored in document order, each element before its children.
    for (const Element& element : tree.elements)
        if (element.name == "style")
            addSheet(element.text, rules);
    return rules;
}

Style Style::inherited(const Element& element, const RuleTable& css) const {
    Style out = *this;
    out.opacity = 1;

    PropertyValues values;
    for (const auto& [name, value] : element.attrs)
        assign(values, name, value);
    if (!css.empty()) {
        applyRule(values, css, element.name);
        if (const std::string* classes = element.attr("class"))
            for (std::string_view name : split(*classes, ' '))
                applyRule(values, css, "." + std::string(name));
        if (const std::string* id = element.attr("id"))
            applyRule(values, css, "#" + *id);
    }
    std::vector<std::pair<std::string, std::string>> inlineStyle;
    if (const std::string* style = element.attr("style")) {
        inlineStyle = styleDeclarations(*style);
        for (const auto& [name, value] : inlineStyle)
            assign(values, name, value);
    }

    if (values[fillProperty])
        out.fill = std::string(*values[fillProperty]);
    if (values[strokeProperty])
        out.stroke = std::string(*values[strokeProperty]);
    readNumber(values[strokeWidthProperty], out.strokeWidth, &length);
    readNumber(values[opacityProperty], out.opacity, &plainNumber);
    readNumber(values[fillOpacityProperty], out.fillOpacity, &plainNumber);
    readNumber(values[strokeOpacityProperty], out.strokeOpacity, &plainNumber);
    if (values[fillRuleProperty])
        out.evenOdd = *values[fillRuleProperty] == "evenodd";
    if (values[lineCapProperty])
        out.cap = *values[lineCapProperty] == "round"    ? StrokeCap::round
                  : *values[lineCapProperty] == "square" ? StrokeCap::square
                                                         : StrokeCap::none;
    if (values[lineJoinProperty])
        out.join = *values[lineJoinProperty] == "round"   ? StrokeJoin::round
                   : *values[lineJoinProperty] == "bevel" ? StrokeJoin::bevel
                                                          : StrokeJoin::miter;
    if (values[dashArrayProperty])
        out.dashes = *values[dashArrayProperty] == "none" ? std::vector<double>{}
                                                          : numbers(*values[dashArrayProperty]);
    if (values[displayProperty] && *values[displayProperty] == "none")
        out.display = false;
    if (values[visibilityProperty] && *values[visibilityProperty] == "hidden")
        out.display = false;
    return out;
}

} // namespace pelto::SVGImport
