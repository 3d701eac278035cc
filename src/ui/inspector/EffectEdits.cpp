#include "ui/inspector/EffectEdits.h"

#include "core/model/BindingKey.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace pelto {

EffectChoice EffectChoice::of(const Effect& effect) {
    return effect.kind == EffectKind::shader ? shader(effect.shaderSettings().kind)
                                             : EffectChoice::effect(effect.kind);
}

void EffectChoice::apply(Effect& effect) const {
    if (which == Case::effect) {
        effect.setKind(effectKind);
        return;
    }
    if (effect.kind == EffectKind::glass) {
        const bool visible = effect.visible;
        effect = Effect();
        effect.visible = visible;
    }
    if (effect.kind == EffectKind::shader && effect.shaderSettings().kind == shaderKind) {
        return;
    }
    effect.kind = EffectKind::shader;
    effect.shader = ShaderSettings(shaderKind);
    effect.blendMode = BlendMode::normal;
}

const std::vector<MenuOption<EffectChoice>>& EffectChoice::effectOptions() {
    static const std::vector<MenuOption<EffectChoice>> options = [] {
        std::vector<MenuOption<EffectChoice>> out;
        for (const EffectKind kind :
             {EffectKind::dropShadow, EffectKind::innerShadow, EffectKind::layerBlur,
              EffectKind::backgroundBlur, EffectKind::noise, EffectKind::texture, EffectKind::glass}) {
            out.push_back({effect(kind), EffectEdits::kindTitle(kind),
                           kind == EffectKind::layerBlur || kind == EffectKind::noise});
        }
        return out;
    }();
    return options;
}

namespace EffectEdits {
namespace {

/// The effect position a binding key names ("effects/<i>/..."), and the rest of the key after it.
std::optional<std::pair<std::size_t, std::string>> effectKeyParts(const std::string& key) {
    static const std::string prefix = "effects/";
    if (key.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const std::size_t slash = key.find('/', prefix.size());
    const std::string digits =
        key.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::pair{std::size_t(std::stoul(digits)),
                     slash == std::string::npos ? std::string() : key.substr(slash)};
}

bool takesEffects(const Node& node) {
    return node.kind != NodeKind::slice;
}

} // namespace

QString kindTitle(EffectKind kind) {
    switch (kind) {
    case EffectKind::dropShadow:
        return QStringLiteral("Drop shadow");
    case EffectKind::innerShadow:
        return QStringLiteral("Inner shadow");
    case EffectKind::layerBlur:
        return QStringLiteral("Layer blur");
    case EffectKind::backgroundBlur:
        return QStringLiteral("Background blur");
    case EffectKind::noise:
        return QStringLiteral("Noise");
    case EffectKind::texture:
        return QStringLiteral("Texture");
    case EffectKind::glass:
        return QStringLiteral("Liquid glass");
    case EffectKind::shader:
        return QStringLiteral("Shader");
    }
    return {};
}

QString shaderTitle(ShaderKind kind) {
    switch (kind) {
    case ShaderKind::dithering:
        return QStringLiteral("Dithering");
    case ShaderKind::meshGradient:
        return QStringLiteral("Mesh gradient");
    case ShaderKind::noise:
        return QStringLiteral("Noise field");
    case ShaderKind::waves:
        return QStringLiteral("Waves");
    case ShaderKind::voronoi:
        return QStringLiteral("Voronoi");
    case ShaderKind::spiral:
        return QStringLiteral("Spiral");
    case ShaderKind::metaballs:
        return QStringLiteral("Metaballs");
    }
    return {};
}

QString displayTitle(const Effect& effect) {
    return effect.kind == EffectKind::shader ? shaderTitle(effect.shaderSettings().kind)
                                             : kindTitle(effect.kind);
}

void rekeyBindings(Node& node, const std::vector<std::optional<std::size_t>>& mapping) {
    bool touches = false;
    for (const auto& [key, variable] : node.bindings.get()) {
        if (effectKeyParts(key)) {
            touches = true;
            break;
        }
    }
    if (!touches) {
        return;
    }
    std::map<std::string, std::string> next;
    for (const auto& [key, variable] : node.bindings.get()) {
        const auto parts = effectKeyParts(key);
        if (!parts) {
            next.emplace(key, variable);
            continue;
        }
        if (parts->first < mapping.size() && mapping[parts->first]) {
            next.emplace("effects/" + std::to_string(*mapping[parts->first]) + parts->second, variable);
        }
    }
    node.bindings.write() = std::move(next);
}

void add(Node& node, bool mixed) {
    if (!takesEffects(node)) {
        return;
    }
    if (mixed) {
        rekeyBindings(node, {});
        node.effects.write().clear();
    }
    node.effects.write().push_back(Effect());
    node.effectStyle.reset();
}

void remove(Node& node, std::size_t index) {
    const std::size_t count = node.effects->size();
    if (index >= count) {
        return;
    }
    std::vector<std::optional<std::size_t>> mapping(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != index) {
            mapping[i] = i < index ? i : i - 1;
        }
    }
    node.effects.write().erase(node.effects.write().begin() + std::ptrdiff_t(index));
    rekeyBindings(node, mapping);
    node.effectStyle.reset();
}

void move(Node& node, std::size_t count, std::size_t from, std::size_t to) {
    if (node.effects->size() != count || from >= count || to >= count || from == to) {
        return;
    }
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    order.erase(order.begin() + std::ptrdiff_t(from));
    order.insert(order.begin() + std::ptrdiff_t(to), from);
    std::vector<Effect> moved;
    moved.reserve(count);
    std::vector<std::optional<std::size_t>> mapping(count);
    for (std::size_t place = 0; place < count; ++place) {
        moved.push_back((*node.effects)[order[place]]);
        mapping[order[place]] = place;
    }
    node.effects.write() = std::move(moved);
    rekeyBindings(node, mapping);
    node.effectStyle.reset();
}

void setKind(Node& node, std::size_t index, EffectKind kind) {
    if (index >= node.effects->size() || (*node.effects)[index].kind == kind) {
        return;
    }
    node.effects.write()[index].setKind(kind);
    node.effectStyle.reset();
    if (kind == EffectKind::glass) {
        bool opaque = false;
        for (const Paint& fill : node.fills.get()) {
            opaque = opaque || (fill.visible && fill.kind == PaintKind::solid && fill.opacity >= 1 &&
                                fill.color.a >= 1);
        }
        if (opaque) {
            for (Paint& fill : node.fills.write()) {
                if (fill.visible && fill.kind == PaintKind::solid && fill.opacity >= 1 && fill.color.a >= 1) {
                    fill.opacity = 0.1;
                }
            }
        }
    }
}

void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, std::size_t index,
          const std::function<void(Effect&)>& change) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (!takesEffects(node) || index >= node.effects->size()) {
            return;
        }
        change(node.effects.write()[index]);
        node.effectStyle.reset();
    });
    if (phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

void setKind(Editor& editor, std::size_t index, EffectKind kind) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (takesEffects(node)) {
            setKind(node, index, kind);
        }
    });
}

