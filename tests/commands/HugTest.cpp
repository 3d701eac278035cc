// Hugging content: plain frames and sections fitted to their visible children, texts and auto-layout
// frames switched to hug, size bindings dropped, and the layers a hug must leave alone.

#include "CommandsFixture.h"

#include "commands/Hug.h"
#include "core/document/components/InstanceSync.h"
#include "core/model/BindingKey.h"

#include <numbers>

namespace pelto::test::hugtest {

using namespace commands;

void bindSize(CommandsFixture& f, NodeID id) {
    f.change(id, [](Node& n) {
        n.bindings.write()[std::string(BindKey::width)] = "var-w";
        n.bindings.write()[std::string(BindKey::height)] = "var-h";
    });
}

bool bound(const Node& n, std::string_view key) {
    return n.bindings->contains(std::string(key));
}

TEST(HugTest, PlainFramesFitTheirVisibleChildren) {
    struct Case {
        const char* label;
        bool horizontal, vertical;
        bool hiddenSibling;
        Rect frame;   // afterwards, in the page
        Point child;  // the visible child afterwards, in the frame
        Point hidden; // the hidden child afterwards, in the frame
        const char* step;
    };
    const Case cases[] = {
        {"both axes", true, true, false, {{120, 130}, {50, 40}}, {0, 0}, {}, "Hug contents"},
        {"width only", true, false, false, {{120, 100}, {50, 200}}, {0, 30}, {}, "Hug width"},
        {"height only", false, true, false, {{100, 130}, {300, 40}}, {20, 0}, {}, "Hug height"},
        {"a hidden child is shifted but not counted",
         true,
         true,
         true,
         {{120, 130}, {50, 40}},
         {0, 0},
         {-15, -25},
         "Hug contents"},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {300, 200}});
        const NodeID child = f.add(NodeKind::rectangle, frame, {{20, 30}, {50, 40}});
        NodeID hidden;
        if (c.hiddenSibling) {
            hidden = f.add(NodeKind::ellipse, frame, {{5, 5}, {280, 180}});
            f.change(hidden, [](Node& n) { n.visible = false; });
        }
        Editor& e = f.start();
        e.select(std::vector<NodeID>{frame});
        const Rect childOnPage = f.bounds(child);
        hugSelection(e, c.horizontal, c.vertical);
        EXPECT_EQ(f.lastStep(), c.step) << c.label;
        EXPECT_EQ(f.steps(), 1u) << c.label;
        EXPECT_TRUE(near(f.bounds(frame), c.frame)) << c.label;
        EXPECT_EQ(f.n(child).transform.translation(), c.child) << c.label;
        EXPECT_TRUE(near(f.bounds(child), childOnPage)) << c.label << ": the child stays on the page";
        if (c.hiddenSibling) {
            EXPECT_EQ(f.n(hidden).transform.translation(), c.hidden) << c.label;
        }
        EXPECT_EQ(e.selection(), std::vector<NodeID>{frame}) << c.label;
    }
}

TEST(HugTest, ARotatedFrameMovesAlongItsOwnAxes) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {300, 200}});
    f.change(frame, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2);
        n.transform.tx = 100;
        n.transform.ty = 100;
    });
    const NodeID child = f.add(NodeKind::rectangle, frame, {{20, 30}, {50, 40}});
    Editor& e = f.start();
    const Rect childOnPage = f.bounds(child);
    e.select(std::vector<NodeID>{frame});
    hugSelection(e, true, true);
    EXPECT_EQ(f.n(frame).size, (Size{50, 40}));
    EXPECT_TRUE(near(f.bounds(frame), childOnPage, 1e-9));
    EXPECT_TRUE(near(f.bounds(child), childOnPage, 1e-9));
}

TEST(HugTest, TextsAndAutoLayoutFramesSwitchToHug) {
    CommandsFixture f;
    const NodeID text = f.add(NodeKind::text, f.page, {{0, 0}, {200, 40}});
    f.change(text, [](Node& n) {
        n.text = TextData(u"Hello", TextStyle{});
        n.text->write().autoResize = TextAutoResize::none;
    });
    bindSize(f, text);
    const NodeID row = f.add(NodeKind::frame, f.page, {{300, 0}, {200, 100}});
    f.change(row, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    (void)f.add(NodeKind::rectangle, row, {{0, 0}, {40, 40}});
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 300}, {80, 60}});
    bindSize(f, rect);
    const NodeID empty = f.add(NodeKind::frame, f.page, {{600, 0}, {70, 70}});
    Editor& e = f.start();

    e.select(std::vector<NodeID>{text, row, rect, empty});
    hugSelection(e, true, false);
    EXPECT_EQ(f.lastStep(), "Hug width");
    EXPECT_EQ(f.n(text).sizingH, SizingMode::hug);
    EXPECT_EQ(f.n(text).sizingV, SizingMode::hug) << "a text hugged horizontally hugs vertically too";
    EXPECT_EQ((*f.n(text).text)->autoResize, TextAutoResize::widthAndHeight);
    EXPECT_FALSE(bound(f.n(text), BindKey::width));
    EXPECT_FALSE(bound(f.n(text), BindKey::height));
    EXPECT_EQ(f.n(row).sizingH, SizingMode::hug);
    EXPECT_EQ(f.n(row).sizingV, SizingMode::fixed);
    EXPECT_EQ(f.n(row).size.width, 40) << "the layout engine sizes the row in the same step";
    EXPECT_EQ(f.n(rect).size, (Size{80, 60}));
    EXPECT_FALSE(bound(f.n(rect), BindKey::width));
    EXPECT_TRUE(bound(f.n(rect), BindKey::height)) << "only the hugged axis loses its binding";
    EXPECT_EQ(f.n(empty).size, (Size{70, 70}));

    hugSelection(e, false, true);
    EXPECT_EQ(f.lastStep(), "Hug height");
    EXPECT_EQ(f.n(row).sizingH, SizingMode::hug) << "a vertical hug keeps the horizontal sizing";
    EXPECT_EQ(f.n(row).sizingV, SizingMode::hug);
    EXPECT_FALSE(bound(f.n(rect), BindKey::height));
}

