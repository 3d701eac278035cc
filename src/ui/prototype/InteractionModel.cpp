#include "ui/prototype/InteractionModel.h"

#include "core/document/tree/Document.h"
#include "core/model/Easing.h"
#include "core/model/VariableRefs.h"
#include "editor/Editor.h"
#include "ui/prototype/ProtoLabels.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pelto {

// ---- InteractionPanelState

void InteractionPanelState::setOpen(std::optional<Key> key) {
    if (key == open_)
        return;
    open_ = key;
    Q_EMIT openChanged();
}

void InteractionPanelState::release(const Key& key) {
    if (open_ && *open_ == key)
        setOpen(std::nullopt);
}

// ---- InteractionModel

std::vector<InteractionModel::Frame> InteractionModel::pageFrames(const Document& document, NodeID page) {
    std::vector<Frame> frames;
    const Node* pageNode = document.find(page);
    if (!pageNode)
        return frames;
    const std::vector<NodeID>& children = pageNode->children.get();
    const std::size_t first = children.size() > frameScanLimit ? children.size() - frameScanLimit : 0;
    for (std::size_t i = children.size(); i > first; --i) {
        const Node* child = document.find(children[i - 1]);
        if (child && (isFrameLike(child->kind) || child->kind == NodeKind::section))
            frames.push_back({child->id, child->name});
    }
    return frames;
}

InteractionModel InteractionModel::make(const Editor& editor, NodeID node, std::int64_t index) {
    InteractionModel model;
    const Document& document = editor.document();
    if (const Node* n = document.find(node)) {
        const std::vector<Reaction>& reactions = n->reactions.get();
        if (index >= 0 && index < std::int64_t(reactions.size()))
            model.reaction = reactions[std::size_t(index)];
    }
    model.frames = pageFrames(document, editor.currentPage());
    return model;
}

// ---- InteractionEdits: values

InteractionEdits::InteractionEdits(Editor& editor, NodeID node, std::int64_t index,
                                   std::optional<std::vector<NodeID>> targets)
    : editor_(editor), node_(node), index_(index), targets_(std::move(targets)) {}

const std::vector<ProtoMenuOption<std::optional<TriggerKind>>>& InteractionEdits::triggerOptions() {
    static const std::vector<ProtoMenuOption<std::optional<TriggerKind>>> options = [] {
        std::vector<ProtoMenuOption<std::optional<TriggerKind>>> out;
        out.push_back({std::nullopt, QStringLiteral("None"), QStringLiteral("circle-ban-sign")});
        for (const std::vector<TriggerKind>& group : ProtoLabels::triggerGroups())
            for (std::size_t i = 0; i < group.size(); ++i)
                out.push_back({group[i], ProtoLabels::title(group[i]), ProtoLabels::symbol(group[i]), {}, i == 0});
        return out;
    }();
    return options;
}

const std::vector<ProtoMenuOption<ActionKind>>& InteractionEdits::actionOptions() {
    static const std::vector<ProtoMenuOption<ActionKind>> options = [] {
        std::vector<ProtoMenuOption<ActionKind>> out;
        bool firstGroup = true;
        for (const std::vector<ActionKind>& group : ProtoLabels::actionGroups()) {
            for (std::size_t i = 0; i < group.size(); ++i)
                out.push_back({group[i], ProtoLabels::title(group[i]), ProtoLabels::symbol(group[i]), {},
                               i == 0 && !firstGroup});
            firstGroup = false;
        }
        return out;
    }();
    return options;
}

const std::vector<ProtoMenuOption<TransitionKind>>& InteractionEdits::transitionOptions() {
    static const std::vector<ProtoMenuOption<TransitionKind>> options = [] {
        std::vector<ProtoMenuOption<TransitionKind>> out;
        bool firstGroup = true;
        for (const std::vector<TransitionKind>& group : ProtoLabels::transitionGroups()) {
            for (std::size_t i = 0; i < group.size(); ++i)
                out.push_back({group[i], ProtoLabels::title(group[i]), {}, {}, i == 0 && !firstGroup});
            firstGroup = false;
        }
        return out;
    }();
    return options;
}

