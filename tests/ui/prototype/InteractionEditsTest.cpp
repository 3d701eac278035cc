// The interaction editor's model and every edit it makes, on a real editor: values stored, undo names,
// and the edge cases of the delay, duration, easing presets, bezier fallback and reset-scroll state.

#include "PrototypeFixture.h"

#include "ui/prototype/InteractionModel.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

using prototest::EditorFixture;
using prototest::navigateTo;
using Phase = NumberEdit::Phase;

struct Sample {
    EditorFixture f;
    NodeID a, b, c;
    Sample() {
        b = f.add(NodeKind::frame, "B");
        c = f.add(NodeKind::frame, "C");
        a = f.add(NodeKind::frame, "A", [&](Node& n) { n.reactions.write().push_back(navigateTo(b)); });
        f.start();
    }
    InteractionEdits edits(std::int64_t index = 0) { return InteractionEdits(*f.editor, a, index, std::vector{a}); }
    const Reaction& reaction(std::int64_t index = 0) const { return f.reactions(a)[std::size_t(index)]; }
    const Transition& transition(std::size_t action = 0) const { return reaction().actions[action].transition; }
};

TEST(InteractionModel, ReadsTheReactionAndThePageFramesTopmostFirst) {
    EditorFixture f;
    const NodeID frame = f.add(NodeKind::frame, "Frame");
    f.add(NodeKind::group, "Group");
    const NodeID section = f.add(NodeKind::section, "Section");
    const NodeID instance = f.add(NodeKind::instance, "Instance");
    f.add(NodeKind::rectangle, "Rect");
    f.doc.mutate(frame, [](Node& n) { n.reactions.write().push_back(prototest::navigateTo(std::nullopt)); });
    Editor& editor = f.start();
    const InteractionModel model = InteractionModel::make(editor, frame, 0);
    ASSERT_TRUE(model.reaction.has_value());
    ASSERT_EQ(model.frames.size(), 3u);
    EXPECT_EQ(model.frames[0].id, instance);
    EXPECT_EQ(model.frames[1].id, section);
    EXPECT_EQ(model.frames[2].id, frame);
    for (std::int64_t bad : {std::int64_t(-1), std::int64_t(1)})
        EXPECT_FALSE(InteractionModel::make(editor, frame, bad).reaction) << bad;
    EXPECT_FALSE(InteractionModel::make(editor, NodeID(9999, 9999), 0).reaction);
    InteractionModel renamed = model;
    renamed.frames[0].name = "Other";
    EXPECT_NE(renamed, model);
    EXPECT_EQ(InteractionModel{}, InteractionModel{});
}

TEST(InteractionModel, ManyFramesGiveTheLastFiveHundred) {
    EditorFixture f;
    std::vector<NodeID> frames;
    for (int i = 0; i < 600; ++i)
        frames.push_back(f.add(NodeKind::frame, "F" + std::to_string(i)));
    f.start();
    const InteractionModel model = InteractionModel::make(*f.editor, frames[0], 0);
    ASSERT_EQ(model.frames.size(), 500u);
    EXPECT_EQ(model.frames.front().id, frames[599]);
    EXPECT_EQ(model.frames.back().id, frames[100]);
}

TEST(InteractionPanelState, ReleaseLeavesAKeyThatReplacedItsOwn) {
    InteractionPanelState state;
    int changes = 0;
    QObject::connect(&state, &InteractionPanelState::openChanged, [&] { ++changes; });
    const InteractionPanelState::Key first{nullptr, NodeID(1, 2), 0};
    const InteractionPanelState::Key second{nullptr, NodeID(1, 3), 0};
    state.setOpen(first);
    state.setOpen(second);
    state.release(first);
    EXPECT_EQ(state.open(), second);
    state.release(second);
    EXPECT_FALSE(state.open());
    EXPECT_EQ(changes, 3);
}

