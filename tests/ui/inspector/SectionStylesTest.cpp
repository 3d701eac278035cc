// Shared styles reached from the sections, as a designer reaches them: each of the five sections that
// carry a style slot has a styles button in its header; it opens the slot's styles, whose header
// creates a style from the selection and whose rows apply one.

#include "InspectorColumn.h"

#include "core/document/styles/Styles.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/inspector/EffectsSection.h"
#include "ui/inspector/GridsSection.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/StrokeSection.h"
#include "ui/inspector/StyleButton.h"
#include "ui/inspector/StylesOverlay.h"
#include "ui/inspector/TextSection.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

template <class T> T* shown() {
    T* found = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

void click(QWidget& w) {
    QTest::mouseClick(&w, Qt::LeftButton, {}, w.rect().center());
}

TEST(SectionStyles, EverySlotHasItsButtonInTheSectionHeader) {
    InspectorColumn c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA{0, 0, 1, 1}, 1)});
    });
    c.editor.select(std::vector<NodeID>{frame});
    c.settle();
    struct Case {
        DesignSection section;
        InspectorSection& (*header)(QWidget&);
        QString help;
    };
    const Case cases[] = {
        {DesignSection::fill,
         [](QWidget& w) -> InspectorSection& { return static_cast<PaintSection&>(w).section(); },
         QStringLiteral("Color styles")},
        {DesignSection::stroke,
         [](QWidget& w) -> InspectorSection& { return static_cast<StrokeSection&>(w).section(); },
         QStringLiteral("Color styles")},
        {DesignSection::effects,
         [](QWidget& w) -> InspectorSection& { return static_cast<EffectsSection&>(w).section(); },
         QStringLiteral("Effect styles")},
        {DesignSection::grids,
         [](QWidget& w) -> InspectorSection& { return static_cast<GridsSection&>(w).section(); },
         QStringLiteral("Guide styles")},
    };
    for (const Case& k : cases) {
        QWidget* content = c.panel->designTab().slot(k.section).content();
        ASSERT_NE(content, nullptr);
        StyleButton* button = StyleButton::of(k.header(*content));
        ASSERT_NE(button, nullptr) << k.help.toStdString();
        EXPECT_TRUE(button->isVisible()) << k.help.toStdString();
        EXPECT_EQ(button->button().options().help, k.help);
    }
    const NodeID text =
        c.add(NodeKind::text, [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle{})); });
    c.editor.select(std::vector<NodeID>{text});
    c.settle();
    StyleButton* textStyles = StyleButton::of(c.section<TextSection>(DesignSection::text).section());
    ASSERT_NE(textStyles, nullptr);
    EXPECT_TRUE(textStyles->isVisible());
}

TEST(SectionStyles, CreateFromTheFillSectionThenApplyToAnotherLayer) {
    InspectorColumn c;
    const NodeID a = c.add(NodeKind::rectangle, [](Node& n) {
        n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA{0, 0, 1, 1}, 1)});
    });
    const NodeID b = c.add(NodeKind::rectangle, [](Node& n) {
        n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA{0, 1, 0, 1}, 1)});
    });
    c.editor.select(std::vector<NodeID>{a});
    c.settle();
    StyleButton* button = StyleButton::of(c.section<PaintSection>(DesignSection::fill).section());
    ASSERT_NE(button, nullptr);
    click(button->button());
    c.settle();
    StylesOverlay* overlay = shown<StylesOverlay>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->message(), QStringLiteral("No color styles."));
    ASSERT_NE(overlay->createButton(), nullptr);
    click(*overlay->createButton());
    c.settle();
    CreateStyleOverlay* create = shown<CreateStyleOverlay>();
    ASSERT_NE(create, nullptr);
    create->nameField().setFocus();
    QTest::keyClicks(&create->nameField(), QStringLiteral("Brand/Blue"));
    QTest::keyClick(&create->nameField(), Qt::Key_Return);
    c.settle();
    const std::vector<Style> made = styles(c.editor.document(), StyleKind::paint);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "Brand/Blue");
    EXPECT_EQ(c.node(a).fillStyle, std::optional<std::string>(made[0].id));
    EXPECT_EQ(c.editor.undoName(), "Create style");

    // The other rectangle takes the style from the same button's list.
    c.panel->menus().closeAll();
    button->setOpen(false);
    c.settle();
    c.editor.select(std::vector<NodeID>{b});
    c.settle();
    click(button->button());
    c.settle();
    overlay = shown<StylesOverlay>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->rows().size(), 1u);
    EXPECT_FALSE(overlay->rows()[0]->isCurrent());
    QTest::mouseClick(overlay->rows()[0], Qt::LeftButton, {}, QPoint(40, 10));
    c.settle();
    EXPECT_EQ(c.node(b).fillStyle, std::optional<std::string>(made[0].id));
    EXPECT_EQ(c.node(b).fills->at(0).color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(c.editor.undoName(), "Apply style");
}

} // namespace
} // namespace pelto::test
