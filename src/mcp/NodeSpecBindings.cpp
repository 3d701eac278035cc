// Variable bindings from agent input: resolving a variable by id or name, and binding one key of a
// layer: paint and effect colours inside the paints and effects, prototype timings in the reactions,
// everything else in the layer's binding table.

#include "mcp/NodeSpec.h"
#include "mcp/NodeSpec_p.h"

#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/Node.h"
#include "core/model/VariableRefs.h"

#include <charconv>

namespace pelto::NodeSpec {

using namespace NodeSpecDetail;

namespace {

bool isPaintKey(const std::vector<std::string_view>& parts) {
    if (parts.size() == 1)
        return parts[0] == "fill" || parts[0] == "stroke" || parts[0] == "textColor";
    return parts.size() == 2 && (parts[0] == "fills" || parts[0] == "strokes");
}

std::optional<std::int64_t> integerPart(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isOfType(const Document& doc, const std::string& id, VariableType type) {
    auto it = doc.variables->find(id);
    return it != doc.variables->end() && it->second.type == type;
}

} // namespace

std::optional<std::string> variableID(const std::string& reference, const Document& doc) {
    if (doc.variables->contains(reference))
        return reference;
    const std::string lowered = asciiLower(reference);
    for (const auto& [id, variable] : doc.variables.get())
        if (asciiLower(variable.name) == lowered)
            return id;
    return std::nullopt;
}

void bind(const std::string& key, const std::optional<std::string>& variable, Node& node,
          const Document& doc) {
    const std::vector<std::string_view> parts = BindKey::pieces(key);
    const bool colourValid = !variable || isOfType(doc, *variable, VariableType::color);
    const std::string prefix = "bindings." + key + ": ";

    if (isPaintKey(parts)) {
        if (!colourValid)
            throw ToolError(prefix + "needs a color variable");
        const bool strokes = parts[0].rfind("stroke", 0) == 0;
        const std::int64_t index = parts.size() == 2 ? integerPart(parts[1]).value_or(0) : 0;
        Cow<std::vector<Paint>>& list = strokes ? node.strokes : node.fills;
        const auto count = std::int64_t(list->size());
        if (!variable) {
            if (index >= 0 && index < count)
                list.write()[std::size_t(index)].colorVariable.reset();
            return;
        }
        // One new paint may be added at the end; an index past that would have to invent the paints
        // in between (and "fills/100000000" would invent a hundred million of them).
        if (index < 0 || index > count)
            throw ToolError(prefix + "the layer has " + std::to_string(count) +
                            (strokes ? " stroke" : " fill") + (count == 1 ? "" : "s") +
                            "; use an index from 0 to " + std::to_string(count));
        std::vector<Paint>& paints = list.write();
        if (index == count)
            paints.push_back(Paint::solid(RGBA::black(), 1));
        Paint& target = paints[std::size_t(index)];
        if (target.kind != PaintKind::solid)
            target = Paint::solid(target.color, 1);
        target.colorVariable = *variable;
        return;
    }

    if (parts.size() == 3 && parts[0] == "effects" && parts[2] == "color") {
        const std::optional<std::int64_t> index = integerPart(parts[1]);
        if (!index || *index < 0 || *index >= std::int64_t(node.effects->size()))
            throw ToolError(prefix + "no such effect");
        if (!colourValid)
            throw ToolError(prefix + "needs a color variable");
        node.effects.write()[std::size_t(*index)].colorVariable = variable;
        return;
    }

    if (!parts.empty() && parts[0] == "reactions" && (parts.size() == 3 || parts.size() == 5)) {
        if (!hasTimingSlot(node, key))
            throw ToolError(prefix + "no such interaction or action");
        if (variable && !isOfType(doc, *variable, VariableType::number))
            throw ToolError(prefix + "needs a number variable");
        setTimingVariable(node, key, variable);
        return;
    }

    if (variable)
        node.bindings.write()[key] = *variable;
    else if (node.bindings->contains(key))
        node.bindings.write().erase(key);
}

} // namespace pelto::NodeSpec