TEST(InteractionEdits, TriggerAndDelayEdgeCases) {
    Sample s;
    s.edits().setTrigger(TriggerKind::afterDelay);
    EXPECT_EQ(s.reaction().trigger, TriggerKind::afterDelay);
    EXPECT_EQ(s.f.editor->undoName(), "Trigger");
    EXPECT_EQ(InteractionEdits::milliseconds(0.25), 250);
    EXPECT_EQ(InteractionEdits::milliseconds(0.0005), 1) << "halves away from zero";
    s.f.editor->update("Bind", std::vector{s.a}, [](Node& n) { n.reactions.write()[0].delayVariable = "V:1"; });
    s.edits().editDelay(NumberEdit::to(Phase::live, 500));
    EXPECT_EQ(s.reaction().delay, 0.5);
    EXPECT_FALSE(s.reaction().delayVariable) << "typing unbinds";
    s.edits().editDelay(NumberEdit::to(Phase::commit, 1234));
    EXPECT_DOUBLE_EQ(s.reaction().delay, 1.234);
    EXPECT_EQ(s.f.editor->undoName(), "Delay");
    s.edits().editDelay(NumberEdit::to(Phase::commit, -50));
    EXPECT_EQ(s.reaction().delay, 0);
    s.edits().setTrigger(TriggerKind::onClick);
    EXPECT_EQ(s.reaction().delay, 0) << "the delay stays when another trigger is chosen";
}

TEST(InteractionEdits, RemovingTheInteractionIsOneStepAndUndoes) {
    Sample s;
    s.edits().removeInteraction();
    EXPECT_TRUE(s.f.reactions(s.a).empty());
    EXPECT_EQ(s.f.editor->undoName(), "Remove interaction");
    s.f.editor->undo();
    EXPECT_EQ(s.f.reactions(s.a).size(), 1u);
    InteractionEdits(*s.f.editor, s.a, 5, std::vector{s.a}).removeInteraction();
    EXPECT_EQ(s.f.reactions(s.a).size(), 1u) << "an index past the list leaves the layer alone";
}

TEST(InteractionEdits, ActionsAddRemoveAndRefill) {
    Sample s;
    s.edits().setActionKind(0, ActionKind::openURL);
    EXPECT_EQ(s.f.editor->undoName(), "Action");
    EXPECT_EQ(s.reaction().actions[0].destination, s.b) << "the kind alone changes";
    s.edits().addAction();
    ASSERT_EQ(s.reaction().actions.size(), 2u);
    EXPECT_EQ(s.reaction().actions[1].kind, ActionKind::navigate);
    EXPECT_TRUE(s.reaction().actions[1].preserveScroll);
    EXPECT_EQ(s.f.editor->undoName(), "Add action");
    s.edits().setDestination(1, s.c);
    EXPECT_EQ(s.reaction().actions[1].destination, s.c);
    EXPECT_EQ(s.f.editor->undoName(), "Destination");
    s.edits().removeAction(0);
    ASSERT_EQ(s.reaction().actions.size(), 1u);
    EXPECT_EQ(s.reaction().actions[0].destination, s.c);
    EXPECT_EQ(s.f.editor->undoName(), "Remove action");
    s.edits().removeAction(0);
    ASSERT_EQ(s.reaction().actions.size(), 1u) << "an emptied reaction gets the refill action";
    EXPECT_FALSE(s.reaction().actions[0].preserveScroll);
    EXPECT_FALSE(s.reaction().actions[0].destination);
}

TEST(InteractionEdits, LinksAreTrimmedAndBlankLinksStoreNothing) {
    Sample s;
    const std::pair<QString, std::optional<std::string>> cases[] = {
        {"  https://example.com\t", "https://example.com"},
        {"   ", std::nullopt},
        {"a b", "a b"},
    };
    for (const auto& [typed, stored] : cases) {
        s.edits().setLink(0, typed);
        EXPECT_EQ(s.reaction().actions[0].url, stored) << typed.toStdString();
        EXPECT_EQ(s.f.editor->undoName(), "Link");
    }
}

