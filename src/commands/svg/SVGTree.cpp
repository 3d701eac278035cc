#include "commands/svg/SVGTree.h"

#include "commands/svg/SVGText_p.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>

namespace pelto::SVGImport {

namespace {

std::string_view trimmedSpace(std::string_view text) {
    return svgtext::trimmed(text, svgtext::spaceAndNewlines);
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    const auto it =
        std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                    [](char c, char n) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == n; });
    return it != text.end();
}

std::string localName(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(u':');
    const QStringView local = colon < 0 ? qualified : qualified.mid(colon + 1);
    return local.toString().toLower().toStdString();
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// True when `value` holds a general ("&name;") or parameter ("%name;") entity reference; character
// references ("&#38;") do not count.
bool refersToEntity(std::string_view value) {
    for (std::size_t i = 0; i + 1 < value.size(); ++i)
        if ((value[i] == '&' || value[i] == '%') && isNameStart(value[i + 1]))
            return true;
    return false;
}

// The characters the references "&name;" to the declared entities add to `text`, summed. Stops
// counting once past `limit`.
std::size_t entityExpansion(std::string_view text,
                            const std::map<std::string, std::size_t, std::less<>>& sizes, std::size_t limit) {
    std::size_t total = 0;
    std::size_t at = text.find('&');
    while (at != std::string_view::npos && total <= limit) {
        const std::size_t end = text.find_first_of(";&<> \t\r\n\"'", at + 1);
        if (end != std::string_view::npos && text[end] == ';') {
            const auto it = sizes.find(text.substr(at + 1, end - at - 1));
            if (it != sizes.end())
                total += it->second;
        }
        at = text.find('&', at + 1);
    }
    return total;
}

// The name of the first entity declared in the DTD text with a system or public identifier (an
// external entity), parameter entities included, or nothing. Quoted values are skipped, so a value
// that merely contains the words does not count.
std::optional<std::string> externalEntityIn(std::string_view dtd) {
    std::size_t at = dtd.find("<!ENTITY");
    while (at != std::string_view::npos) {
        // The declaration's words outside quoted values, white space of any kind between them.
        std::string outsideQuotes;
        std::size_t i = at + 8;
        for (char quote = 0; i < dtd.size() && (quote || dtd[i] != '>'); ++i) {
            const char c = dtd[i];
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            outsideQuotes.push_back(quote || c == '"' || c == '\'' ||
                                            svgtext::spaceAndNewlines.find(c) != std::string_view::npos
                                        ? ' '
                                        : c);
        }
        std::vector<std::string_view> words = svgtext::split(outsideQuotes, ' ');
        std::erase(words, std::string_view("%"));
        if (!words.empty() && std::any_of(words.begin(), words.end(),
                                          [](std::string_view w) { return w == "SYSTEM" || w == "PUBLIC"; }))
            return std::string(words.front());
        at = dtd.find("<!ENTITY", i);
    }
    return std::nullopt;
}

[[noreturn]] void refuseExternal(const std::string& name) {
    throw SVGImportError(SVGImportError::Case::externalEntity,
                         " declares the external entity \"" + name + "\"; external entities are never read.");
}

// Refuses entity declarations that could make the reader load a file or multiply the document:
// external entities, entities built from other entities, and references adding too much text.
void checkEntities(std::string_view dtd, const QXmlStreamEntityDeclarations& declarations,
                   std::string_view text, const Limits& limits) {
    if (const std::optional<std::string> external = externalEntityIn(dtd))
        refuseExternal(*external);
    std::map<std::string, std::size_t, std::less<>> sizes;
    for (const QXmlStreamEntityDeclaration& declaration : declarations) {
        const std::string name = declaration.name().toString().toStdString();
        if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty())
            refuseExternal(name);
        const std::string value = declaration.value().toString().toStdString();
        if (refersToEntity(value))
            throw SVGImportError(SVGImportError::Case::nestedEntity,
                                 " declares the entity \"" + name +
                                     "\" in terms of other entities, which is not supported.");
        sizes[name] = value.size();
    }
    if (sizes.empty())
        return;
    if (entityExpansion(text, sizes, limits.maxEntityExpansion) > limits.maxEntityExpansion)
        throw SVGImportError(SVGImportError::Case::entityExpansion,
                             "'s entities would add more than " + std::to_string(limits.maxEntityExpansion) +
                                 " characters to it.");
}

} // namespace

const std::string* Element::attr(std::string_view attribute) const {
    for (const auto& [name, value] : attrs)
        if (name == attribute)
            return &value;
    return nullptr;
}

std::optional<std::string_view> Element::value(std::string_view attribute) const {
    const std::string* found = attr(attribute);
    return found ? std::optional<std::string_view>(*found) : std::nullopt;
}

bool isSVG(std::string_view text) {
    const std::string_view core = trimmedSpace(text);
    return core.starts_with('<') && containsIgnoringCase(core, "<svg") &&
           containsIgnoringCase(core, "</svg>");
}

std::optional<Tree> parseTree(std::string_view text, const Limits& limits) {
    if (text.size() > limits.maxBytes)
        throw SVGImportError(SVGImportError::Case::tooLarge, " is larger than " +
                                                                 std::to_string(limits.maxBytes >> 20) +
                                                                 " MB, the most that can be imported.");
    const std::string_view core = trimmedSpace(text);
    QXmlStreamReader reader(QByteArray::fromRawData(core.data(), static_cast<qsizetype>(core.size())));
    reader.setNamespaceProcessing(false);
    // The reader's own bound per entity, on top of the checks of the declarations.
    reader.setEntityExpansionLimit(4096);

    Tree tree;
    std::vector<std::int32_t> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            checkEntities(reader.text().toString().toStdString(), reader.entityDeclarations(), core, limits);
            break;
        case QXmlStreamReader::StartElement: {
            QStringView qualified = reader.qualifiedName();
            if (qualified.isEmpty())
                qualified = reader.name();
            Element element{localName(qualified), {}, {}, {}};
            if (tree.elements.empty() && element.name != "svg")
                return std::nullopt;
            if (static_cast<std::int64_t>(tree.elements.size()) >= limits.maxElements)
                throw SVGImportError(SVGImportError::Case::tooManyElements,
                                     " has more than " + std::to_string(limits.maxElements) +
                                         " elements, the most that can be imported.");
            if (static_cast<std::int64_t>(open.size()) >= limits.maxDepth)
                throw SVGImportError(SVGImportError::Case::tooDeep, " nests its elements more than " +
                                                                        std::to_string(limits.maxDepth) +
                                                                        " levels deep.");
            const QXmlStreamAttributes attributes = reader.attributes();
            element.attrs.reserve(static_cast<std::size_t>(attributes.size()));
            for (const QXmlStreamAttribute& attribute : attributes) {
                QStringView name = attribute.qualifiedName();
                if (name.isEmpty())
                    name = attribute.name();
                element.attrs.emplace_back(name.toString().toStdString(),
                                           attribute.value().toString().toStdString());
            }
            const auto index = static_cast<std::int32_t>(tree.elements.size());
            if (!open.empty())
                tree.elements[static_cast<std::size_t>(open.back())].children.push_back(index);
            tree.elements.push_back(std::move(element));
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA() && !open.empty())
                tree.elements[static_cast<std::size_t>(open.back())].text +=
                    reader.text().toString().toStdString();
            break;
        default:
            break;
        }
    }
    if (tree.elements.empty())
        return std::nullopt;
    return tree;
}

} // namespace pelto::SVGImport
