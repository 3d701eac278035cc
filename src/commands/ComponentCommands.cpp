#include "commands/ComponentCommands.h"

#include "commands/Grouping.h"
#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"

#include <cmath>
#include <set>

namespace pelto::commands {

namespace {

/// The existing top-level selected layers, in document order.
std::vector<NodeID> topLevelSelection(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : doc.topLevel(editor.selection()))
        if (doc.contains(id))
            out.push_back(id);
    return out;
}

/// The selected layers of kind instance, in selection order.
std::vector<NodeID> selectedInstances(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : editor.selection())
        if (const Node* n = doc.find(id); n && n->kind == NodeKind::instance)
            out.push_back(id);
    return out;
}

bool isComponent(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return n && n->kind == NodeKind::component;
}

} // namespace

void createComponent(Editor& editor) {
    const std::vector<NodeID> layers = topLevelSelection(editor);
    if (layers.empty())
        return;
    std::vector<NodeID> made;
    editor.perform("Create component", [&](Document& d) {
        made.clear();
        for (const NodeID id : layers)
            if (const std::optional<NodeID> component = pelto::makeComponent(d, id))
                made.push_back(*component);
    });
    editor.select(made);
}

void createComponentFromSelection(Editor& editor) {
    if (topLevelSelection(editor).size() < 2) {
        createComponent(editor);
        return;
    }
    const std::optional<NodeID> frame = wrapSelection(editor, NodeKind::frame, "Create component");
    if (!frame)
        return;
    std::optional<NodeID> component;
    editor.perform("Create component", [&](Document& d) { component = pelto::makeComponent(d, *frame); });
    editor.select(component);
}

void combineAsVariants(Editor& editor) {
    std::vector<NodeID> components;
    for (const NodeID id : topLevelSelection(editor))
        if (isComponent(editor.document(), id))
            components.push_back(id);
    if (components.empty())
        return;
    std::optional<NodeID> set;
    editor.perform("Combine as variants",
                   [&](Document& d) { set = pelto::combineAsVariants(d, components); });
    editor.select(set);
}

std::optional<NodeID> insertInstance(Editor& editor, NodeID component, std::optional<Point> at) {
    const Document& doc = editor.document();
    if (!isComponent(doc, component))
        return std::nullopt;
    const Point point = at.value_or(editor.viewCenterInPage());
    const NodeID container = hits::dropContainer(editor, point);
    // The drop container may be the component itself or lie inside a component its design shows.
    if (pelto::closesComponentLoop(doc, component, container))
        return std::nullopt;
    std::optional<NodeID> instance;
    editor.perform("Insert instance", [&](Document& d) {
        instance = pelto::createInstance(d, component, container);
        if (!instance)
            return;
        const Point local = d.absoluteTransform(container).inverted().apply(point);
        d.mutate(*instance, [&](Node& n) {
            n.transform = AffineTransform::translation(std::round(local.x - n.size.width * 0.5),
                                                       std::round(local.y - n.size.height * 0.5));
        });
    });
    if (instance && !editor.document().contains(*instance))
        instance.reset();
    editor.select(instance);
    return instance;
}

void detachInstances(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> instances;
    std::set<NodeID> seen;
    for (const NodeID id : editor.selection())
        if (const std::optional<NodeID> outer = Components::outermostInstance(doc, id);
            outer && seen.insert(*outer).second)
            instances.push_back(*outer);
    if (instances.empty())
        return;
    editor.perform("Detach instance", [&](Document& d) {
        for (const NodeID id : instances)
            pelto::detachInstance(d, id);
    });
}

void resetOverrides(Editor& editor) {
    const std::vector<NodeID> layers = editor.selection();
    editor.perform("Reset all changes", [&](Document& d) {
        for (const NodeID id : layers)
            pelto::resetOverrides(d, id);
    });
}

void swapInstance(Editor& editor, NodeID component) {
    const Document& doc = editor.document();
    std::vector<NodeID> instances;
    for (const NodeID id : selectedInstances(editor))
        if (!pelto::closesComponentLoop(doc, component, id))
            instances.push_back(id);
    if (instances.empty())
        return;
    editor.perform("Swap instance", [&](Document& d) {
        for (const NodeID id : instances)
            pelto::swapInstance(d, id, component);
    });
}

void setComponentProperty(Editor& editor, const std::string& propertyID, const PropValue& value) {
    const std::vector<NodeID> instances = selectedInstances(editor);
    editor.perform("Change property", [&](Document& d) {
        for (const NodeID id : instances)
            pelto::setProp(d, id, propertyID, value);
    });
}

void goToMainComponent(Editor& editor) {
    const Document& doc = editor.document();
    std::optional<NodeID> instance;
    for (const NodeID id : editor.selection()) {
        const Node* n = doc.find(id);
        if (!n)
            continue;
        instance = n->kind == NodeKind::instance ? std::optional<NodeID>(id)
                                                 : Components::outermostInstance(doc, id);
        if (instance)
            break;
    }
    if (!instance)
        return;
    const std::optional<NodeID> component = doc.find(*instance)->componentID;
    if (!component)
        return;
    const std::optional<NodeID> page = doc.page(*component);
    if (!page || !doc.contains(*component))
        return;
    if (*page != editor.currentPage())
        editor.setCurrentPage(*page);
    editor.select(std::vector<NodeID>{*component});
    editor.zoomToSelection();
}

} // namespace pelto::commands
