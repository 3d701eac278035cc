// The shader sections on a real editor: which sections exist and how they are titled, a parameter
// edit named after the parameter, choices shown from stored values, and the kind menu.

#include "ui/inspector/ShaderSections.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/Sliders.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/ShaderParameters.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace shadersectionstest {

using namespace pelto;

TEST(ShaderParameters, ChoicesShowTheNearestOption) {
    const std::pair<double, int> cases[] = {{1.7, 2}, {0.2, 0}, {9, 3}, {-1, 0}};
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(ShaderParameters::shownChoice(stored, 4), shown) << stored;
    }
}

TEST(ShaderSections, OneSectionPerVisibleShaderEditingItsOwnIndex) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    window.setGeometry(0, 0, 800, 900);
    auto* panel = new InspectorPanel(editor, clock, {}, &window);
    panel->setGeometry(560, 0, 240, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            clock->advance(0.3);
            QApplication::processEvents();
        }
    };
    NodeID rect;
    editor.perform("Add", [&](Document& d) {
        rect = d.create(NodeKind::rectangle, std::nullopt, editor.currentPage(), std::nullopt, [](Node& n) {
            n.effects.write() = {Effect::makeShader(ShaderKind::waves),
                                 Effect::makeShader(ShaderKind::voronoi)};
        });
    });
    editor.select(rect);
    settle();
    auto& shaders = *static_cast<ShaderSections*>(panel->designTab().slot(DesignSection::shaders).content());
    ASSERT_EQ(shaders.sections().size(), 2u);
    EXPECT_EQ(shaders.sections()[0]->section().options().title, QStringLiteral("Shader 1"));
    EXPECT_EQ(shaders.sections()[1]->section().options().title, QStringLiteral("Shader 2"));

    editor.update("Hide", std::nullopt, [](Node& n) { n.effects.write()[0].visible = false; });
    settle();
    ASSERT_EQ(shaders.sections().size(), 1u);
    ShaderSection& only = *shaders.sections()[0];
    EXPECT_EQ(only.section().options().title, QStringLiteral("Shader"));
    EXPECT_EQ(only.index(), 1u);
    EXPECT_EQ(only.kindMenu().title(), QStringLiteral("Voronoi"));

    auto* speed = dynamic_cast<SliderRow*>(only.parameters().row("speed")->findChildren<QWidget*>().front());
    if (speed == nullptr) {
        for (QWidget* w : only.parameters().row("speed")->findChildren<QWidget*>()) {
            if (auto* s = dynamic_cast<SliderRow*>(w)) {
                speed = s;
            }
        }
    }
    ASSERT_NE(speed, nullptr);
    speed->field().commit(QStringLiteral("50"));
    settle();
    EXPECT_EQ(editor.undoName(), std::optional<std::string>("Speed"));
    EXPECT_DOUBLE_EQ(editor.document().find(rect)->effects->at(1).shaderSettings().value("speed"), 0.5);
    EXPECT_DOUBLE_EQ(editor.document().find(rect)->effects->at(0).shaderSettings().value("speed"), 1)
        << "the hidden first shader is not touched";

    QTest::mouseClick(&only.kindMenu(), Qt::LeftButton, {}, only.kindMenu().rect().center());
    ASSERT_NE(only.kindMenu().lastMenu(), nullptr);
    for (QAction* a : only.kindMenu().lastMenu()->actions()) {
        if (a->text() == QStringLiteral("Voronoi")) {
            a->trigger();
        }
    }
    panel->menus().closeAll();
    settle();
    EXPECT_DOUBLE_EQ(editor.document().find(rect)->effects->at(1).shaderSettings().value("speed"), 0.5)
        << "the current kind keeps its values";
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/shader-section.png"));
}

} // namespace shadersectionstest