TEST(InteractionEdits, EasingPresets) {
    struct Case {
        EasingKind kind;
        double duration, stiffness, damping;
    };
    const Case springs[] = {{EasingKind::quick, 0.3, 300, 20},
                            {EasingKind::slow, 0.6, 80, 20},
                            {EasingKind::gentle, 0.6, 100, 15},
                            {EasingKind::bouncy, 0.8, 600, 15}};
    for (const Case& c : springs) {
        Sample s;
        s.f.editor->update("Mass", std::vector{s.a}, [](Node& n) {
            n.reactions.write()[0].actions[0].transition.springMass = 3;
        });
        s.edits().setEasing(0, c.kind);
        const Transition& t = s.transition();
        EXPECT_EQ(t.easing, c.kind);
        EXPECT_EQ(t.duration, c.duration);
        EXPECT_EQ(t.springMass, 1);
        EXPECT_EQ(t.springStiffness, c.stiffness);
        EXPECT_EQ(t.springDamping, c.damping);
        EXPECT_EQ(s.f.editor->undoName(), "Easing");
    }
    Sample s;
    s.edits().setEasing(0, EasingKind::quick);
    s.edits().setEasing(0, EasingKind::customSpring);
    EXPECT_EQ(s.transition().duration, 0.6);
    EXPECT_EQ(s.transition().springStiffness, 300);
    EXPECT_EQ(s.transition().springDamping, 20);
    s.edits().setEasing(0, EasingKind::easeInAndOut);
    EXPECT_EQ(s.transition().bezier, (std::vector<double>{0.42, 0, 0.58, 1}));
    s.edits().setEasing(0, EasingKind::linear);
    s.edits().setEasing(0, EasingKind::customBezier);
    EXPECT_EQ(s.transition().bezier, (std::vector<double>{0.42, 0, 0.58, 1})) << "linear and custom keep the points";
}

TEST(InteractionEdits, BezierFallbackDurationFloorAndSprings) {
    Sample s;
    s.f.editor->update("Short", std::vector{s.a}, [](Node& n) {
        n.reactions.write()[0].actions[0].transition.bezier = {0.5, 0.5, 0.5};
    });
    EXPECT_EQ(InteractionEdits::bezierPoints(s.transition()), (std::array<double, 4>{0.25, 0.1, 0.25, 1.0}));
    s.edits().editBezier(0, 1, NumberEdit::to(Phase::commit, 0.7));
    EXPECT_EQ(s.transition().bezier, (std::vector<double>{0.25, 0.7, 0.25, 1.0}));
    EXPECT_EQ(s.f.editor->undoName(), "Bezier");

    s.f.editor->update("Bind", std::vector{s.a}, [](Node& n) {
        n.reactions.write()[0].actions[0].transition.durationVariable = "V:2";
        n.reactions.write()[0].delayVariable = "V:3";
    });
    s.edits().editDuration(0, NumberEdit::to(Phase::commit, 0));
    EXPECT_EQ(s.transition().duration, 0.001);
    EXPECT_EQ(InteractionEdits::milliseconds(s.transition().duration), 1);
    EXPECT_FALSE(s.transition().durationVariable);
    EXPECT_EQ(s.reaction().delayVariable, "V:3") << "only the duration is unbound";
    EXPECT_EQ(s.f.editor->undoName(), "Duration");
    s.edits().editDuration(0, NumberEdit::to(Phase::commit, std::nan("")));
    EXPECT_EQ(s.transition().duration, 0.001);

    using F = InteractionEdits::SpringField;
    const std::tuple<F, const char*, double Transition::*> springs[] = {
        {F::mass, "Spring mass", &Transition::springMass},
        {F::stiffness, "Spring stiffness", &Transition::springStiffness},
        {F::damping, "Spring damping", &Transition::springDamping}};
    for (const auto& [field, name, member] : springs) {
        s.edits().editSpring(0, field, NumberEdit(Phase::commit, [](double v) { return v + 2; }));
        EXPECT_EQ(s.f.editor->undoName(), name);
    }
    EXPECT_EQ(s.transition().springMass, 3);
    EXPECT_EQ(s.transition().springStiffness, 102);
    EXPECT_EQ(s.transition().springDamping, 17);
}

