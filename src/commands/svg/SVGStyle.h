#pragma once

// The presentation style of SVG elements: the rules of the document's "style" elements and the
// small cascade that computes each element's style from its parent's.

#include "commands/svg/SVGTree.h"
#include "core/model/StrokeProps.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto::SVGImport {

/// Selector text as written (trimmed) → property → value. Only element-name ("rect"), class (".a")
/// and id ("#a") selectors are ever looked up; other selectors are stored and never match.
using RuleTable = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

/// The computed style of one element. A default-constructed style is the initial style, the one
/// "above" the root element.
struct Style {
    /// The raw paint texts ("none", a colour, "url(#id)"); absent means no paint.
    std::optional<std::string> fill = "black";
    std::optional<std::string> stroke;
    double strokeWidth = 1;
    /// Not inherited: every element starts again at 1.
    double opacity = 1;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    bool evenOdd = false;
    StrokeCap cap = StrokeCap::none;
    StrokeJoin join = StrokeJoin::miter;
    std::vector<double> dashes;
    /// False for an element hidden by "display: none" or "visibility: hidden", and for everything
    /// inside it (nothing sets it back).
    bool display = true;

    /// The style of `element` whose parent has this style: presentation attributes, then the rules
    /// for its name, its classes in attribute order and its id, then its "style" attribute.
    [[nodiscard]] Style inherited(const Element& element, const RuleTable& css) const;

    bool operator==(const Style&) const = default;
};

/// The rules of every "style" element of the tree, in document order; later declarations of a
/// selector and property replace earlier ones. Comments are removed; a style sheet inside a CDATA
/// section contributes nothing (the tree keeps no CDATA text).
[[nodiscard]] RuleTable parseCSS(const Tree& tree);

/// Splits a "style" attribute into its declarations, in order: pieces between ";", each cut at its
/// first ":", both parts trimmed of spaces and tabs; pieces without exactly two non-empty parts are
/// skipped.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> styleDeclarations(std::string_view text);

} // namespace pelto::SVGImport
