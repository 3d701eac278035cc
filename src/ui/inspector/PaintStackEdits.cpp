#include "ui/inspector/PaintStackEdits.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "ui/controls/SlashName.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace pelto::PaintStack {
namespace {

/// Halves away from zero, as every shown percentage rounds.
double roundTenth(double percent) {
    return std::round(percent * 10) / 10;
}

/// The text without spaces and "#" at either end, to count the typed digits.
std::size_t digitCount(const std::string& typed) {
    const QString trimmed = QString::fromStdString(typed).trimmed();
    qsizetype start = 0;
    qsizetype end = trimmed.size();
    while (start < end && (trimmed[start] == u'#' || trimmed[start].isSpace())) {
        ++start;
    }
    while (end > start && (trimmed[end - 1] == u'#' || trimmed[end - 1].isSpace())) {
        --end;
    }
    return std::size_t(end - start);
}

} // namespace

bool applies(PaintSlot slot, NodeKind kind) {
    if (kind == NodeKind::group || kind == NodeKind::slice) {
        return false;
    }
    return slot == PaintSlot::stroke || kind != NodeKind::line;
}

const std::vector<Paint>& paints(const Node& node, PaintSlot slot) {
    return slot == PaintSlot::fill ? node.fills.get() : node.strokes.get();
}

std::vector<Paint>& writePaints(Node& node, PaintSlot slot) {
    return slot == PaintSlot::fill ? node.fills.write() : node.strokes.write();
}

void detachStyle(Node& node, PaintSlot slot) {
    (slot == PaintSlot::fill ? node.fillStyle : node.strokeStyle).reset();
}

Names names(PaintSlot slot) {
    return slot == PaintSlot::fill ? Names{"Fill", "Add fill", "Remove fill", "Fill"}
                                   : Names{"Stroke", "Add stroke", "Remove stroke", "Stroke"};
}

void add(Node& node, PaintSlot slot, bool mixed) {
    if (!applies(slot, node.kind)) {
        return;
    }
    Paint paint;
    paint.kind = PaintKind::solid;
    if (slot == PaintSlot::stroke) {
        paint.color = RGBA::black();
        paint.opacity = 1;
        if (!(node.stroke.weight > 0)) {
            node.stroke.weight = 1;
        }
    } else if (!node.fills->empty() && !mixed) {
        paint.color = RGBA::black();
        paint.opacity = 0.2;
    } else {
        paint.color = node.kind == NodeKind::text ? RGBA::black() : *RGBA::fromHex("D9D9D9");
        paint.opacity = 1;
    }
    std::vector<Paint>& list = writePaints(node, slot);
    if (mixed) {
        list.clear();
    }
    list.push_back(std::move(paint));
    detachStyle(node, slot);
}

std::optional<HexEntry> parseHex(const std::string& typed) {
    const std::optional<RGBA> parsed = RGBA::fromHex(typed);
    if (!parsed) {
        return std::nullopt;
    }
    HexEntry entry{{parsed->r, parsed->g, parsed->b, 1}, std::nullopt};
    if (digitCount(typed) == 8) {
        entry.opacity = parsed->a;
    }
    return entry;
}

void applyHex(Paint& paint, const HexEntry& entry) {
    paint.color.r = entry.color.r;
    paint.color.g = entry.color.g;
    paint.color.b = entry.color.b;
    if (entry.opacity) {
        paint.opacity = *entry.opacity;
        paint.color.a = 1;
    }
    paint.colorVariable.reset();
}

double shownOpacity(const Paint& paint) {
    const double alpha = paint.kind == PaintKind::solid ? paint.color.a : 1;
    return roundTenth(alpha * paint.opacity * 100);
}

void applyOpacity(Paint& paint, const NumberEdit& edit) {
    const double alpha = paint.kind == PaintKind::solid ? paint.color.a : 1;
    const double result = edit(paint.opacity * alpha * 100);
    paint.opacity = std::clamp(result / 100, 0.0, 1.0);
    if (std::isnan(paint.opacity)) {
        paint.opacity = 0;
    }
    if (paint.kind == PaintKind::solid) {
        paint.color.a = 1;
    }
}