namespace {

void editValue(Editor& editor, const std::string& name, std::size_t index, const NumberEdit& edit,
               const std::function<double&(Effect&)>& field, const std::optional<std::string>& bindKey) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (!takesEffects(node) || index >= node.effects->size()) {
            return;
        }
        double& value = field(node.effects.write()[index]);
        value = edit(value);
        node.effectStyle.reset();
        if (bindKey && node.bindings->contains(*bindKey)) {
            node.bindings.write().erase(*bindKey);
        }
    });
    if (edit.phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

} // namespace

void editNumber(Editor& editor, const std::string& name, std::size_t index, const NumberEdit& edit,
                double Effect::*field, const std::optional<std::string>& bindKey) {
    editValue(
        editor, name, index, edit, [field](Effect& e) -> double& { return e.*field; }, bindKey);
}

void editOffset(Editor& editor, const std::string& name, std::size_t index, const NumberEdit& edit, bool x) {
    const std::string key = x ? BindKey::effectX(std::int64_t(index)) : BindKey::effectY(std::int64_t(index));
    editValue(
        editor, name, index, edit, [x](Effect& e) -> double& { return x ? e.offset.x : e.offset.y; }, key);
}

double percentShown(double fraction) {
    return std::round(fraction * 100);
}

double percentStored(double fraction, const NumberEdit& edit) {
    const double stored = edit(fraction * 100) / 100;
    if (!(stored > 0)) {
        return 0;
    }
    return stored > 1 ? 1 : stored;
}

void setBlurKind(Effect& effect, BlurKind kind) {
    effect.blurKind = kind;
    if (kind == BlurKind::progressive && effect.startRadius == 0 && effect.startPoint == effect.endPoint) {
        effect.startPoint = {0.5, 0};
        effect.endPoint = {0.5, 1};
    }
}

std::optional<Effect> shown(const Editor& editor, std::size_t index) {
    for (const NodeID id : editor.selection()) {
        const Node* node = editor.document().find(id);
        if (node == nullptr || !takesEffects(*node)) {
            continue;
        }
        if (index < node->effects->size()) {
            return (*node->effects)[index];
        }
        return std::nullopt;
    }
    return std::nullopt;
}

const std::vector<Direction>& directions() {
    static const std::vector<Direction> list{
        {"Top to bottom", "arrow-down", {0.5, 0}, {0.5, 1}},
        {"Bottom to top", "arrow-up", {0.5, 1}, {0.5, 0}},
        {"Left to right", "arrow-right", {0, 0.5}, {1, 0.5}},
        {"Right to left", "arrow-left", {1, 0.5}, {0, 0.5}},
    };
    return list;
}

} // namespace EffectEdits
} // namespace pelto
