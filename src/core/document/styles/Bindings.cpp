#include "core/document/styles/Bindings.h"

#include "core/coding/Utf16.h"
#include "core/model/BindingKey.h"
#include "core/model/TextLimit.h"
#include "core/model/TokenCategory.h"
#include "core/model/VariableRefs.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace pelto {

namespace {

void resolvePaint(const Document& doc, Paint& paint, const ModeChoice& modes) {
    if (paint.colorVariable)
        if (const auto c = Variables::resolveColor(doc, *paint.colorVariable, modes))
            paint.color = *c;
    for (GradientStop& stop : paint.stops)
        if (stop.variable)
            if (const auto c = Variables::resolveColor(doc, *stop.variable, modes))
                stop.color = *c;
}

// Resolves a list of paints, detaching the shared list only when it holds a reference.
void resolvePaints(const Document& doc, Cow<std::vector<Paint>>& paints, const ModeChoice& modes) {
    if (std::none_of(paints->begin(), paints->end(), [](const Paint& p) { return usesVariables(p); }))
        return;
    for (Paint& p : paints.write())
        resolvePaint(doc, p, modes);
}

bool effectUsesVariables(const Effect& e) {
    return e.colorVariable || (e.shader && !e.shader->colorVariables.empty());
}

// The text of a layer for writing, or null for a layer without text.
TextData* textOf(Node& node) {
    return node.text ? &node.text->write() : nullptr;
}

std::optional<TokenCategory> categoryOf(const Document& doc, const std::string& variableID) {
    const auto it = doc.variables.find(variableID);
    return it == doc.variables.end() ? std::nullopt : tokenCategoryOf(it->second);
}

void writeNumber(const Document& doc, Node& node, const std::string& key, const std::string& variableID,
                 double n) {
    // JSON holds no infinity or NaN: such a value would make the layer unwritable, so it is not taken.
    if (!std::isfinite(n))
        return;
    const double atLeast0 = std::max(n, 0.0);
    if (key == BindKey::width)
        node.size.width = atLeast0;
    else if (key == BindKey::height)
        node.size.height = atLeast0;
    else if (key == BindKey::minWidth)
        node.minWidth = n;
    else if (key == BindKey::maxWidth)
        node.maxWidth = n;
    else if (key == BindKey::minHeight)
        node.minHeight = n;
    else if (key == BindKey::maxHeight)
        node.maxHeight = n;
    else if (key == BindKey::opacity)
        node.opacity = std::clamp(n / 100, 0.0, 1.0);
    else if (key == BindKey::cornerRadius)
        node.corners = CornerRadii::all(atLeast0);
    else if (key == BindKey::topLeftRadius)
        node.corners.topLeft = atLeast0;
    else if (key == BindKey::topRightRadius)
        node.corners.topRight = atLeast0;
    else if (key == BindKey::bottomRightRadius)
        node.corners.bottomRight = atLeast0;
    else if (key == BindKey::bottomLeftRadius)
        node.corners.bottomLeft = atLeast0;
    else if (key == BindKey::gap)
        node.layout.gap = n;
    else if (key == BindKey::counterGap)
        node.layout.counterGap = n;
    else if (key == BindKey::paddingTop)
        node.layout.padding.top = n;
    else if (key == BindKey::paddingRight)
        node.layout.padding.right = n;
    else if (key == BindKey::paddingBottom)
        node.layout.padding.bottom = n;
    else if (key == BindKey::paddingLeft)
        node.layout.padding.left = n;
    else if (key == BindKey::strokeWeight)
        node.stroke.weight = atLeast0;
    else if (key == BindKey::fontSize || key == BindKey::fontWeight || key == BindKey::lineHeight ||
             key == BindKey::letterSpacing || key == BindKey::paragraphSpacing ||
             key == BindKey::paragraphIndent) {
        TextData* text = textOf(node);
        if (!text)
            return;
        if (key == BindKey::fontSize)
            text->style.fontSize = std::max(n, 1.0);
        else if (key == BindKey::fontWeight)
            text->style.fontStyle = std::string(styleNameForWeight(n));
        else if (key == BindKey::lineHeight)
            text->style.lineHeight =
                LineHeight(categoryOf(doc, variableID) == TokenCategory::lineHeight ? LineHeightUnit::percent
                                                                                    : LineHeightUnit::pixels,
                           n);
        else if (key == BindKey::letterSpacing)
            text->style.letterSpacing = LetterSpacing(
                categoryOf(doc, variableID) == TokenCategory::letterSpacing ? LetterSpacingUnit::percent
                                                                            : LetterSpacingUnit::pixels,
                n);
        else if (key == BindKey::paragraphSpacing)
            text->paragraphSpacing = n;
        else
            text->paragraphIndent = n;
    } else if (const auto slot = BindKey::effectSlot(key, node.effects->size())) {
        Effect& e = node.effects.write()[slot->effect];
        switch (slot->field) {
        case BindKey::EffectField::radius:
            e.radius = atLeast0;
            break;
        case BindKey::EffectField::spread:
            e.spread = n;
            break;
        case BindKey::EffectField::x:
            e.offset.x = n;
            break;
        case BindKey::EffectField::y:
            e.offset.y = n;
            break;
        }
    }
}

void writeString(Node& node, const std::string& key, const std::string& s) {
    if (key != BindKey::characters && key != BindKey::fontFamily && key != BindKey::fontStyle)
        return;
    TextData* text = textOf(node);
    if (!text)
        return;
    if (key == BindKey::characters) {
        // A value longer than a text layer holds (from a file or a peer) leaves the layer as it was
        // rather than grow it past the limit.
        std::u16string characters = toUtf16(s);
        if (TextLimit::refusal(TextLimit::characterCount(text->characters),
                               TextLimit::characterCount(characters)))
            return;
        text->characters = std::move(characters);
        text->runs.clear(); // the whole text takes the base style
    } else if (key == BindKey::fontFamily) {
        text->style.fontFamily = s;
    } else {
        text->style.fontStyle = s;
    }
}

// Writes one binding; `node` is a copy, so writing an equal value is harmless.
void applyBinding(const Document& doc, Node& node, const std::string& key, const std::string& variableID,
                  const ModeChoice& modes) {
    const auto value = Variables::resolve(doc, variableID, modes);
    if (!value)
        return;
    switch (value->kind()) {
    case VariableValue::number:
        writeNumber(doc, node, key, variableID, std::get<VariableValue::number>(value->value));
        break;
    case VariableValue::string:
        writeString(node, key, std::get<VariableValue::string>(value->value));
        break;
    case VariableValue::boolean:
        if (key == BindKey::visible)
            node.visible = std::get<VariableValue::boolean>(value->value);
        break;
    case VariableValue::color: // colours are bound through paints and effects
    case VariableValue::alias: // never the result of resolve
        break;
    }
}

void resolveStyle(const Document& doc, Style& style) {
    const ModeChoice defaults;
    for (Paint& p : style.paints)
        resolvePaint(doc, p, defaults);
    for (Effect& e : style.effects) {
        if (e.colorVariable)
            if (const auto c = Variables::resolveColor(doc, *e.colorVariable, defaults))
                e.color = *c; // a style's effect takes the variable's alpha too
        resolveShader(doc, e, defaults);
    }
}

} // namespace