TEST(HugTest, AVerticalHugOfATextFollowsItsHeightOnly) {
    CommandsFixture f;
    const NodeID text = f.add(NodeKind::text, f.page, {{0, 0}, {200, 40}});
    f.change(text, [](Node& n) {
        n.text = TextData(u"Hello", TextStyle{});
        n.text->write().autoResize = TextAutoResize::none;
    });
    bindSize(f, text);
    Editor& e = f.start();
    e.select(std::vector<NodeID>{text});
    hugSelection(e, false, true);
    EXPECT_EQ(f.n(text).sizingH, SizingMode::fixed);
    EXPECT_EQ(f.n(text).sizingV, SizingMode::hug);
    EXPECT_EQ((*f.n(text).text)->autoResize, TextAutoResize::height);
    EXPECT_TRUE(bound(f.n(text), BindKey::width));
    EXPECT_FALSE(bound(f.n(text), BindKey::height));
}

TEST(HugTest, SectionsFitAndHiddenOnlyContentKeepsTheFrame) {
    CommandsFixture f;
    const NodeID section = f.add(NodeKind::section, f.page, {{0, 0}, {500, 500}});
    const NodeID inSection = f.add(NodeKind::rectangle, section, {{100, 50}, {20, 10}});
    const NodeID frame = f.add(NodeKind::frame, f.page, {{600, 0}, {300, 200}});
    const NodeID hidden = f.add(NodeKind::rectangle, frame, {{20, 30}, {50, 40}});
    f.change(hidden, [](Node& n) { n.visible = false; });
    bindSize(f, frame);
    Editor& e = f.start();
    e.select(std::vector<NodeID>{section, frame, inSection});
    hugSelection(e, true, true);
    EXPECT_TRUE(near(f.bounds(section), {{100, 50}, {20, 10}}));
    EXPECT_EQ(f.n(inSection).transform.translation(), (Point{0, 0}));
    EXPECT_TRUE(near(f.bounds(frame), {{600, 0}, {300, 200}})) << "no visible child: no fit";
    EXPECT_EQ(f.n(hidden).transform.translation(), (Point{20, 30}));
    EXPECT_FALSE(bound(f.n(frame), BindKey::width)) << "the bindings go all the same";
    EXPECT_FALSE(bound(f.n(frame), BindKey::height));
}

TEST(HugTest, NothingToHugMakesNoStep) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    const NodeID inner = f.add(NodeKind::frame, component, {{10, 10}, {50, 50}});
    (void)f.add(NodeKind::rectangle, inner, {{5, 5}, {10, 10}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();
    const Node before = f.n(mirror);

    e.select(std::vector<NodeID>{mirror});
    hugSelection(e, true, true);
    EXPECT_EQ(f.steps(), 0u) << "a layer inside an instance is never changed";
    EXPECT_EQ(f.n(mirror), before);

    e.select(std::vector<NodeID>{inner});
    hugSelection(e, false, false);
    EXPECT_EQ(f.steps(), 0u) << "no axis";

    e.clearSelection();
    hugSelection(e, true, true);
    EXPECT_EQ(f.steps(), 0u) << "no selection";
}

TEST(HugTest, TextResizeFollowsSizing) {
    struct Case {
        SizingMode h, v;
        TextAutoResize expected;
    };
    const Case cases[] = {
        {SizingMode::hug, SizingMode::hug, TextAutoResize::widthAndHeight},
        {SizingMode::fixed, SizingMode::hug, TextAutoResize::height},
        {SizingMode::fill, SizingMode::hug, TextAutoResize::height},
        {SizingMode::hug, SizingMode::fixed, TextAutoResize::none},
        {SizingMode::hug, SizingMode::fill, TextAutoResize::none},
        {SizingMode::fixed, SizingMode::fixed, TextAutoResize::none},
    };
    for (const Case& c : cases) {
        Node text = Node::make(NodeKind::text, NodeID(7));
        text.text = TextData(u"a", TextStyle{});
        text.sizingH = c.h;
        text.sizingV = c.v;
        syncTextResizeFromSizing(text);
        EXPECT_EQ((*text.text)->autoResize, c.expected);
    }
    Node noText = Node::make(NodeKind::text, NodeID(8));
    noText.text.reset();
    noText.sizingV = SizingMode::hug;
    const Node untouched = noText;
    syncTextResizeFromSizing(noText);
    EXPECT_EQ(noText, untouched);
    Node frame = Node::make(NodeKind::frame, NodeID(9));
    const Node frameBefore = frame;
    syncTextResizeFromSizing(frame);
    EXPECT_EQ(frame, frameBefore);
}

} // namespace pelto::test::hugtest
