#include "core/model/VariableRefs.h"

#include "base/DecimalText.h"
#include "core/model/BindingKey.h"

#include <algorithm>
#include <cstdint>

namespace pelto {

namespace {

std::optional<std::size_t> index(std::string_view text, std::size_t count) {
    const auto value = wholeDecimal(text);
    if (!value || *value < 0 || static_cast<std::uint64_t>(*value) >= count)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

struct Place {
    std::size_t reaction = 0;
    std::optional<std::size_t> action;
};

// The place a timing key names. `checkWords` also demands "actions" and "duration" in a five-segment
// key; the delay form always demands "delay".
std::optional<Place> place(const Node& node, std::string_view key, bool checkWords) {
    const auto segments = BindKey::pieces(key);
    if (segments.size() < 3)
        return std::nullopt;
    const auto& reactions = *node.reactions;
    const auto r = index(segments[1], reactions.size());
    if (!r)
        return std::nullopt;
    if (segments.size() == 5) {
        const auto a = index(segments[3], reactions[*r].actions.size());
        if (!a)
            return std::nullopt;
        if (checkWords && (segments[2] != "actions" || segments[4] != "duration"))
            return std::nullopt;
        return Place{*r, *a};
    }
    if (segments.size() == 3 && segments[2] == "delay")
        return Place{*r, std::nullopt};
    return std::nullopt;
}

void appendPaintRefs(const Paint& paint, std::vector<std::string>& out) {
    if (paint.colorVariable)
        out.push_back(*paint.colorVariable);
    for (const GradientStop& stop : paint.stops)
        if (stop.variable)
            out.push_back(*stop.variable);
}

bool paintReferences(const Paint& paint, std::string_view id) {
    if (paint.colorVariable == id)
        return true;
    for (const GradientStop& stop : paint.stops)
        if (stop.variable == id)
            return true;
    return false;
}

bool stripPaint(Paint& paint, std::string_view id) {
    bool changed = false;
    if (paint.colorVariable == id) {
        paint.colorVariable.reset();
        changed = true;
    }
    for (GradientStop& stop : paint.stops)
        if (stop.variable == id) {
            stop.variable.reset();
            changed = true;
        }
    return changed;
}

void stripPaints(Cow<std::vector<Paint>>& paints, std::string_view id) {
    bool any = false;
    for (const Paint& p : *paints)
        any = any || paintReferences(p, id);
    if (!any)
        return;
    for (Paint& p : paints.write())
        stripPaint(p, id);
}

bool effectReferences(const Effect& effect, std::string_view id) {
    if (effect.colorVariable == id)
        return true;
    if (effect.shader)
        for (const auto& [parameter, variable] : effect.shader->colorVariables)
            if (variable == id)
                return true;
    return false;
}

} // namespace

void setTimingVariable(Node& node, std::string_view key, std::optional<std::string> variableID) {
    const auto at = place(node, key, false);
    if (!at)
        return;
    Reaction& reaction = node.reactions.write()[at->reaction];
    if (at->action)
        reaction.actions[*at->action].transition.durationVariable = std::move(variableID);
    else
        reaction.delayVariable = std::move(variableID);
}

std::optional<std::string> timingVariable(const Node& node, std::string_view key) {
    const auto at = place(node, key, false);
    if (!at)
        return std::nullopt;
    const Reaction& reaction = (*node.reactions)[at->reaction];
    return at->action ? reaction.actions[*at->action].transition.durationVariable : reaction.delayVariable;
}

bool hasTimingSlot(const Node& node, std::string_view key) {
    return place(node, key, true).has_value();
}

std::vector<std::string> timingVariables(const Node& node) {
    std::vector<std::string> out;
    for (const Reaction& reaction : *node.reactions) {
        if (reaction.delayVariable)
            out.push_back(*reaction.delayVariable);
        for (const ProtoAction& action : reaction.actions)
            if (action.transition.durationVariable)
                out.push_back(*action.transition.durationVariable);
    }
    return out;
}

bool usesVariables(const Paint& paint) {
    if (paint.colorVariable)
        return true;
    for (const GradientStop& stop : paint.stops)
        if (stop.variable)
            return true;
    return false;
}

bool usesVariables(const Node& node) {
    if (!node.bindings->empty())
        return true;
    for (const Paint& p : *node.fills)
        if (usesVariables(p))
            return true;
    for (const Paint& p : *node.strokes)
        if (usesVariables(p))
            return true;
    for (const Effect& e : *node.effects)
        if (e.colorVariable || (e.shader && !e.shader->colorVariables.empty()))
            return true;
    if (node.text && (*node.text)->style.fills)
        for (const Paint& p : *(*node.text)->style.fills)
            if (usesVariables(p))
                return true;
    for (const Reaction& reaction : *node.reactions) {
        if (reaction.delayVariable)
            return true;
        for (const ProtoAction& action : reaction.actions)
            if (action.transition.durationVariable)
                return true;
    }
    return false;
}

std::vector<std::string> variableRefs(const Node& node) {
    std::vector<std::string> out;
    for (const Paint& p : *node.fills)
        appendPaintRefs(p, out);
    for (const Paint& p : *node.strokes)
        appendPaintRefs(p, out);
    for (const Effect& e : *node.effects) {
        if (e.colorVariable)
            out.push_back(*e.colorVariable);
        if (e.shader) // a std::map walks its parameters in ascending name order
            for (const auto& [parameter, variable] : e.shader->colorVariables)
                out.push_back(variable);
    }
    if (node.text && (*node.text)->style.fills)
        for (const Paint& p : *(*node.text)->style.fills)
            appendPaintRefs(p, out);
    for (std::string& id : timingVariables(node))
        out.push_back(std::move(id));
    return out;
}

bool referencesVariable(const Node& node, std::string_view variableID) {
    for (const auto& [key, variable] : *node.bindings)
        if (variable == variableID)
            return true;
    for (const Paint& p : *node.fills)
        if (paintReferences(p, variableID))
            return true;
    for (const Paint& p : *node.strokes)
        if (paintReferences(p, variableID))
            return true;
    for (const Effect& e : *node.effects)
        if (effectReferences(e, variableID))
            return true;
    for (const std::string& id : timingVariables(node))
        if (id == variableID)
            return true;
    return false;
}

void removeVariableReferences(Node& node, std::string_view variableID) {
    if (std::any_of(node.bindings->begin(), node.bindings->end(),
                    [&](const auto& entry) { return entry.second == variableID; }))
        std::erase_if(node.bindings.write(), [&](const auto& entry) { return entry.second == variableID; });
    stripPaints(node.fills, variableID);
    stripPaints(node.strokes, variableID);
    bool effectsUse = false;
    for (const Effect& e : *node.effects)
        effectsUse = effectsUse || effectReferences(e, variableID);
    if (effectsUse)
        for (Effect& e : node.effects.write()) {
            if (e.colorVariable == variableID)
                e.colorVariable.reset();
            if (e.shader)
                std::erase_if(e.shader->colorVariables,
                              [&](const auto& entry) { return entry.second == variableID; });
        }
    bool timingUses = false;
    for (const std::string& id : timingVariables(node))
        timingUses = timingUses || id == variableID;
    if (timingUses)
        for (Reaction& reaction : node.reactions.write()) {
            if (reaction.delayVariable == variableID)
                reaction.delayVariable.reset();
            for (ProtoAction& action : reaction.actions)
                if (action.transition.durationVariable == variableID)
                    action.transition.durationVariable.reset();
        }
}

} // namespace pelto
