#include "ui/inspector/SelectionColors.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/SlashName.h"

#include <unordered_set>

namespace pelto {
namespace {

/// What the scan knows of a colour's token: the first use's token, or "none for good".
struct TokenRecord {
    std::optional<std::string> token;
    bool spoiled = false;
};

void countToken(std::map<RGBA, TokenRecord, RGBAOrder>& records, const RGBA& color,
                const std::optional<std::string>& token) {
    const auto [it, inserted] = records.try_emplace(color, TokenRecord{token, false});
    if (!inserted && !it->second.spoiled && it->second.token != token) {
        it->second.spoiled = true;
        it->second.token.reset();
    }
}

bool shaderColorsChange(Effect& effect, const RGBA& from, const RGBA& to) {
    if (!effect.visible || effect.kind != EffectKind::shader) {
        return false;
    }
    ShaderSettings settings = effect.shaderSettings();
    bool changed = false;
    for (const ShaderParameter& parameter : parameters(settings.kind)) {
        if (parameter.isColor() && settings.color(parameter.key) == from) {
            settings.setColor(parameter.key, to);
            changed = true;
        }
    }
    if (changed) {
        effect.setShaderSettings(std::move(settings));
    }
    return changed;
}

} // namespace

SelectionColorsSnapshot SelectionColorsSnapshot::make(const Document& doc,
                                                      const std::vector<NodeID>& selection) {
    SelectionColorsSnapshot out;
    std::vector<NodeID> stack(selection.begin(), selection.end());
    std::size_t left = budget;
    std::unordered_set<RGBA> seen;
    std::map<RGBA, TokenRecord, RGBAOrder> tokens;
    auto count = [&](const RGBA& color) {
        if (seen.insert(color).second && out.colors.size() < maxColors) {
            out.colors.push_back(color);
        }
    };
    while (!stack.empty()) {
        const NodeID id = stack.back();
        stack.pop_back();
        if (left == 0) {
            out.truncated = true;
            break;
        }
        --left;
        const Node* node = doc.find(id);
        if (node == nullptr) {
            continue;
        }
        bool counted = false;
        auto paints = [&](const std::vector<Paint>& list) {
            for (const Paint& paint : list) {
                if (paint.kind == PaintKind::solid && paint.visible) {
                    count(paint.color);
                    countToken(tokens, paint.color,
                               paint.colorVariable ? std::optional<std::string>(*paint.colorVariable)
                                                   : std::nullopt);
                    counted = true;
                }
            }
        };
        paints(node->fills.get());
        if (node->stroke.weight > 0) {
            paints(node->strokes.get());
        }
        for (const RGBA& color : node->shaderColors()) {
            count(color);
            counted = true;
        }
        if (counted) {
            out.ids.push_back(id);
        }
        if (!node->isMask) {
            for (const NodeID child : node->children.get()) {
                stack.push_back(child);
            }
        }
    }
    for (const RGBA& color : out.colors) {
        const auto it = tokens.find(color);
        if (it == tokens.end() || !it->second.token) {
            continue;
        }
        const auto variable = doc.variables.get().find(*it->second.token);
        if (variable != doc.variables.get().end()) {
            out.tokenNames[color] = SlashName::leaf(QString::fromStdString(variable->second.name));
        }
    }
    return out;
}

SelectionColorsSnapshot SelectionColorsSnapshot::make(const Editor& editor) {
    return make(editor.document(), editor.selection());
}

namespace SelectionColors {
namespace {

template <typename Apply> void eachUse(Node& node, const RGBA& from, Apply apply) {
    bool fills = false;
    for (std::size_t i = 0; i < node.fills->size(); ++i) {
        const Paint& paint = (*node.fills)[i];
        if (paint.kind == PaintKind::solid && paint.visible && paint.color == from) {
            apply(node.fills.write()[i]);
            fills = true;
        }
    }
    if (fills) {
        node.fillStyle.reset();
    }
    if (node.stroke.weight > 0) {
        bool strokes = false;
        for (std::size_t i = 0; i < node.strokes->size(); ++i) {
            const Paint& paint = (*node.strokes)[i];
            if (paint.kind == PaintKind::solid && paint.visible && paint.color == from) {
                apply(node.strokes.write()[i]);
                strokes = true;
            }
        }
        if (strokes) {
            node.strokeStyle.reset();
        }
    }
}

} // namespace

void replace(Node& node, const RGBA& from, const RGBA& to) {
    eachUse(node, from, [&](Paint& paint) {
        paint.color = to;
        paint.colorVariable.reset();
    });
    bool effects = false;
    for (std::size_t i = 0; i < node.effects->size(); ++i) {
        Effect copy = (*node.effects)[i];
        if (shaderColorsChange(copy, from, to)) {
            node.effects.write()[i] = std::move(copy);
            effects = true;
        }
    }
    if (effects) {
        node.effectStyle.reset();
    }
}

void link(Node& node, const RGBA& from, const RGBA& to, const std::string& token) {
    eachUse(node, from, [&](Paint& paint) {
        paint.color = to;
        paint.colorVariable = token;
    });
}

std::vector<NodeID> using_(const Document& doc, const std::vector<NodeID>& ids, const RGBA& color) {
    std::vector<NodeID> out;
    for (const NodeID id : ids) {
        const Node* node = doc.find(id);
        if (node == nullptr) {
            continue;
        }
        bool uses = false;
        for (const auto* list : {&node->fills.get(), &node->strokes.get()}) {
            for (const Paint& paint : *list) {
                uses = uses || (paint.kind == PaintKind::solid && paint.color == color);
            }
        }
        for (const RGBA& c : node->shaderColors()) {
            uses = uses || c == color;
        }
        if (uses) {
            out.push_back(id);
        }
    }
    return out;
}

} // namespace SelectionColors
} // namespace pelto