void bindVariable(Document& doc, NodeID id, std::string_view key, std::optional<std::string> variableID) {
    doc.mutate(id, [&](Node& node) {
        if (BindKey::isTiming(key))
            setTimingVariable(node, key, variableID);
        else if (variableID)
            node.bindings.write()[std::string(key)] = *variableID;
        else if (node.bindings->contains(std::string(key)))
            node.bindings.write().erase(std::string(key));
    });
    const NodeID one[] = {id};
    applyBindings(doc, one);
}

void resolveShader(const Document& doc, Effect& effect, const ModeChoice& modes) {
    if (!effect.shader || effect.shader->colorVariables.empty())
        return;
    ShaderSettings& shader = *effect.shader;
    for (const auto& [parameter, variableID] : shader.colorVariables) {
        const auto c = Variables::resolveColor(doc, variableID, modes);
        if (!c)
            continue;
        const auto before = shader.colors.find(parameter);
        const double alpha = before != shader.colors.end() ? before->second.a : c->a;
        shader.colors[parameter] = RGBA{c->r, c->g, c->b, alpha};
    }
}

void resolveBindings(const Document& doc, Node& node, const ModeChoice& modes) {
    resolvePaints(doc, node.fills, modes);
    resolvePaints(doc, node.strokes, modes);
    if (std::any_of(node.effects->begin(), node.effects->end(), effectUsesVariables))
        for (Effect& e : node.effects.write()) {
            if (e.colorVariable)
                if (const auto c = Variables::resolveColor(doc, *e.colorVariable, modes))
                    e.color = RGBA{c->r, c->g, c->b, e.color.a};
            resolveShader(doc, e, modes);
        }
    if (node.text && (*node.text)->style.fills &&
        std::any_of((*node.text)->style.fills->begin(), (*node.text)->style.fills->end(),
                    [](const Paint& p) { return usesVariables(p); }))
        for (Paint& p : *node.text->write().style.fills)
            resolvePaint(doc, p, modes);
    if (!timingVariables(node).empty())
        for (Reaction& reaction : node.reactions.write()) {
            if (reaction.delayVariable)
                if (const auto ms = Variables::resolveNumber(doc, *reaction.delayVariable, modes))
                    reaction.delay = Reaction::delaySeconds(*ms);
            for (ProtoAction& action : reaction.actions)
                if (action.transition.durationVariable)
                    if (const auto ms =
                            Variables::resolveNumber(doc, *action.transition.durationVariable, modes))
                        action.transition.duration = Transition::durationSeconds(*ms);
        }
    const std::map<std::string, std::string> bindings = *node.bindings; // the writes may touch the node
    for (const auto& [key, variableID] : bindings)
        applyBinding(doc, node, key, variableID, modes);
}

