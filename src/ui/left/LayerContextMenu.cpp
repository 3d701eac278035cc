// The layer list's context menu: the editing commands for the clicked layers, built anew on every
// right click from the selection of that moment. Items inside instances that would restructure them
// are disabled; the instance items appear only for instances themselves.

#include "commands/AutoLayoutInference.h"
#include "commands/ComponentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Grouping.h"
#include "commands/Order.h"
#include "commands/PropertyClipboard.h"
#include "commands/Setters.h"
#include "core/document/components/Components.h"
#include "editor/Editor.h"
#include "ui/controls/ActionMenuItem.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"

#include <QMenu>

namespace pelto {

std::unique_ptr<QMenu> LayerListView::contextMenu(std::optional<int> index) {
    auto menu = std::make_unique<QMenu>();
    Editor& editor = editor_;
    LayerTreeModel& model = model_;
    const auto add = [&](const QString& title, const QString& key, Qt::KeyboardModifiers modifiers,
                         bool enabled, std::function<void()> run) {
        menu->addAction(new ActionMenuItem(title, key, modifiers, enabled, std::move(run), menu.get()));
    };
    const auto collapseAll = [&] {
        add(QStringLiteral("Collapse all layers"), {}, Qt::ControlModifier, true,
            [&model] { model.collapseAll(); });
    };
    if (!index || *index < 0 || *index >= static_cast<int>(model_.rows().size())) {
        collapseAll();
        return menu;
    }
    const LayerRow row = model_.rows()[static_cast<std::size_t>(*index)];
    if (!model_.selected().contains(row.id) && !editor_.isSelected(row.id)) {
        model_.selectFromList([&] { editor_.select(row.id); });
    }
    const Document& doc = editor_.document();
    std::vector<const Node*> layers;
    for (const NodeID id : editor_.selection()) {
        if (const Node* node = doc.find(id)) {
            layers.push_back(node);
        }
    }
    if (editor_.selection().empty()) {
        if (const Node* node = doc.find(row.id)) {
            layers.push_back(node);
        }
    }
    const auto any = [&](const std::function<bool(const Node&)>& test) {
        return std::any_of(layers.begin(), layers.end(), [&](const Node* n) { return test(*n); });
    };
    const bool editable =
        std::none_of(editor_.selection().begin(), editor_.selection().end(),
                     [&](NodeID id) { return Components::enclosingInstance(doc, id).has_value(); });
    const bool canUngroup = any([](const Node& n) {
        return n.kind == NodeKind::frame || n.kind == NodeKind::group || n.kind == NodeKind::section ||
               n.kind == NodeKind::booleanOperation;
    });
    const bool hasInstance = any([](const Node& n) { return n.kind == NodeKind::instance; });
    const bool allHidden = !layers.empty() && !any([](const Node& n) { return n.visible; });
    const bool allLocked = !layers.empty() && !any([](const Node& n) { return !n.locked; });
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers altCtrl = Qt::AltModifier | Qt::ControlModifier;
    const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

    const QPointer<LayerListView> self(this);
    const NodeID clicked = row.id;
    add(QStringLiteral("Rename"), QStringLiteral("r"), ctrl, true, [self, clicked] {
        if (self) {
            self->beginRename(self->model().rowOf(clicked));
        }
    });
    add(QStringLiteral("Duplicate"), QStringLiteral("d"), ctrl, editable,
        [&editor] { commands::duplicateSelection(editor); });
    add(QStringLiteral("Delete"), QStringLiteral("\b"), none, true,
        [&editor] { commands::deleteSelection(editor); });
    menu->addSeparator();
    add(QStringLiteral("Group selection"), QStringLiteral("g"), ctrl, editable,
        [&editor] { commands::groupSelection(editor); });
    add(QStringLiteral("Frame selection"), QStringLiteral("g"), altCtrl, editable,
        [&editor] { commands::frameSelection(editor); });
    add(QStringLiteral("Ungroup"), QStringLiteral("G"), shiftCtrl, editable && canUngroup,
        [&editor] { commands::ungroupSelection(editor); });
    add(QStringLiteral("Add auto layout"), QStringLiteral("A"), Qt::ShiftModifier, editable,
        [&editor] { commands::addAutoLayout(editor); });
    menu->addSeparator();
    add(QStringLiteral("Create component"), QStringLiteral("k"), altCtrl, editable,
        [&editor] { commands::createComponent(editor); });
    if (hasInstance) {
        add(QStringLiteral("Go to main component"), {}, ctrl, true,
            [&editor] { commands::goToMainComponent(editor); });
        add(QStringLiteral("Detach instance"), QStringLiteral("b"), altCtrl, true,
            [&editor] { commands::detachInstances(editor); });
        add(QStringLiteral("Reset all changes"), {}, ctrl, true,
            [&editor] { commands::resetOverrides(editor); });
    }
    add(QStringLiteral("Use as mask"), QStringLiteral("m"), Qt::AltModifier | Qt::ControlModifier, editable,
        [&editor] { commands::useAsMask(editor); });
    menu->addSeparator();
    add(QStringLiteral("Bring to front"), QStringLiteral("]"), none, editable,
        [&editor] { commands::moveInStack(editor, commands::StackMove::front); });
    add(QStringLiteral("Bring forward"), QStringLiteral("]"), ctrl, editable,
        [&editor] { commands::moveInStack(editor, commands::StackMove::forward); });
    add(QStringLiteral("Send backward"), QStringLiteral("["), ctrl, editable,
        [&editor] { commands::moveInStack(editor, commands::StackMove::backward); });
    add(QStringLiteral("Send to back"), QStringLiteral("["), none, editable,
        [&editor] { commands::moveInStack(editor, commands::StackMove::back); });
    menu->addSeparator();
    add(allHidden ? QStringLiteral("Show") : QStringLiteral("Hide"), QStringLiteral("H"), shiftCtrl, true,
        [&editor] { commands::toggleVisibility(editor); });
    add(allLocked ? QStringLiteral("Unlock") : QStringLiteral("Lock"), QStringLiteral("L"), shiftCtrl, true,
        [&editor] { commands::toggleLock(editor); });
    menu->addSeparator();
    add(QStringLiteral("Copy properties"), QStringLiteral("c"), altCtrl, true,
        [&editor, clicked] { commands::copyProperties(editor, clicked); });
    add(QStringLiteral("Paste properties"), QStringLiteral("v"), altCtrl,
        editable && commands::hasCopiedProperties(), [&editor] { commands::pasteCopiedProperties(editor); });
    if (row.has(LayerRow::hasChildren)) {
        menu->addSeparator();
        const bool open = row.has(LayerRow::expanded);
        add(open ? QStringLiteral("Collapse all descendants") : QStringLiteral("Expand all descendants"), {},
            ctrl, true, [&model, clicked, open] { model.setExpanded(clicked, !open, true); });
    }
    collapseAll();
    return menu;
}

} // namespace pelto
