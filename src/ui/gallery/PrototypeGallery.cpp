#include "ui/gallery/PrototypeGallery.h"

#include "commands/ThemeCommands.h"
#include "commands/VariableCommands.h"
#include "core/document/tree/Document.h"
#include "core/model/Easing.h"
#include "core/model/VariableCollection.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/ThemeSym.h"
#include "ui/foundation/DSColor.h"
#include "ui/gallery/GallerySamples.h"
#include "ui/home/NotificationsGallery.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/palette/SearchModel.h"
#include "ui/prototype/DevicePresets.h"
#include "ui/prototype/EasingViews.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/ProtoLabels.h"
#include "ui/prototype/PrototypeTab.h"
#include "ui/tokens/ThemePanel.h"
#include "ui/tokens/TokenEditor.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelto::PrototypeGallery {
namespace {

/// A sample's widget with everything it stands on: deleted together, the content first.
class Holder final : public QWidget {
public:
    Holder() {
        clock = std::make_shared<FakeClock>();
        menus = std::make_unique<MenuPanel::Session>(clock);
        overlays = std::make_unique<OverlayManager>(clock);
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        followToken(*this, QPalette::Window, DS::Color::panel);
        setAutoFillBackground(true);
    }
    ~Holder() override {
        menus->closeAll();
        overlays->closeAll();
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        panel.setOpen(std::nullopt);
    }
    void take(Sample made) {
        editor = std::move(made.editor);
        source = made.source;
        destination = made.destination;
    }
    /// `content` in an overlay-looking card `width` wide; the card's shadow room is the 16 points
    /// around it.
    void card(int width, std::unique_ptr<QWidget> content) {
        column->addWidget(new OverlayCard(width, std::move(content)), 0, Qt::AlignTop | Qt::AlignLeft);
    }
    void scrolled(QWidget* content) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        column->addWidget(scroll, 1);
    }

    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<MenuPanel::Session> menus;
    std::unique_ptr<OverlayManager> overlays;
    InteractionPanelState panel;
    std::unique_ptr<Editor> editor;
    NodeID source;
    NodeID destination;
    QVBoxLayout* column;
};

std::string shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string listNotation(const std::vector<SearchItem>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", \"" : "\"") + items[i].id + "\"";
    return out + "]";
}

struct InteractionSample {
    const char* name;
    TransitionKind kind;
    TransitionDirection direction;
    EasingKind easing;
    double duration;
    double previewTime;
    bool stateOpen;
};

constexpr InteractionSample interactionSamples[] = {
    {"interaction-instant", TransitionKind::instant, TransitionDirection::left, EasingKind::easeOut, 0.3, 0.62, false},
    {"interaction-slide", TransitionKind::slideIn, TransitionDirection::left, EasingKind::easeOut, 0.3, 0.6, false},
    {"interaction-smart", TransitionKind::smartAnimate, TransitionDirection::left, EasingKind::easeOut, 0.3, 0.6, false},
    {"interaction-slow", TransitionKind::smartAnimate, TransitionDirection::left, EasingKind::slow, 0.6, 0.9, true},
    {"interaction-dissolve", TransitionKind::dissolve, TransitionDirection::left, EasingKind::easeInAndOut, 0.5, 0.7,
     false},
    {"interaction-custom-spring", TransitionKind::push, TransitionDirection::bottom, EasingKind::customSpring, 0.6,
     0.75, false},
};

} // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> all{
        "proto-frame", "proto-frame-open", "proto-nothing", "proto-nothing-device", "interaction-instant",
        "interaction-slide", "interaction-smart", "interaction-slow", "interaction-dissolve",
        "interaction-custom-spring", "easing", "share-panel", "share-owner", "share-owner-many", "share-member",
        "share-problem", "share-invited", "join-waiting", "join-expired", "theme-empty", "theme-starter", "theme-dark",
        "token-editor", "inspector-tokens", "font-tokens", "inspector-scale", "search-all", "search-settings",
        "onboarding-welcome", "onboarding-welcome-back", "onboarding-signed-out", "onboarding-profile",
        "onboarding-profile-photo", "onboarding-crop", "onboarding-editor", "onboarding-editor-signed-out",
        "onboarding-editor-unreachable", "onboarding-storage", "onboarding-storage-no-icloud",
        "onboarding-storage-editor", "onboarding-storage-progress", "avatars-photo", "notifications-empty",
        "notifications-invites", "notifications-many", "notifications-problem", "notifications-bell"};
    return all;
}

