#pragma once

// The document window the panel and popover keys tests share: a frame selected on the canvas beside
// another, a colour and a number token, the variables window one View item away.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/CommentLayer.h"
#include "app/canvas/PrototypeOverlay.h"
#include "app/windows/EditorWindowController.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "commands/ComponentCommands.h"
#include "interaction/PrototypeConnections.h"
#include "ui/comments/CommentField.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InlineTextFields.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/controls/SettingsRowField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectSettings.h"
#include "ui/inspector/EffectsSection.h"
#include "ui/inspector/GridsSection.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/InspectorHeader.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/LayoutSection.h"
#include "ui/inspector/PageSection.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/SelectionColorsSection.h"
#include "ui/inspector/ShaderParameters.h"
#include "ui/inspector/ShaderSections.h"
#include "ui/inspector/StackRows.h"
#include "ui/inspector/StrokeSection.h"
#include "ui/inspector/StyleButton.h"
#include "ui/inspector/StylesOverlay.h"
#include "ui/inspector/TextSection.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/left/LeftPanel.h"
#include "ui/paint/PaintEditor.h"
#include "ui/prototype/InteractionPanel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>
namespace pelto::panelkeystest {

/// The first widget of type `T` inside `root` (the panels' types carry no meta-object of their own).
template <class T> T* inside(const QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
    return nullptr;
}

struct PanelKeys : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;
    NodeID frame{};
    std::string token;

    PanelKeys() {
        start();
        tab = &app->shell().newDocument();
        Editor& editor = tab->editor();
        editor.perform("Setup", [&](Document& d) {
            const std::string collection = addCollection(d, "Brand");
            token = *addVariable(d, "Accent", collection, VariableType::color,
                                 VariableValue::makeColor({0.2, 0.4, 0.8, 1}));
            // A number the auto layout's gap and paddings can take.
            (void)addVariable(d, "Space", collection, VariableType::number, VariableValue(16.0));
            frame = d.create(NodeKind::frame, "Card", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 40);
                n.size = {120, 80};
                n.fills.write() = {Paint::solid({1, 1, 1, 1}, 1)};
            });
            // Beside it, not selected: Select all would take it too.
            d.create(NodeKind::frame, "Other", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(240, 40);
                n.size = {120, 80};
            });
        });
        editor.select(frame);
        tab->canvas().setFocus();
        QCoreApplication::processEvents();
    }

    QAction* viewItem(const QString& title) const {
        for (QAction* item : bar->menu(QStringLiteral("View"))->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    /// Opens View › Variables… and clicks an empty part of the window; the window it opened.
    QWidget* openVariablesAndClickInside() {
        QAction* variables = viewItem(QStringLiteral("Variables…"));
        EXPECT_NE(variables, nullptr);
        if (variables == nullptr)
            return nullptr;
        variables->trigger();
        QWidget* window = VariablesWindow::window(tab->editor());
        EXPECT_NE(window, nullptr);
        if (window == nullptr || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        // Below the last collection of the sidebar: no control, only the window's own background.
        const QPoint empty(60, window->height() - 30);
        QWidget* under = window->childAt(empty);
        QTest::mouseClick(under ? under : window, Qt::LeftButton, Qt::NoModifier,
                          under ? under->mapFrom(window, empty) : empty);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window) << "the click brought the window forward";
        return window;
    }

    /// The panels follow the document a turn of the clock later.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock->advance(1);
        }
    }

    PaintStackView& fills() const {
        auto* inspector = inside<InspectorPanel>(*tab->rootWidget());
        EXPECT_NE(inspector, nullptr);
        return *static_cast<PaintSection*>(inspector->designTab().slot(DesignSection::fill).content())
                    ->stack();
    }
};

/// Types as the keyboard does: to whatever has the focus, else the active window.
inline void type(QKeyCombination keys) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), keys.key(), keys.keyboardModifiers());
    QCoreApplication::processEvents();
}

} // namespace pelto::panelkeystest