ProtoAction InteractionEdits::newAction(bool preserveScroll) {
    ProtoAction action;
    action.kind = ActionKind::navigate;
    action.transition = Transition{};
    action.preserveScroll = preserveScroll;
    return action;
}

std::optional<bool> InteractionEdits::resetScroll(const Reaction& reaction) {
    std::set<bool> values;
    for (const ProtoAction& a : reaction.actions)
        values.insert(!a.preserveScroll);
    if (values.size() == 1)
        return *values.begin();
    return std::nullopt;
}

QString InteractionEdits::destinationName(const Document& document, const ProtoAction& action,
                                          const std::vector<InteractionModel::Frame>& frames) {
    if (action.destination) {
        for (const InteractionModel::Frame& f : frames)
            if (f.id == *action.destination)
                return QString::fromStdString(f.name);
        if (const Node* n = document.find(*action.destination))
            return QString::fromStdString(n->name);
    }
    return QStringLiteral("None");
}

double InteractionEdits::milliseconds(double seconds) {
    // std::round rounds halves away from zero.
    return std::round(seconds * 1000);
}

std::optional<std::string> InteractionEdits::boundTiming(const Document& document, NodeID node,
                                                         const std::string& key) {
    const Node* n = document.find(node);
    if (!n)
        return std::nullopt;
    const std::optional<std::string> id = timingVariable(*n, key);
    if (!id)
        return std::nullopt;
    const auto it = document.variables.get().find(*id);
    if (it == document.variables.get().end())
        return std::nullopt;
    return it->second.name;
}

std::array<double, 4> InteractionEdits::bezierPoints(const Transition& transition) {
    if (transition.bezier.size() == 4)
        return {transition.bezier[0], transition.bezier[1], transition.bezier[2], transition.bezier[3]};
    return Easing::defaultBezier;
}

void InteractionEdits::pickEasing(Transition& t, EasingKind kind) {
    t.easing = kind;
    const auto spring = [&](double duration, double stiffness, double damping) {
        t.duration = duration;
        t.springMass = 1;
        t.springStiffness = stiffness;
        t.springDamping = damping;
    };
    switch (kind) {
    case EasingKind::gentle: spring(0.6, 100, 15); break;
    case EasingKind::quick: spring(0.3, 300, 20); break;
    case EasingKind::bouncy: spring(0.8, 600, 15); break;
    case EasingKind::slow: spring(0.6, 80, 20); break;
    case EasingKind::customSpring: t.duration = 0.6; break;
    default: break;
    }
    if (kind != EasingKind::linear)
        if (const std::optional<std::array<double, 4>> points = Easing::bezier(kind))
            t.bezier.assign(points->begin(), points->end());
}

void InteractionEdits::edit(Node& node, std::int64_t index, const std::function<void(Reaction&)>& change) {
    if (index < 0 || index >= std::int64_t(node.reactions->size()))
        return;
    Reaction& reaction = node.reactions.write()[std::size_t(index)];
    change(reaction);
    if (reaction.actions.empty())
        reaction.actions.push_back(newAction(false));
}

// ---- InteractionEdits: changes

void InteractionEdits::apply(const std::string& name, NumberEdit::Phase phase,
                             const std::function<void(Reaction&)>& change) {
    const std::int64_t index = index_;
    editor_.updateLive(targets_, [&](Node& n) { edit(n, index, change); });
    if (phase == NumberEdit::Phase::commit)
        editor_.commit(name, false);
}

void InteractionEdits::applyAction(const std::string& name, NumberEdit::Phase phase, std::size_t action,
                                   const std::function<void(ProtoAction&)>& change) {
    apply(name, phase, [&](Reaction& r) {
        if (action < r.actions.size())
            change(r.actions[action]);
    });
}

void InteractionEdits::setTrigger(TriggerKind trigger) {
    apply("Trigger", NumberEdit::Phase::commit, [trigger](Reaction& r) { r.trigger = trigger; });
}

void InteractionEdits::removeInteraction() {
    const std::int64_t index = index_;
    editor_.update("Remove interaction", targets_, [index](Node& n) {
        if (index >= 0 && index < std::int64_t(n.reactions->size()))
            n.reactions.write().erase(n.reactions.write().begin() + index);
    });
}

