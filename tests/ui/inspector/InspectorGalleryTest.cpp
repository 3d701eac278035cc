// The gallery on a scratch document: the samples that are built draw something, the rest give none,
// and the overlay probes place and close as the overlays do.

#include "ui/inspector/InspectorGallery.h"

#include "core/document/styles/Styles.h"

#include "core/document/components/Components.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "mcp/CommentActivity.h"
#include "ui/comments/CommentPinsView.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/FontWeights.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayManager.h"
#include "ui/inspector/SwapInstancePanel.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace gallerytest {

using namespace pelto;

bool uniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

TEST(InspectorGallery, BuiltSamplesDrawOnAScratchDocument) {
    auto clock = std::make_shared<FakeClock>();
    Editor scratch(Document(), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    NodeID rect;
    scratch.perform("Sample", [&](Document& d) {
        rect = d.create(NodeKind::rectangle, std::string("Sample"), scratch.currentPage(), std::nullopt,
                        [](Node& n) {
                            n.fills.write() = {Paint::solid({0.2, 0.5, 0.9, 1}, 1)};
                        });
    });
    scratch.select(rect);
    EXPECT_EQ(InspectorGallery::names().size(), 26u);
    EXPECT_EQ(InspectorGallery::symbols().size(), 33u);
    int built = 0;
    for (std::string_view name : InspectorGallery::names()) {
        std::unique_ptr<QWidget> sample = InspectorGallery::view(name, scratch, menus, overlays);
        if (!sample) {
            continue;
        }
        ++built;
        sample->resize(sample->sizeHint());
        const QImage picture = sample->grab().toImage();
#ifdef PELTO_UI_PICTURES
        picture.save(QStringLiteral(PELTO_UI_PICTURES "/gallery-") +
                     QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral(".png"));
#endif
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_FALSE(uniform(picture)) << name;
    }
    // The colour picker and its tokens page, eight typography and style samples, the two effect
    // samples, the stroke settings, the frame presets, the three swap panels and the six comment
    // samples; the style editor needs a text style and the token editor and the alias picker a colour
    // token holding an alias, which the document has none of.
    EXPECT_EQ(built, 23);
    EXPECT_TRUE(styles(scratch.document(), StyleKind::text).empty()) << "no sample makes a style";
    scratch.perform("Style",
                    [](Document& d) { (void)addStyle(d, Style(makeUID("S"), StyleKind::text, "Body")); });
    EXPECT_NE(InspectorGallery::view("style-editor", scratch, menus, overlays), nullptr);
    // The weight menu of a weight field at 400, by its name only.
    const std::unique_ptr<QMenu> weights = InspectorGallery::menu("font-weights");
    ASSERT_NE(weights, nullptr);
    int checked = 0;
    for (QAction* a : weights->actions())
        checked += a->isChecked() ? 1 : 0;
    EXPECT_FALSE(weights->actions().isEmpty());
    EXPECT_EQ(checked, 1) << "400 is checked";
    EXPECT_EQ(InspectorGallery::menu("font-weight"), nullptr);
    // The "font-weight" sample is the weight field itself, at 400 over Inter.
    const std::unique_ptr<QWidget> weightSample = InspectorGallery::view("font-weight", scratch, menus, overlays);
    ASSERT_NE(weightSample, nullptr);
    // The field declares no meta-object of its own, so findChild would take any widget for it.
    const FontWeightField* weightField = nullptr;
    for (const QWidget* child : weightSample->findChildren<const QWidget*>())
        if (!weightField)
            weightField = dynamic_cast<const FontWeightField*>(child);
    ASSERT_NE(weightField, nullptr);
    EXPECT_EQ(weightField->options().value, 400);
    EXPECT_EQ(weightField->options().families, std::vector<QString>{QStringLiteral("Inter")});
    EXPECT_EQ(InspectorGallery::menu("fonts"), nullptr);
    scratch.perform("Alias", [&](Document& d) {
        const std::string c = addCollection(d, "Brand");
        const std::string base =
            *addVariable(d, "Blue", c, VariableType::color, VariableValue::makeColor({0, 0, 1, 1}));
        const std::string link = *addVariable(d, "Link", c, VariableType::color);
        EXPECT_TRUE(setVariableValue(d, link, collection(d, c)->defaultMode, VariableValue::makeAlias(base)));
    });
    for (const char* name : {"token-alias-picker", "token-color"}) {
        std::unique_ptr<QWidget> picker = InspectorGallery::view(name, scratch, menus, overlays);
        ASSERT_NE(picker, nullptr) << name;
        picker->resize(picker->sizeHint());
        EXPECT_FALSE(uniform(picker->grab().toImage())) << name;
    }
    EXPECT_EQ(InspectorGallery::view("nonsense", scratch, menus, overlays), nullptr);
}

/// The first descendant of class T; the panels carry no meta-object of their own, so findChild
/// would take any widget for one.
template <typename T> T* descendant(QWidget& root) {
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(w))
            return found;
    return nullptr;
}