namespace {

// Notes whether the layer, its bindings resolved, leaves out a bound text past the limit.
void noteKeptText(Document& doc, const Node& resolved, const ModeChoice& modes) {
    const auto bound = resolved.bindings->find(std::string(BindKey::characters));
    const auto value = bound != resolved.bindings->end() && resolved.text
                           ? Variables::resolve(doc, bound->second, modes)
                           : std::nullopt;
    const std::string* text = value && value->kind() == VariableValue::string
                                  ? &std::get<VariableValue::string>(value->value)
                                  : nullptr;
    if (!text || text->size() <= static_cast<std::size_t>(TextLimit::maxCharacters)) {
        doc.noteBoundTextShown(resolved.id);
        return;
    }
    const std::int64_t characters = TextLimit::characterCount(*text);
    if (characters <= TextLimit::maxCharacters || (*resolved.text)->characters == toUtf16(*text))
        doc.noteBoundTextShown(resolved.id);
    else
        doc.noteBoundTextKept(resolved.id, std::hash<std::string>{}(*text), characters);
}

} // namespace

void applyBindings(Document& doc, std::span<const NodeID> ids) {
    doc.withoutOverrides([&](Document& d) {
        for (NodeID id : ids) {
            const Node* stored = d.find(id);
            if (!stored || !usesVariables(*stored))
                continue;
            Node copy = *stored;
            const ModeChoice modes = Variables::effectiveModes(d, id);
            resolveBindings(d, copy, modes);
            noteKeptText(d, copy, modes);
            if (!(copy == *d.find(id)))
                d.put(std::move(copy));
        }
    });
}

void applyBindingsUnder(Document& doc, NodeID id) {
    std::vector<NodeID> ids{id};
    const std::vector<NodeID> below = doc.descendants(id);
    ids.insert(ids.end(), below.begin(), below.end());
    applyBindings(doc, ids);
}

void applyAllBindings(Document& doc) {
    const std::vector<NodeID> ids = doc.allNodeIDs();
    applyBindings(doc, ids);
    // Resolve against the shared table and write only the styles that changed, so a document whose
    // styles are already resolved keeps sharing them with its copies.
    std::vector<std::pair<std::string, Style>> changed;
    for (const auto& [id, style] : doc.styles) {
        Style copy = style;
        resolveStyle(doc, copy);
        if (!(copy == style))
            changed.emplace_back(id, std::move(copy));
    }
    for (auto& [id, style] : changed)
        doc.styles[id] = std::move(style);
}

} // namespace pelto
