#include "interaction/VectorCommands.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/Interaction.h"
#include "interaction/VectorNetworkOps.h"
#include "render/geometry/LayerQueries.h"
#include "render/geometry/VectorNetworkPath.h"

#include <algorithm>

namespace pelto::VectorCommands {

namespace {

bool isVectorKind(NodeKind kind) {
    switch (kind) {
    case NodeKind::vector:
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::line:
        return true;
    default:
        return false;
    }
}

const VectorNetwork* storedNetwork(const Document& doc, NodeID id) {
    const Node* node = doc.find(id);
    return node && node->vector ? &node->vector->get() : nullptr;
}

/// The edit step of a command: `body` as one step of the open transaction (refused by a view-only
/// editor), then the commit under `name`.
void runStep(Editor& editor, const std::string& name, const std::function<void(Document&)>& body) {
    editor.edit(body);
    (void)editor.commit(name, false);
}

/// The session's layer alone when a session is open, else the vector layers.
std::vector<NodeID> targets(const Editor& editor, const Interaction& interaction) {
    if (interaction.vectorEdit())
        return {interaction.vectorEdit()->node()};
    return vectorLayers(editor);
}

} // namespace

std::optional<PointSelection> pointSelection(const Editor& editor, const Interaction& interaction) {
    const std::shared_ptr<VectorEditSession>& session = interaction.vectorEdit();
    if (!session || session->selected.empty() || !storedNetwork(editor.document(), session->node()))
        return std::nullopt;
    return PointSelection{session->node(), session->selected};
}

std::vector<NodeID> vectorLayers(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : doc.topLevel(editor.selection())) {
        const Node* node = doc.find(id);
        if (node && !Components::enclosingInstance(doc, id) && isVectorKind(node->kind))
            out.push_back(id);
    }
    return out;
}

bool canJoinSelection(const Editor& editor, const Interaction& interaction) {
    if (const std::optional<PointSelection> points = pointSelection(editor, interaction))
        return points->points.size() == 2;
    return vectorLayers(editor).size() > 1;
}

bool canDeleteAndHeal(const Editor& editor, const Interaction& interaction) {
    return pointSelection(editor, interaction).has_value();
}

bool canSplitVector(const Editor& editor, const Interaction& interaction) {
    const Document& doc = editor.document();
    if (interaction.vectorEdit())
        if (const VectorNetwork* network = storedNetwork(doc, interaction.vectorEdit()->node()))
            return VectorPathOps::components(*network).size() > 1;
    const std::vector<NodeID> layers = vectorLayers(editor);
    return std::any_of(layers.begin(), layers.end(), [&](NodeID id) {
        const VectorNetwork* network = storedNetwork(doc, id);
        return network && VectorPathOps::components(*network).size() > 1;
    });
}

bool canEditVectorShape(const Editor& editor, const Interaction& interaction) {
    return interaction.vectorEdit() || !vectorLayers(editor).empty();
}

void setVector(Document& doc, NodeID id, const VectorNetwork& network) {
    doc.mutate(id, [&](Node& node) {
        if (node.kind != NodeKind::vector) {
            node.kind = NodeKind::vector;
            node.corners = CornerRadii{};
            node.cornerSmoothing = 0;
        }
        node.vector = network;
    });
    edits::normalizeVector(doc, id);
}

void joinSelection(Editor& editor, Interaction& interaction, bool smooth) {
    if (const std::optional<PointSelection> points = pointSelection(editor, interaction)) {
        if (points->points.size() != 2)
            return;
        const std::int64_t i = *points->points.begin();
        const std::int64_t j = *points->points.rbegin();
        const NodeID id = points->node;
        runStep(editor, smooth ? "Smooth join selection" : "Join selection", [&](Document& doc) {
            const VectorNetwork* stored = storedNetwork(doc, id);
            if (!stored)
                return;
            VectorNetwork network = *stored;
            VectorPathOps::join(network, i, j, smooth);
            doc.mutate(id, [&](Node& node) { node.vector = std::move(network); });
            edits::normalizeVector(doc, id);
        });
        if (interaction.vectorEdit())
            interaction.vectorEdit()->selected.clear();
        Q_EMIT editor.overlayChanged();
        return;
    }
    const std::vector<NodeID> layers = vectorLayers(editor);
    if (layers.size() < 2)
        return;
    const NodeID target = layers.front();
    runStep(editor, smooth ? "Smooth join selection" : "Join selection", [&](Document& doc) {
        const AffineTransform toTarget = doc.absoluteTransform(target).inverted();
        std::vector<VectorNetwork> networks;
        for (const NodeID id : layers) {
            VectorNetwork network = Geometry::vectorNetwork(id, doc);
            VectorOps::requireValid(network);
            network.apply(doc.absoluteTransform(id).concatenating(toTarget));
            networks.push_back(std::move(network));
        }
        VectorNetwork merged = VectorPathOps::merge(networks);
        VectorPathOps::weldCoincidentEndpoints(merged, 0.5);
        setVector(doc, target, merged);
        for (std::size_t k = 1; k < layers.size(); ++k)
            doc.remove(layers[k]);
    });
    editor.select(target);
}