TEST(InspectorGallery, ProgressiveBlurReplacesTheSelectionsEffects) {
    auto clock = std::make_shared<FakeClock>();
    Editor scratch(Document(), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    NodeID rect;
    scratch.perform("Sample", [&](Document& d) {
        rect = d.create(NodeKind::rectangle, std::string("Sample"), scratch.currentPage(), std::nullopt, [](Node& n) {
            n.effects.write() = {Effect::dropShadow({0, 0, 0, 0.25}, {0, 4}, 4, 0), Effect::layerBlur(3)};
        });
    });
    scratch.select(rect);
    ASSERT_NE(InspectorGallery::view("blur-progressive", scratch, menus, overlays), nullptr);
    const Node* node = scratch.document().find(rect);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->effects->size(), 1u);
    EXPECT_EQ((*node->effects)[0].kind, EffectKind::layerBlur);
    EXPECT_EQ((*node->effects)[0].blurKind, BlurKind::progressive);
    EXPECT_EQ((*node->effects)[0].radius, 12);
    EXPECT_EQ(scratch.undoName(), "Blur");
}

TEST(InspectorGallery, SwapPanelStartsOnThePagesFirstInstanceElseTheFirstComponent) {
    auto clock = std::make_shared<FakeClock>();
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    for (const bool withInstance : {false, true}) {
        Editor scratch(Document(), clock);
        NodeID button;
        scratch.perform("Sample", [&](Document& d) {
            const NodeID page = scratch.currentPage();
            (void)d.create(NodeKind::component, std::string("Cards/Card"), page, std::nullopt, [](Node&) {});
            button = d.create(NodeKind::component, std::string("Buttons/Button"), page, std::nullopt, [](Node&) {});
            if (withInstance) {
                const NodeID frame = d.create(NodeKind::frame, std::string("Frame"), page, std::nullopt, [](Node&) {});
                (void)d.create(NodeKind::instance, std::string("Button"), frame, std::nullopt,
                               [&](Node& n) { n.componentID = button; });
            }
        });
        std::unique_ptr<QWidget> sample = InspectorGallery::view("swap-instance", scratch, menus, overlays);
        ASSERT_NE(sample, nullptr);
        auto* panel = descendant<SwapInstancePanel>(*sample);
        ASSERT_NE(panel, nullptr);
        // The panel opens in the folder of its current component.
        const NodeID expected = withInstance ? button : Components::allComponents(scratch.document()).front();
        const std::vector<std::string> folder{expected == button ? "Buttons" : "Cards"};
        EXPECT_EQ(panel->effectivePath(), folder) << withInstance;
    }
}

TEST(InspectorGallery, OverlayProbes) {
    auto clock = std::make_shared<FakeClock>();
    OverlayManager overlays(clock);
    QWidget window;
    window.setGeometry(0, 0, 1400, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto probe =
        InspectorGallery::probeOverlay(window, overlays, QRect(1300, 276, 24, 24), QRect(1160, 0, 240, 900));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->second, 1);
    EXPECT_EQ(probe->first.x(), 1160 - 8 - 240);
    EXPECT_EQ(InspectorGallery::probeClick(window, overlays, QPoint(100, 100)), 0)
        << "a click outside the overlay closes it";
    InspectorGallery::closeAllOverlays(overlays);
    EXPECT_EQ(overlays.openCount(), 0);
}

} // namespace gallerytest