std::vector<std::string> symbols() {
    std::vector<std::string> out;
    for (const QString& s : PrototypeSym::all())
        out.push_back(s.toStdString());
    for (std::string_view s : ThemeSym::all)
        out.emplace_back(s);
    return out;
}

QSize size(const std::string& name) {
    const auto starts = [&name](std::string_view prefix) { return name.starts_with(prefix); };
    const auto& all = names();
    const bool onboarding = std::find(all.begin() + 28, all.begin() + 42, name) != all.begin() + 42;
    if (name == "avatars-photo")
        return {320, 248};
    if (name == "onboarding-storage-progress")
        return {400, 136};
    if (onboarding)
        return {480, 416};
    if (const std::optional<QSize> notification = NotificationsGallery::size(name))
        return *notification;
    if (starts("proto-"))
        return {240, 520};
    if (name == "easing")
        return {256, 440};
    if (name == "share-panel")
        return {320, 200};
    if (name == "share-owner-many")
        return {320, 456};
    if (name == "share-problem" || name == "share-invited")
        return {320, 488};
    if (starts("join-"))
        return {480, 224};
    if (starts("share-"))
        return {320, 376};
    if (starts("theme-"))
        return {248, 904};
    if (name == "inspector-tokens" || name == "inspector-scale")
        return {248, 1400};
    if (name == "token-editor")
        return {320, 264};
    if (name == "font-tokens")
        return {288, 320};
    if (starts("search-"))
        return {592, 512};
    return {280, 600};
}

Sample sample() {
    Sample out;
    out.editor = std::make_unique<Editor>(Document{}, std::make_shared<FakeClock>());
    Editor& editor = *out.editor;
    const NodeID page = editor.document().pages().front();
    NodeID source;
    NodeID destination;
    editor.perform("Sample", [&](Document& d) {
        destination = d.create(NodeKind::frame, std::string("Frame 6"), page, std::nullopt, [](Node& n) {
            n.setX(600);
            n.size = Size{400, 400};
            n.fills.write() = {Paint::solid(RGBA::white(), 1)};
        });
        source = d.create(NodeKind::frame, std::string("Frame 5"), page, std::nullopt, [&](Node& n) {
            n.size = Size{400, 400};
            n.fills.write() = {Paint::solid(RGBA::white(), 1)};
            n.flowName = "Flow 1";
            Reaction reaction;
            ProtoAction action;
            action.destination = destination;
            action.preserveScroll = true;
            reaction.actions.push_back(action);
            n.reactions.write().push_back(reaction);
        });
    });
    out.source = source;
    out.destination = destination;
    return out;
}