TEST(InteractionEdits, LiveStepsBecomeOneUndoStep) {
    Sample s;
    const std::size_t before = s.f.editor->undoStack().size();
    s.edits().editDuration(0, NumberEdit::to(Phase::live, 400));
    s.edits().editDuration(0, NumberEdit::to(Phase::live, 500));
    s.edits().editDuration(0, NumberEdit::to(Phase::commit, 600));
    EXPECT_EQ(s.f.editor->undoStack().size(), before + 1);
    s.f.editor->undo();
    EXPECT_EQ(s.transition().duration, 0.3);
}

TEST(InteractionEdits, TransitionKindDirectionAndMatching) {
    Sample s;
    s.edits().setEasing(0, EasingKind::slow);
    s.edits().setDirection(0, TransitionDirection::bottom);
    EXPECT_EQ(s.f.editor->undoName(), "Direction");
    s.edits().setTransitionKind(0, TransitionKind::push);
    EXPECT_EQ(s.f.editor->undoName(), "Animation");
    EXPECT_EQ(s.transition().kind, TransitionKind::push);
    EXPECT_EQ(s.transition().direction, TransitionDirection::bottom);
    EXPECT_EQ(s.transition().easing, EasingKind::slow);
    EXPECT_EQ(s.transition().duration, 0.6);
    s.edits().setMatchLayers(0, true);
    EXPECT_TRUE(s.transition().matchLayers);
    EXPECT_EQ(s.f.editor->undoName(), "Animate matching layers");
}

TEST(InteractionEdits, ResetScrollIsMixedUntilOneStepSetsEveryAction) {
    Reaction r;
    EXPECT_EQ(InteractionEdits::resetScroll(r), std::nullopt) << "no actions";
    r.actions = {InteractionEdits::newAction(true), InteractionEdits::newAction(false)};
    EXPECT_EQ(InteractionEdits::resetScroll(r), std::nullopt);
    r.actions[0].preserveScroll = false;
    EXPECT_EQ(InteractionEdits::resetScroll(r), true);

    Sample s;
    s.edits().addAction();
    EXPECT_EQ(InteractionEdits::resetScroll(s.reaction()), std::nullopt);
    const std::size_t before = s.f.editor->undoStack().size();
    s.edits().setResetScroll(true);
    EXPECT_EQ(s.f.editor->undoStack().size(), before + 1);
    EXPECT_EQ(InteractionEdits::resetScroll(s.reaction()), true);
    EXPECT_EQ(s.f.editor->undoName(), "Reset scroll position");
}

TEST(InteractionEdits, DestinationNames) {
    Sample s;
    const Document& doc = s.f.editor->document();
    ProtoAction action;
    EXPECT_EQ(InteractionEdits::destinationName(doc, action, {}), "None");
    action.destination = s.c;
    EXPECT_EQ(InteractionEdits::destinationName(doc, action, {{s.c, "Listed"}}), "Listed");
    EXPECT_EQ(InteractionEdits::destinationName(doc, action, {}), "C") << "a layer elsewhere by its name";
    action.destination = NodeID(77, 77);
    EXPECT_EQ(InteractionEdits::destinationName(doc, action, {}), "None");
}

TEST(InteractionEdits, AViewOnlyDocumentChangesNothing) {
    Sample s;
    s.f.editor->setCanEdit(false);
    const Reaction before = s.reaction();
    s.edits().setTrigger(TriggerKind::onDrag);
    s.edits().editDelay(NumberEdit::to(Phase::commit, 900));
    s.edits().removeInteraction();
    EXPECT_EQ(s.f.reactions(s.a).size(), 1u);
    EXPECT_EQ(s.reaction(), before);
}

} // namespace
} // namespace pelto