QString kindLabel(PaintKind kind) {
    switch (kind) {
    case PaintKind::solid:
        return {};
    case PaintKind::linearGradient:
        return QStringLiteral("Linear");
    case PaintKind::radialGradient:
        return QStringLiteral("Radial");
    case PaintKind::angularGradient:
        return QStringLiteral("Angular");
    case PaintKind::diamondGradient:
        return QStringLiteral("Diamond");
    case PaintKind::image:
        return QStringLiteral("Image");
    case PaintKind::pattern:
        return QStringLiteral("Pattern");
    }
    return {};
}

void remove(Node& node, PaintSlot slot, std::size_t index) {
    if (!applies(slot, node.kind) || index >= paints(node, slot).size()) {
        return;
    }
    std::vector<Paint>& list = writePaints(node, slot);
    list.erase(list.begin() + std::ptrdiff_t(index));
    const std::string key =
        slot == PaintSlot::fill ? BindKey::fill(std::int64_t(index)) : BindKey::stroke(std::int64_t(index));
    if (node.bindings->contains(key)) {
        node.bindings.write().erase(key);
    }
    detachStyle(node, slot);
}

void move(Node& node, PaintSlot slot, std::size_t count, int from, int to) {
    if (!applies(slot, node.kind) || paints(node, slot).size() != count || from == to || from < 0 || to < 0 ||
        std::size_t(from) >= count || std::size_t(to) >= count) {
        return;
    }
    std::vector<Paint>& list = writePaints(node, slot);
    const std::size_t source = count - 1 - std::size_t(from);
    const std::size_t target = count - 1 - std::size_t(to);
    Paint paint = std::move(list[source]);
    list.erase(list.begin() + std::ptrdiff_t(source));
    list.insert(list.begin() + std::ptrdiff_t(target), std::move(paint));
    detachStyle(node, slot);
}

void applyToken(Paint& paint, const std::string& id, const std::optional<RGBA>& resolved) {
    paint.kind = PaintKind::solid;
    paint.colorVariable = id;
    if (resolved) {
        paint.color = *resolved;
    }
}

std::optional<RGBA> resolvedColor(const Document& doc, const std::string& id) {
    return Variables::resolveColor(doc, id, {});
}

void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, PaintSlot slot, std::size_t index,
          const std::function<void(Paint&)>& change) {
    editor.updateLive(std::nullopt, [&](Node& node) {
        if (!applies(slot, node.kind) || index >= paints(node, slot).size()) {
            return;
        }
        change(writePaints(node, slot)[index]);
        detachStyle(node, slot);
    });
    if (phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

const Node* firstTarget(const Editor& editor, PaintSlot slot) {
    for (const NodeID id : editor.selection()) {
        const Node* node = editor.document().find(id);
        if (node != nullptr && applies(slot, node->kind)) {
            return node;
        }
    }
    return nullptr;
}

PaintAccess access(Editor& editor, PaintSlot slot, std::size_t index) {
    // The editor may go before an open paint editor does: the access then reads and writes nothing.
    QPointer<Editor> guarded(&editor);
    return {.get = [guarded, slot, index]() -> std::optional<Paint> {
                const Node* node = guarded ? firstTarget(*guarded, slot) : nullptr;
                if (node == nullptr || index >= paints(*node, slot).size()) {
                    return std::nullopt;
                }
                return paints(*node, slot)[index];
            },
            .set =
                [guarded, slot, index](NumberEdit::Phase phase, const PaintAccess::Mutation& mutation) {
                    if (guarded) {
                        edit(*guarded, names(slot).paint, phase, slot, index, mutation);
                    }
                }};
}

std::vector<PickItem> colorTokenItems(const Document& doc, const std::optional<std::string>& selected) {
    std::vector<PickItem> items;
    for (const VariableCollection& collection : doc.collections.get()) {
        for (const std::string& id : collection.variableIDs) {
            const auto it = doc.variables.get().find(id);
            if (it == doc.variables.get().end() || it->second.type != VariableType::color) {
                continue;
            }
            const QString name = QString::fromStdString(it->second.name);
            PickItem item{.id = QString::fromStdString(id), .title = SlashName::leaf(name)};
            if (const std::optional<RGBA> color = resolvedColor(doc, id)) {
                item.swatch = Paint::solid(*color, 1);
            }
            item.isSelected = selected && *selected == id;
            item.group = SlashName::folder(name);
            items.push_back(std::move(item));
        }
    }
    return items;
}

} // namespace pelto::PaintStack