void deleteAndHealSelection(Editor& editor, Interaction& interaction) {
    const std::optional<PointSelection> points = pointSelection(editor, interaction);
    if (!points)
        return;
    const NodeID id = points->node;
    bool removed = false;
    runStep(editor, "Delete and heal", [&](Document& doc) {
        const VectorNetwork* stored = storedNetwork(doc, id);
        if (!stored)
            return;
        VectorNetwork network = *stored;
        VectorPathOps::heal(network, points->points);
        if (network.segments.empty()) {
            doc.remove(id);
            removed = true;
            return;
        }
        doc.mutate(id, [&](Node& node) { node.vector = std::move(network); });
        edits::normalizeVector(doc, id);
    });
    if (interaction.vectorEdit())
        interaction.vectorEdit()->selected.clear();
    if (removed && !editor.document().contains(id)) {
        interaction.endVectorEdit();
        editor.clearSelection();
    }
    Q_EMIT editor.overlayChanged();
}

void splitVector(Editor& editor, Interaction& interaction) {
    const std::vector<NodeID> layers = targets(editor, interaction);
    if (interaction.vectorEdit())
        interaction.endVectorEdit();
    std::vector<NodeID> made;
    runStep(editor, "Split vector", [&](Document& doc) {
        made.clear();
        for (const NodeID id : layers) {
            const Node* node = doc.find(id);
            const std::optional<NodeID> parent = doc.parent(id);
            const std::optional<std::int64_t> index = doc.index(id);
            if (!node || !node->vector || !parent || !index)
                continue;
            VectorOps::requireValid(**node->vector);
            const std::vector<VectorNetwork> parts = VectorPathOps::components(**node->vector);
            if (parts.size() < 2)
                continue;
            const Node original = *node;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                Node copy = original;
                copy.id = doc.newID();
                copy.children = std::vector<NodeID>{};
                copy.vector = parts[k];
                copy.sourceID.reset();
                copy.overrides = std::set<std::string>{};
                doc.insert(copy, *parent, *index + static_cast<std::int64_t>(k));
                edits::normalizeVector(doc, copy.id);
                made.push_back(copy.id);
            }
            doc.remove(id);
        }
    });
    if (!made.empty() && editor.document().contains(made.front()))
        editor.select(made);
}

void simplifyVector(Editor& editor, Interaction& interaction, double tolerance) {
    const std::vector<NodeID> layers = targets(editor, interaction);
    if (layers.empty())
        return;
    runStep(editor, "Simplify vector", [&](Document& doc) {
        for (const NodeID id : layers) {
            const Node* node = doc.find(id);
            if (!node)
                continue;
            const VectorNetwork network = Geometry::vectorNetwork(id, doc);
            const VectorNetwork simple = VectorPathOps::simplify(network, tolerance);
            if (simple == network && node->kind == NodeKind::vector)
                continue;
            setVector(doc, id, simple);
        }
    });
    if (interaction.vectorEdit())
        interaction.vectorEdit()->selected.clear();
    Q_EMIT editor.overlayChanged();
}

void offsetVector(Editor& editor, Interaction& interaction, double distance, LineJoin join) {
    const std::vector<NodeID> layers = targets(editor, interaction);
    if (interaction.vectorEdit())
        interaction.endVectorEdit();
    if (layers.empty() || distance == 0)
        return;
    runStep(editor, "Offset vector", [&](Document& doc) {
        for (const NodeID id : layers) {
            if (!doc.contains(id))
                continue;
            const VectorNetwork network = Geometry::vectorNetwork(id, doc);
            const std::optional<VectorNetwork> grown = VectorPathOps::offset(network, distance, join);
            if (!grown)
                continue;
            setVector(doc, id, *grown);
            if (Geometry::vectorFillPath(network).isEmpty())
                doc.mutate(id, [](Node& node) {
                    if (node.strokes->empty())
                        return;
                    node.fills = node.strokes;
                    node.strokes = std::vector<Paint>{};
                });
        }
    });
}

} // namespace pelto::VectorCommands
