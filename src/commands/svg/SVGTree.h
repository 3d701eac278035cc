#pragma once

// The element tree of an SVG document as the import reads it, and the bounds that keep a hostile
// document from exhausting memory or time.
//
// The tree is one flat array in document order (an element before its descendants, siblings in
// order), so every walk over it is a loop over indices and freeing it recurses nowhere, however deep
// the document nests. An element's index is its identity (the reference guard of `use` relies on it).

#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto::SVGImport {

/// Bounds on one import. Parsing refuses a document past the first four with `SVGImportError`, and
/// so does the layer walk past `maxPathDataTotal`; the walk silently stops at `walkElements` and
/// `walkDepth` (elements past them make no layers).
struct Limits {
    /// The largest document text read.
    std::size_t maxBytes = std::size_t{128} << 20;
    /// Elements in the whole tree.
    std::int64_t maxElements = 200'000;
    /// Elements open at once while parsing (the root is 1).
    std::int64_t maxDepth = 256;
    /// Characters that references to the document's own entities may add, summed over the document.
    std::size_t maxEntityExpansion = std::size_t{1} << 20;
    /// Elements the layer walk enters, counting those that make no layer and those entered again
    /// through `use` references.
    std::int64_t walkElements = 50'000;
    /// The walk enters an element only while at most this many are open (the root's children enter
    /// at 0), so elements more than `walkDepth + 1` levels below the root make nothing.
    std::int64_t walkDepth = 32;
    /// Path data longer than this is left unread (the path makes no layer).
    std::size_t maxPathData = std::size_t{16} << 20;
    /// Path data and point lists read over the whole walk, counting every repeat through `use`: one
    /// long path referenced thousands of times would otherwise make thousands of copies of it.
    std::size_t maxPathDataTotal = std::size_t{64} << 20;
};

/// A document the import refuses to read at all. `what()` is the sentence to show for a file;
/// `sentence` names what else was read (a paste) in its place.
class SVGImportError : public Error {
public:
    enum class Case {
        tooLarge,        ///< the text is longer than `Limits::maxBytes`
        tooManyElements, ///< more elements than `Limits::maxElements`
        tooDeep,         ///< elements nested deeper than `Limits::maxDepth`
        externalEntity,  ///< an entity declared with a system or public identifier
        nestedEntity,    ///< an entity whose value refers to another entity
        entityExpansion, ///< entity references adding more than `Limits::maxEntityExpansion`
        tooMuchPathData, ///< shapes drawing more than `Limits::maxPathDataTotal`
    };

    /// `rest` follows the name of what was read: " nests its elements …", "'s entities …".
    SVGImportError(Case which, const std::string& rest)
        : Error(std::string(fileSubject) + rest), which_(which), rest_(rest) {}
    [[nodiscard]] Case which() const { return which_; }
    /// The sentence with `subject` ("The pasted SVG") naming what was read.
    [[nodiscard]] std::string sentence(std::string_view subject) const {
        return std::string(subject) + rest_;
    }

    static constexpr std::string_view fileSubject = "The SVG file";

private:
    Case which_;
    std::string rest_;
};

struct Element {
    /// The local name in lower case: the part after the last ":" of the qualified name.
    std::string name;
    /// The attributes as written (prefixes kept, values decoded), in document order.
    std::vector<std::pair<std::string, std::string>> attrs;
    /// Indices of the child elements in the tree, in document order.
    std::vector<std::int32_t> children;
    /// The character data directly inside the element (CDATA sections excluded), concatenated.
    std::string text;

    /// The value of the attribute named exactly `attribute`, or null.
    [[nodiscard]] const std::string* attr(std::string_view attribute) const;
    /// The same value as an optional view (nothing when absent), valid while the element lives.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view attribute) const;
};

/// A parsed document: `elements[0]` is the root "svg" element.
struct Tree {
    std::vector<Element> elements;

    [[nodiscard]] const Element& root() const { return elements.front(); }
    [[nodiscard]] const Element& operator[](std::int32_t index) const {
        return elements[static_cast<std::size_t>(index)];
    }
};

/// Whether pasted text looks like an SVG document: after trimming it begins with "<" and contains
/// "<svg" and "</svg>" in any letter case.
[[nodiscard]] bool isSVG(std::string_view text);

/// The element tree of an SVG document, or nothing when there is no element, the first element is
/// not "svg" (any prefix, any case), or the XML breaks before it starts. XML that breaks later gives
/// the tree read up to the error. Namespaces are not processed, external entities are never loaded,
/// and only internal entities with plain values are expanded, within `limits.maxEntityExpansion`.
/// Throws `SVGImportError` for a document past the parse limits. `text` is only read during the call.
[[nodiscard]] std::optional<Tree> parseTree(std::string_view text, const Limits& limits = {});

} // namespace pelto::SVGImport