std::unique_ptr<QWidget> view(const std::string& name) {
    const auto& all = names();
    if (std::find(all.begin(), all.end(), name) == all.end())
        return nullptr;
    // The onboarding and notification galleries answer before any sample document is made.
    if (std::unique_ptr<QWidget> forwarded = GallerySamples::forwarded(name))
        return forwarded;
    if (std::unique_ptr<QWidget> other = GallerySamples::panel(name))
        return other;
    auto holder = std::make_unique<Holder>();
    Holder& h = *holder;
    h.take(sample());
    Editor& editor = *h.editor;
    const QSize shown = size(name);
    h.resize(shown);

    if (name.starts_with("proto-")) {
        if (name == "proto-frame" || name == "proto-frame-open")
            editor.select(std::vector{h.source});
        if (name == "proto-frame-open")
            h.panel.setOpen(InteractionPanelState::Key{&editor, h.source, 0});
        if (name == "proto-nothing-device") {
            const PrototypeDevice device = DevicePresets::choose("iPhone 17 Pro", std::nullopt);
            const NodeID page = editor.currentPage();
            editor.update("Device", std::vector{page}, [&device](Node& n) { n.prototypeDevice = Cow<PrototypeDevice>(device); });
        }
        h.scrolled(new PrototypeTab(editor, h.panel, *h.menus, *h.overlays, h.clock));
        return holder;
    }
    for (const InteractionSample& s : interactionSamples) {
        if (name != s.name)
            continue;
        if (s.kind != TransitionKind::instant)
            editor.update("T", std::vector{h.source}, [&s](Node& n) {
                Transition& t = n.reactions.write()[0].actions[0].transition;
                t.kind = s.kind;
                t.direction = s.direction;
                t.easing = s.easing;
                t.duration = s.duration;
            });
        h.card(InteractionEditor::width,
               std::make_unique<InteractionEditor>(editor, h.source, 0, *h.menus, *h.overlays, h.clock,
                                                   InteractionEditor::Options{.targets = std::vector{h.source},
                                                                              .previewTime = s.previewTime,
                                                                              .stateOpen = s.stateOpen,
                                                                              .panel = &h.panel}));
        return holder;
    }
    if (name == "easing") {
        h.card(EasingList::width, std::make_unique<EasingList>(EasingKind::slow, std::vector<double>{0.25, 0.1, 0.25, 1},
                                                               Spring{1, 100, 15}, [](EasingKind) {}));
        return holder;
    }
    if (name.starts_with("theme-") || name == "token-editor") {
        if (name != "theme-empty")
            commands::applyStarterTheme(editor);
        if (name == "theme-dark")
            (void)commands::addDarkMode(editor);
        const std::optional<VariableCollection> theme = commands::themeCollection(editor);
        const std::vector<std::string> tokens = theme ? theme->variableIDs : std::vector<std::string>{};
        if (name == "theme-starter" && tokens.size() >= 2) {
            // Two names with slashes, so the panel shows a folder inside a folder.
            commands::renameToken(editor, tokens[0], "Button/color-gray-50");
            commands::renameToken(editor, tokens[1], "Button/Primary/color-gray-100");
        }
        if (name == "token-editor" && !tokens.empty()) {
            h.card(288, std::make_unique<TokenEditor>(editor, tokens.front(), *h.menus, *h.overlays));
            return holder;
        }
        h.column->addWidget(new ThemePanel(editor, *h.menus));
        return holder;
    }
    if (name == "inspector-tokens" || name == "inspector-scale") {
        commands::applyStarterTheme(editor);
        const NodeID page = editor.currentPage();
        NodeID card;
        editor.perform("Card", [&](Document& d) {
            card = d.create(NodeKind::frame, std::string("Card"), page, std::nullopt, [](Node& n) {
                n.size = Size{320, 200};
                n.fills.write() = {Paint::solid(RGBA::white(), 1)};
                n.layout.mode = LayoutMode::vertical;
                n.layout.gap = 16;
            });
        });
        std::optional<std::string> spacing;
        std::string collection;
        for (const auto& [id, variable] : editor.document().variables.get()) {
            if (variable.name == "spacing-xs") {
                spacing = id;
                collection = variable.collection;
            }
        }
        if (name == "inspector-tokens") {
            const std::optional<std::string> dark = commands::addDarkMode(editor);
            editor.select(std::vector{card});
            if (dark && !collection.empty())
                commands::setMode(editor, dark, collection);
        }
        editor.select(std::vector{card});
        if (name == "inspector-scale")
            editor.setTool(Tool::scale);
        if (spacing)
            editor.update("Bind", std::vector{card}, [&spacing](Node& n) {
                for (const char* key : {"gap", "paddingLeft", "paddingRight"})
                    n.bindings.write()[key] = *spacing;
            });
        h.column->addWidget(new InspectorPanel(editor, h.clock, {.interactions = &h.panel}));
        return holder;
    }
    return nullptr;
}