namespace gallerytest {

using namespace pelto;

/// The comment window inside a sample's card.
CommentWindow* commentWindow(QWidget& sample) {
    for (QWidget* w : sample.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<CommentWindow*>(w))
            return found;
    return nullptr;
}

TEST(InspectorGallery, CommentSamplesShowTheirThreadsAgentsAndPins) {
    auto clock = std::make_shared<FakeClock>();
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    CommentActivity::shared().clear();
    struct Case {
        const char* name;
        std::size_t messages;
        QStringList status;
    };
    const Case cases[] = {
        {"comment-thread", 4, {}},
        {"comment-agent-working", 2, {QStringLiteral("Claude is working: Adding layers")}},
        {"comment-agent-done", 3, {}},
        {"comment-agent-stopped", 1, {QStringLiteral("Claude stopped")}},
    };
    for (const Case& c : cases) {
        Editor scratch(Document(), clock);
        std::unique_ptr<QWidget> sample = InspectorGallery::view(c.name, scratch, menus, overlays);
        ASSERT_NE(sample, nullptr) << c.name;
        sample->resize(sample->sizeHint());
        EXPECT_EQ(sample->width(), CommentWindow::cardWidth + 2 * OverlayCard::shadowMargin) << c.name;
        CommentWindow* window = commentWindow(*sample);
        ASSERT_NE(window, nullptr) << c.name;
        ASSERT_TRUE(window->thread()) << c.name;
        EXPECT_EQ(window->shownMessages().size(), c.messages) << c.name;
        EXPECT_EQ(window->statusLines(), c.status) << c.name;
        EXPECT_EQ(scratch.document().comments.at(*window->thread()).messages.size(), c.messages) << c.name;
        EXPECT_FALSE(uniform(sample->grab().toImage())) << c.name;
    }
    {
        Editor scratch(Document(), clock);
        std::unique_ptr<QWidget> sample =
            InspectorGallery::view("comment-agent-done", scratch, menus, overlays);
        std::size_t frames = 0;
        const Document& doc = scratch.document();
        for (NodeID id : doc.descendants(doc.pages().front()))
            frames += doc.find(id)->name == "iPhone 17 Pro" && doc.find(id)->size == Size{402, 874} ? 1 : 0;
        EXPECT_EQ(frames, 1u) << "the answer's frame";
    }
    {
        Editor scratch(Document(), clock);
        std::unique_ptr<QWidget> sample = InspectorGallery::view("comment-new", scratch, menus, overlays);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(scratch.commentDraft(), (Point{40, 40}));
        CommentWindow* window = commentWindow(*sample);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->thread()) << "the composer";
        EXPECT_EQ(window->resolveButton(), nullptr);
    }
    {
        Editor scratch(Document(), clock);
        std::unique_ptr<QWidget> sample = InspectorGallery::view("comment-pins", scratch, menus, overlays);
        ASSERT_NE(sample, nullptr);
        sample->resize(sample->sizeHint());
        EXPECT_EQ(sample->size(), QSize(176 + 32, 72 + 32)) << "the frame, padded 16";
        CommentPinsView* pins = nullptr;
        for (QWidget* w : sample->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<CommentPinsView*>(w))
                pins = found;
        ASSERT_NE(pins, nullptr);
        ASSERT_EQ(pins->pins().size(), 3u);
        EXPECT_EQ(pins->pins()[0].replies, 3);
        EXPECT_EQ(pins->pins()[1].agent, AgentSetup::Agent::claude);
        EXPECT_TRUE(pins->pins()[2].draft);
        EXPECT_FALSE(uniform(sample->grab().toImage()));
    }
    CommentActivity::shared().clear();
}

} // namespace gallerytest
