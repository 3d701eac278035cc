// The prototype panels' fixed tables: labels and menu groups, the trigger options, the icon names and
// the device presets with their finishes and the pick rule.

#include "ui/prototype/DevicePresets.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/ProtoLabels.h"
#include "ui/prototype/ProtoMenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(PrototypeLabels, TitlesAndGroupsCoverEveryCaseInOrder) {
    std::vector<QString> triggers;
    for (TriggerKind t : ProtoLabels::allTriggers())
        triggers.push_back(ProtoLabels::shortTitle(t));
    EXPECT_EQ(triggers, (std::vector<QString>{"Click", "Drag", "Hover", "Press", "Key", "Mouse enter",
                                              "Mouse leave", "Mouse down", "Mouse up", "Delay"}));
    std::vector<QString> actions;
    for (ActionKind a : ProtoLabels::allActions())
        actions.push_back(ProtoLabels::title(a));
    EXPECT_EQ(actions, (std::vector<QString>{"Navigate to", "Change to", "Back", "Scroll to", "Open link",
                                             "Open overlay", "Swap overlay", "Close overlay", "Set token",
                                             "Set theme mode", "Conditional"}));
    EXPECT_EQ(ProtoLabels::title(EasingKind::easeInAndOutBack), "Ease in and out back");
    EXPECT_EQ(ProtoLabels::title(TransitionKind::smartAnimate), "Smart animate");
    // Each groups list holds every case exactly once, in case order.
    const auto flatten = [](const auto& groups) {
        std::vector<int> out;
        for (const auto& g : groups)
            for (auto v : g)
                out.push_back(int(v));
        return out;
    };
    const auto iota = [](int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(i);
        return out;
    };
    EXPECT_EQ(flatten(ProtoLabels::easingGroups()), iota(13));
    EXPECT_EQ(flatten(ProtoLabels::triggerGroups()), iota(10));
    EXPECT_EQ(flatten(ProtoLabels::actionGroups()), iota(11));
    EXPECT_EQ(flatten(ProtoLabels::transitionGroups()), iota(8));
    EXPECT_EQ(ProtoLabels::easingGroups().size(), 3u);
    EXPECT_EQ(ProtoLabels::transitionGroups().front().size(), 3u);
}

TEST(PrototypeLabels, TriggerOptionsHaveNoneThenElevenWithDividersBeforeEachGroup) {
    const auto& options = InteractionEdits::triggerOptions();
    ASSERT_EQ(options.size(), 11u);
    EXPECT_FALSE(options[0].value.has_value());
    EXPECT_EQ(options[0].title, "None");
    EXPECT_EQ(options[0].symbol, "circle-ban-sign");
    std::vector<QString> dividers;
    for (const auto& o : options) {
        EXPECT_TRUE(o.detail.isEmpty());
        if (o.dividerBefore)
            dividers.push_back(o.title);
    }
    EXPECT_EQ(dividers, (std::vector<QString>{"On click", "Mouse enter", "After delay"}));
    EXPECT_EQ(options[4].title, "While pressing");
    EXPECT_EQ(options[4].symbol, "touch");
    EXPECT_EQ(options[10].symbol, "hourglass");
}

TEST(PrototypeLabels, SymbolListHoldsTwentyEightNames) {
    const std::vector<QString>& all = PrototypeSym::all();
    ASSERT_EQ(all.size(), 28u);
    EXPECT_EQ(all[0], "cursor-click");
    EXPECT_EQ(all[7], "arrow-wall-down");
    EXPECT_EQ(all[13], "arrow-wall-down") << "scrollTo shares mouseDown's icon";
    EXPECT_EQ(all[21], "stopwatch");
    EXPECT_EQ(all[26], "iphone.landscape");
    EXPECT_EQ(all[27], "play-circle");
}

TEST(PrototypeMenu, DetailsAndDividersShapeTheMenu) {
    const std::vector<ProtoMenuOption<int>> plain{{1, "One", {}, {}, true}, {2, "Two"}, {3, "Three", {}, {}, true}};
    std::size_t chosen = 99;
    auto menu = ProtoMenu::build(ProtoMenu::rows(plain, std::optional<int>(3)), [&](std::size_t i) { chosen = i; });
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5) << "a divider on the first row still makes a separator item";
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_TRUE(actions[3]->isSeparator());
    for (QAction* a : actions)
        EXPECT_TRUE(a->property("menuDetail").toString().isEmpty());
    EXPECT_EQ(ProtoMenu::itemAt(*menu, 2), actions[4]) << "dividers are not counted";
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_EQ(ProtoMenu::selectedIndex(plain, std::optional<int>(7)), std::nullopt);
    EXPECT_EQ(ProtoMenu::itemAt(*menu, 3), nullptr);
    actions[2]->trigger();
    EXPECT_EQ(chosen, 1u);

    const std::vector<ProtoMenuOption<int>> detailed{{1, "Phone", {}, "402×874"}, {2, "Plain"}};
    auto withDetail = ProtoMenu::build(ProtoMenu::rows(detailed, std::optional<int>()), {});
    EXPECT_EQ(withDetail->actions()[0]->property("menuDetail").toString(), "402×874");
    EXPECT_TRUE(withDetail->actions()[1]->property("menuDetail").toString().isEmpty());
    EXPECT_FALSE(withDetail->actions()[0]->isChecked());
}