Report selfTest() {
    Report report;
    const auto check = [&report](bool passed, const std::string& failure) {
        ++report.run;
        if (!passed)
            report.failures.push_back(failure);
    };
    // 1-4: the palette's ranking.
    const auto entry = [](std::string id, SearchTab tab, std::string group, std::string title) {
        SearchItem item;
        item.id = std::move(id);
        item.tab = tab;
        item.group = std::move(group);
        item.title = std::move(title);
        item.icon = "magnifying-glass";
        return item;
    };
    {
        SearchItem component = entry("comp", SearchTab::assets, "Components", "Button");
        component.drag = "pelto-component:1";
        const std::vector<SearchItem> items{entry("page", SearchTab::pages, "Pages", "Burst tone"),
                                            component};
        SearchModel model([items] { return items; }, SearchTab::all);
        model.setQuery("button");
        const std::vector<SearchItem> flat = model.flat();
        check(!flat.empty() && flat.front().id == "comp",
              "search: the best match comes first in All (got " + listNotation(flat) + ")");
        model.setQuery("");
        const std::vector<SearchItem> unsorted = model.flat();
        check(!unsorted.empty() && unsorted.front().id == "page", "search: without a query All keeps the tab order");
    }
    for (const char* title : {"Buttons", "Button"}) {
        const std::vector<SearchItem> items{entry("page", SearchTab::pages, "Pages", title),
                                            entry("comp", SearchTab::assets, "Components", "Button")};
        SearchModel model([items] { return items; }, SearchTab::all);
        model.setQuery("button");
        const std::vector<SearchItem> flat = model.flat();
        check(!flat.empty() && flat.front().id == "comp", std::string("search: component \"Button\" before page \"") +
                                                              title + "\" (got " + listNotation(flat) + ")");
    }
    // 5-18: easing and transition timing.
    const std::vector<double> bezier{0.25, 0.1, 0.25, 1};
    const Spring spring{1, 100, 15};
    const auto value = [&](EasingKind kind, double x) { return Easing::value(kind, x, bezier, spring); };
    const auto sampled = [&](EasingKind kind) {
        std::vector<double> v;
        for (int i = 0; i < 100; ++i)
            v.push_back(value(kind, i / 100.0));
        return v;
    };
    check(std::abs(value(EasingKind::linear, 0.3) - 0.3) <= 0.001, "linear");
    check(std::abs(value(EasingKind::easeInAndOut, 0.5) - 0.5) <= 0.001, "ease in and out is symmetric");
    check(value(EasingKind::easeIn, 0.25) < 0.25 && value(EasingKind::easeOut, 0.25) > 0.25,
          "ease in slow start, ease out fast start");
    const std::vector<double> easeInPoints{0.42, 0, 1, 1};
    const double easeIn = Easing::cubicBezier(easeInPoints, 0.5);
    check(std::abs(easeIn - 0.3153) <= 0.002, "ease in at 0.5 (got " + shortest(easeIn) + ")");
    const std::vector<double> outBack = sampled(EasingKind::easeOutBack);
    check(*std::max_element(outBack.begin(), outBack.end()) > 1, "ease out back overshoots");
    const std::vector<double> inBack = sampled(EasingKind::easeInBack);
    check(*std::min_element(inBack.begin(), inBack.end()) < 0, "ease in back undershoots");
    const std::tuple<const char*, double, double> springs[] = {
        {"gentle", 100, 15}, {"quick", 300, 20}, {"bouncy", 600, 15}, {"slow", 80, 20}};
    for (const auto& [kind, stiffness, damping] : springs) {
        const double at = Easing::springPosition(1, stiffness, damping, Easing::springSettleTime(1, stiffness, damping));
        check(std::abs(at - 1) <= 0.002, std::string(kind) + " spring settles (got " + shortest(at) + ")");
    }
    const std::vector<double> bouncy = sampled(EasingKind::bouncy);
    check(*std::max_element(bouncy.begin(), bouncy.end()) > 1.05, "bouncy overshoots");
    check(std::abs(Easing::springPosition(1, 100, 20, 0.5) - 0.9595723180054871) <= 0.001, "critically damped spring");
    Transition t;
    t.kind = TransitionKind::dissolve;
    t.duration = 0.4;
    t.easing = EasingKind::linear;
    check(std::abs(t.progress(0.2) - 0.5) <= 0.001 && t.progress(-1) == 0 && t.progress(9) == 1,
          "transition progress in seconds");
    t.kind = TransitionKind::instant;
    check(t.progress(0) == 1, "instant transition");
    // The check between 18 and 19: every trigger option carries the long title of its trigger.
    bool titles = true;
    for (const auto& option : InteractionEdits::triggerOptions())
        titles = titles && (!option.value || option.title == ProtoLabels::title(*option.value));
    check(titles, "trigger options carry the triggers' titles");
    // 19-24: the device table.
    check(DevicePresets::all().size() == 53 && DevicePresets::all().front().name == "No device",
          "device list (" + std::to_string(DevicePresets::all().size()) + " entries)");
    check(DevicePresets::groups().size() == 7, "device groups");
    const DevicePresets::Device* pro = DevicePresets::device("iPhone 17 Pro");
    check(pro && pro->size.width == 402 && pro->size.height == 874, "iPhone 17 Pro size");
    const DevicePresets::Device* watch = DevicePresets::device("Apple Watch 40mm");
    check(watch && watch->detail == "162\u00D7197", "device detail text");
    const PrototypeDevice chosen = DevicePresets::choose("iPhone 17 Pro", std::nullopt);
    check(chosen.preset != "No device" && chosen.size.width > 0 && chosen.model == "Silver", "choosing a device");
    const PrototypeDevice none = DevicePresets::choose("No device", chosen);
    check(none.preset == "No device" || !(none.size.width > 0), "no device");
    // 25-28: the interaction model and the device step on a real editor.
    Sample s = sample();
    Editor& editor = *s.editor;
    const InteractionModel model = InteractionModel::make(editor, s.source, 0);
    check(model.reaction && !model.reaction->actions.empty() && model.reaction->actions[0].destination == s.destination,
          "interaction model reads the reaction");
    std::vector<std::string> frameNames;
    for (const InteractionModel::Frame& f : model.frames)
        frameNames.push_back(f.name);
    std::sort(frameNames.begin(), frameNames.end());
    check(frameNames == std::vector<std::string>{"Frame 5", "Frame 6"}, "destinations are the page's frames");
    const NodeID page = editor.currentPage();
    const std::optional<PrototypeDevice> before =
        editor.pageNode() && editor.pageNode()->prototypeDevice ? std::optional(editor.pageNode()->prototypeDevice->get())
                                                                : std::nullopt;
    editor.update("Device", std::vector{page}, [&chosen](Node& n) { n.prototypeDevice = Cow<PrototypeDevice>(chosen); });
    const std::optional<Node> stored = editor.pageNode();
    check(stored && stored->prototypeDevice && stored->prototypeDevice->get().preset == "iPhone 17 Pro",
          "device stored on the page");
    editor.undo();
    const std::optional<Node> undone = editor.pageNode();
    const std::optional<PrototypeDevice> after =
        undone && undone->prototypeDevice ? std::optional(undone->prototypeDevice->get()) : std::nullopt;
    check(after == before, "device change undoable");
    return report;
}

} // namespace pelto::PrototypeGallery