void InteractionEdits::editDelay(const NumberEdit& e) {
    apply("Delay", e.phase, [&e](Reaction& r) {
        r.delay = std::max(0.0, e(milliseconds(r.delay)) / 1000);
        r.delayVariable.reset();
    });
}

void InteractionEdits::setActionKind(std::size_t action, ActionKind kind) {
    applyAction("Action", NumberEdit::Phase::commit, action, [kind](ProtoAction& a) { a.kind = kind; });
}

void InteractionEdits::setDestination(std::size_t action, NodeID destination) {
    applyAction("Destination", NumberEdit::Phase::commit, action,
                [destination](ProtoAction& a) { a.destination = destination; });
}

void InteractionEdits::setLink(std::size_t action, const QString& text) {
    // Spaces and tabs only: a line break inside a pasted link is the link's own business.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    const std::string link = text.mid(start, end - start).toStdString();
    applyAction("Link", NumberEdit::Phase::commit, action, [&link](ProtoAction& a) {
        if (link.empty())
            a.url.reset();
        else
            a.url = link;
    });
}

void InteractionEdits::removeAction(std::size_t action) {
    apply("Remove action", NumberEdit::Phase::commit, [action](Reaction& r) {
        if (action < r.actions.size())
            r.actions.erase(r.actions.begin() + std::ptrdiff_t(action));
    });
}

void InteractionEdits::addAction() {
    apply("Add action", NumberEdit::Phase::commit, [](Reaction& r) { r.actions.push_back(newAction(true)); });
}

void InteractionEdits::setTransitionKind(std::size_t action, TransitionKind kind) {
    applyAction("Animation", NumberEdit::Phase::commit, action, [kind](ProtoAction& a) { a.transition.kind = kind; });
}

void InteractionEdits::setMatchLayers(std::size_t action, bool on) {
    applyAction("Animate matching layers", NumberEdit::Phase::commit, action,
                [on](ProtoAction& a) { a.transition.matchLayers = on; });
}

void InteractionEdits::setDirection(std::size_t action, TransitionDirection direction) {
    applyAction("Direction", NumberEdit::Phase::commit, action,
                [direction](ProtoAction& a) { a.transition.direction = direction; });
}

void InteractionEdits::setEasing(std::size_t action, EasingKind kind) {
    applyAction("Easing", NumberEdit::Phase::commit, action,
                [kind](ProtoAction& a) { pickEasing(a.transition, kind); });
}

void InteractionEdits::editBezier(std::size_t action, std::size_t point, const NumberEdit& e) {
    if (point > 3)
        return;
    applyAction("Bezier", e.phase, action, [&](ProtoAction& a) {
        std::array<double, 4> points = bezierPoints(a.transition);
        points[point] = e(points[point]);
        a.transition.bezier.assign(points.begin(), points.end());
    });
}

void InteractionEdits::editSpring(std::size_t action, SpringField field, const NumberEdit& e) {
    const char* name = field == SpringField::mass        ? "Spring mass"
                       : field == SpringField::stiffness ? "Spring stiffness"
                                                         : "Spring damping";
    applyAction(name, e.phase, action, [&](ProtoAction& a) {
        double& value = field == SpringField::mass        ? a.transition.springMass
                        : field == SpringField::stiffness ? a.transition.springStiffness
                                                          : a.transition.springDamping;
        value = e(value);
    });
}

void InteractionEdits::editDuration(std::size_t action, const NumberEdit& e) {
    applyAction("Duration", e.phase, action, [&e](ProtoAction& a) {
        const double seconds = e(milliseconds(a.transition.duration)) / 1000;
        // Below a millisecond, or not a number, a transition would not run forwards.
        a.transition.duration = std::isnan(seconds) ? 0.001 : std::max(seconds, 0.001);
        a.transition.durationVariable.reset();
    });
}

void InteractionEdits::setResetScroll(bool on) {
    apply("Reset scroll position", NumberEdit::Phase::commit, [on](Reaction& r) {
        for (ProtoAction& a : r.actions)
            a.preserveScroll = !on;
    });
}

} // namespace pelto