TEST(DevicePresets, TableHasFiftyThreeDevicesInSevenGroups) {
    EXPECT_EQ(DevicePresets::groups().size(), 7u);
    ASSERT_EQ(DevicePresets::all().size(), 53u);
    EXPECT_EQ(DevicePresets::all().front().name, "No device");
    EXPECT_EQ(DevicePresets::groups().front().size(), 1u);
    std::size_t pro = 0, plain = 0;
    for (std::size_t i = 0; i < DevicePresets::all().size(); ++i) {
        if (DevicePresets::all()[i].name == "iPhone 15 Pro")
            pro = i;
        if (DevicePresets::all()[i].name == "iPhone 15")
            plain = i;
    }
    EXPECT_LT(pro, plain);
    EXPECT_EQ(DevicePresets::groups()[6].front().name, "iPhone 13 Pro Max");
    struct Case {
        const char* name;
        double w, h;
        const char* detail;
        DevicePresets::Shape shape;
    };
    const Case cases[] = {
        {"iPhone 17 Pro", 402, 874, "402×874", DevicePresets::Shape::phone},
        {"Apple Watch 40mm", 162, 197, "162×197", DevicePresets::Shape::watch},
        {"Custom size", 1440, 1024, "Fit", DevicePresets::Shape::desktop},
        {"Presentation", 0, 0, "Fill", DevicePresets::Shape::none},
        {"No device", 0, 0, "", DevicePresets::Shape::none},
        {"iPad Pro 12.9\"", 1024, 1366, "1024×1366", DevicePresets::Shape::tablet},
        {"Android Medium", 700, 840, "700×840", DevicePresets::Shape::android},
    };
    for (const Case& c : cases) {
        const DevicePresets::Device* d = DevicePresets::device(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->size.width, c.w) << c.name;
        EXPECT_EQ(d->size.height, c.h) << c.name;
        EXPECT_EQ(d->detail, c.detail) << c.name;
        EXPECT_EQ(d->shape, c.shape) << c.name;
    }
    EXPECT_EQ(DevicePresets::device("iphone 17 pro"), nullptr) << "names compare exactly";
}

TEST(DevicePresets, FinishesFollowTheNameAndShape) {
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"iPhone 17", {"Silver", "Black", "Blue", "Pink"}},
        {"iPhone 17 Pro Max", {"Silver", "Cosmic Orange", "Deep Blue"}},
        {"iPhone 15 Pro", {"Black Titanium", "White Titanium", "Natural Titanium", "Desert Titanium"}},
        {"iPhone Air", {"Sky Blue", "Light Gold", "Cloud White", "Space Black"}},
        {"iPhone Duo Open", {"Silver", "Black"}},
        {"Surface Pro 8", {"Default"}},
        {"Android Expanded", {"Default"}},
        {"iPad mini 8.3", {"Silver", "Space Gray"}},
        {"Apple Watch 41mm", {"Silver Aluminum", "Jet Black Aluminum", "Rose Gold Aluminum"}},
        {"MacBook Air", {"Silver", "Space Gray", "Midnight"}},
        {"TV", {"Default"}},
        {"Android Small", {"Default"}},
        {"Somebody's Phone", {"Default"}},
    };
    for (const auto& [name, finishes] : cases)
        EXPECT_EQ(DevicePresets::models(name), finishes) << name;
}

TEST(DevicePresets, ChoosingKeepsWhatTheNewPresetOffers) {
    PrototypeDevice current = DevicePresets::choose("iPhone 16 Pro", std::nullopt);
    EXPECT_EQ(current.model, "Black Titanium") << "Silver is not offered";
    current.model = "Natural Titanium";
    current.landscape = true;
    current.background = RGBA{0.2, 0.3, 0.4, 1};
    const PrototypeDevice pro15 = DevicePresets::choose("iPhone 15 Pro", current);
    EXPECT_EQ(pro15.model, "Natural Titanium");
    EXPECT_TRUE(pro15.landscape);
    EXPECT_EQ(pro15.background, current.background);
    EXPECT_EQ(pro15.size.width, 393);
    EXPECT_EQ(DevicePresets::choose("iPhone 16", current).model, "Silver");
    const PrototypeDevice none = DevicePresets::choose("No device", current);
    EXPECT_EQ(none.size.width, 0);
    EXPECT_EQ(none.model, "Default");
    EXPECT_FALSE(none.landscape);
    const PrototypeDevice stranger = DevicePresets::choose("Gadget 9", std::nullopt);
    EXPECT_EQ(stranger.preset, "Gadget 9");
    EXPECT_EQ(stranger.size.width, 0);
    EXPECT_EQ(stranger.model, "Default");
    EXPECT_EQ(stranger.background, RGBA::black());
    EXPECT_EQ(DevicePresets::shapeOf(stranger), DevicePresets::Shape::desktop);
    const PrototypeDevice fresh = DevicePresets::choose("iPhone 17 Pro", std::nullopt);
    EXPECT_EQ(fresh.model, "Silver");
    EXPECT_GT(fresh.size.width, 0);
}

} // namespace
} // namespace pelto
