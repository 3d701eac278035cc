#include "ui/prototype/PrototypeSnapshot.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/foundation/PrototypeCenter.h"
#include "ui/prototype/DevicePresets.h"
#include "ui/prototype/ProtoLabels.h"

#include <set>

namespace pelto {
namespace {

/// Spaces and tabs at both ends removed. Line breaks and other spaces (a no-break space) are kept:
/// a designer may type them on purpose.
std::string trimmedBlanks(const QString& text) {
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toStdString();
}

} // namespace

// ---- The tab's snapshot

PrototypeSnapshot PrototypeSnapshot::make(const Editor& editor) {
    PrototypeSnapshot s;
    const std::vector<NodeID>& selection = editor.selection();
    s.count = selection.size();
    if (selection.empty())
        return s;
    const Document& document = editor.document();
    const NodeID page = editor.currentPage();
    s.firstID = selection.front();
    s.allFrames = true;
    s.allNested = true;
    bool candidate = true;
    const std::size_t limit = std::min(selection.size(), foldLimit);
    for (std::size_t i = 0; i < limit; ++i) {
        const Node* n = document.find(selection[i]);
        if (!n)
            continue;
        s.flowName.add(n->flowName ? std::optional<std::string>(*n->flowName) : std::nullopt);
        s.reactions.add(n->reactions.get());
        s.overflow.add(n->overflow);
        s.scroll.add(n->scrollBehavior);
        const bool frameLike = isFrameLike(n->kind);
        if (!frameLike)
            s.allFrames = false;
        if (n->parent == page)
            s.allNested = false;
        if (!frameLike || !n->parent || *n->parent != page)
            candidate = false;
    }
    s.canFlow = candidate;
    if (s.canFlow && s.count == 1)
        s.flowFrame = selection.front();
    s.frames = InteractionModel::pageFrames(document, page);
    return s;
}

// ---- The tab's edits

namespace PrototypeTabEdits {

QString summary(const Document& document, const Reaction& reaction, const std::vector<PrototypeSnapshot::Frame>& frames) {
    if (reaction.actions.empty())
        return QStringLiteral("None");
    const ProtoAction& action = reaction.actions.front();
    switch (action.kind) {
    case ActionKind::navigate:
    case ActionKind::changeTo:
    case ActionKind::scrollTo:
    case ActionKind::openOverlay:
    case ActionKind::swapOverlay:
        return InteractionEdits::destinationName(document, action, frames);
    case ActionKind::openURL:
        return action.url ? QString::fromStdString(*action.url) : QStringLiteral("Open link");
    default:
        return ProtoLabels::title(action.kind);
    }
}

bool isOpenOnCanvas(const InteractionPanelState& panel, const Editor& editor, std::int64_t index) {
    const auto& open = panel.open();
    return open && open->editor == &editor && open->index == index && editor.isSelected(open->node);
}

std::string newFlowName(const Document& document, NodeID page) {
    std::set<std::string> names;
    if (const Node* p = document.find(page))
        for (NodeID child : p->children.get())
            if (const Node* n = document.find(child); n && n->flowName)
                names.insert(*n->flowName);
    std::size_t n = names.size() + 1;
    while (names.count("Flow " + std::to_string(n)))
        ++n;
    return "Flow " + std::to_string(n);
}

void addFlowStart(Editor& editor) {
    const std::string name = newFlowName(editor.document(), editor.currentPage());
    editor.update("Add starting point", std::nullopt, [&name](Node& n) { n.flowName = name; });
}

void removeFlowStart(Editor& editor) {
    editor.update("Remove starting point", std::nullopt, [](Node& n) { n.flowName.reset(); });
}

void renameFlow(Editor& editor, const QString& text) {
    const std::string name = trimmedBlanks(text);
    if (name.empty())
        return;
    editor.update("Rename flow", std::nullopt, [&name](Node& n) { n.flowName = name; });
}

void moveFlowStart(Editor& editor, const PrototypeSnapshot& snapshot, NodeID chosen) {
    const std::optional<NodeID> old = snapshot.flowFrame;
    const std::optional<std::optional<std::string>>& common = snapshot.flowName.value();
    if (!old || chosen == *old || !common || !*common)
        return;
    const std::string name = **common;
    const NodeID from = *old;
    editor.perform("Move starting point", [&](Document& d) {
        d.mutate(from, [](Node& n) { n.flowName.reset(); });
        d.mutate(chosen, [&name](Node& n) { n.flowName = name; });
    });
    editor.select(std::optional<NodeID>(chosen));
}

std::int64_t addInteraction(Editor& editor, const PrototypeSnapshot& snapshot) {
    std::optional<NodeID> destination;
    for (const PrototypeSnapshot::Frame& f : snapshot.frames) {
        if (!editor.isSelected(f.id)) {
            destination = f.id;
            break;
        }
    }
    Reaction reaction;
    ProtoAction action = InteractionEdits::newAction(true);
    action.destination = destination;
    action.transition.kind = TransitionKind::instant;
    reaction.actions.push_back(action);
    const bool replace = snapshot.reactions.isMixed();
    editor.update("Add interaction", std::nullopt, [&](Node& n) {
        if (replace)
            n.reactions.write() = {reaction};
        else
            n.reactions.write().push_back(reaction);
    });
    if (const auto& list = snapshot.reactions.value())
        return std::int64_t(list->size());
    return 0;
}

void removeInteraction(Editor& editor, std::int64_t index) {
    editor.update("Remove interaction", std::nullopt, [index](Node& n) {
        if (index >= 0 && index < std::int64_t(n.reactions->size()))
            n.reactions.write().erase(n.reactions.write().begin() + index);
    });
}

void setOverflow(Editor& editor, OverflowDirection value) {
    editor.update("Overflow scrolling", std::nullopt, [value](Node& n) {
        if (isFrameLike(n.kind))
            n.overflow = value;
    });
}

void setScrollBehavior(Editor& editor, ScrollBehavior value) {
    editor.update("Scroll position", std::nullopt, [value](Node& n) { n.scrollBehavior = value; });
}

void presentFlow(Editor& editor, NodeID frame) {
    Q_EMIT PrototypeCenter::instance().presentFlow(&editor, FlowRequest{frame, {}});
}

} // namespace PrototypeTabEdits

// ---- The page's settings

PrototypeSettingsSnapshot PrototypeSettingsSnapshot::make(const Editor& editor) {
    PrototypeSettingsSnapshot s;
    s.page = editor.currentPage();
    const Document& document = editor.document();
    if (const Node* page = document.find(s.page)) {
        if (page->prototypeDevice)
            s.device = page->prototypeDevice->get();
        const std::vector<NodeID>& children = page->children.get();
        const std::size_t limit = std::min(children.size(), flowScanLimit);
        for (std::size_t i = 0; i < limit; ++i)
            if (const Node* n = document.find(children[i]); n && n->flowName)
                s.flows.push_back({n->id, *n->flowName});
    }
    return s;
}

bool PrototypeSettingsSnapshot::hasDeviceFrame() const {
    return device.preset != PrototypeDevice::noDevice && device.preset != "Presentation";
}

namespace PrototypeSettingsEdits {

const std::vector<ProtoMenuOption<QString>>& deviceOptions() {
    static const std::vector<ProtoMenuOption<QString>> options = [] {
        std::vector<ProtoMenuOption<QString>> out;
        bool firstGroup = true;
        for (const std::vector<DevicePresets::Device>& group : DevicePresets::groups()) {
            for (std::size_t i = 0; i < group.size(); ++i) {
                const QString name = QString::fromStdString(group[i].name);
                out.push_back({name, name, {}, QString::fromStdString(group[i].detail), i == 0 && !firstGroup});
            }
            firstGroup = false;
        }
        return out;
    }();
    return options;
}

void setDevice(Editor& editor, NodeID page, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(PrototypeDevice&)>& change) {
    editor.updateLive(std::vector{page}, [&change](Node& n) {
        PrototypeDevice device = n.prototypeDevice ? n.prototypeDevice->get() : PrototypeDevice{};
        change(device);
        n.prototypeDevice = Cow<PrototypeDevice>(std::move(device));
    });
    if (phase == NumberEdit::Phase::commit)
        editor.commit(name, false);
}

void chooseDevice(Editor& editor, NodeID page, const std::string& preset) {
    setDevice(editor, page, "Prototype device", NumberEdit::Phase::commit,
              [&preset](PrototypeDevice& d) { d = DevicePresets::choose(preset, d); });
}

void chooseModel(Editor& editor, NodeID page, const std::string& model) {
    setDevice(editor, page, "Device model", NumberEdit::Phase::commit, [&model](PrototypeDevice& d) { d.model = model; });
}

void chooseOrientation(Editor& editor, NodeID page, bool landscape) {
    setDevice(editor, page, landscape ? "Landscape" : "Portrait", NumberEdit::Phase::commit,
              [landscape](PrototypeDevice& d) { d.landscape = landscape; });
}

void editWidth(Editor& editor, NodeID page, const NumberEdit& edit) {
    setDevice(editor, page, "Device width", edit.phase, [&edit](PrototypeDevice& d) { d.size.width = edit(d.size.width); });
}

void editHeight(Editor& editor, NodeID page, const NumberEdit& edit) {
    setDevice(editor, page, "Device height", edit.phase,
              [&edit](PrototypeDevice& d) { d.size.height = edit(d.size.height); });
}

bool setBackground(Editor& editor, NodeID page, const QString& hex) {
    const std::optional<RGBA> color = RGBA::fromHex(hex.toStdString());
    if (!color)
        return false;
    setDevice(editor, page, "Prototype background", NumberEdit::Phase::commit,
              [&color](PrototypeDevice& d) { d.background = color->withAlpha(1); });
    return true;
}

} // namespace PrototypeSettingsEdits

} // namespace pelto
