#pragma once

// The inspector column on a real editor in a window of its own, for the section tests: tall enough
// for every section above the one a test clicks, so its clicks land on what is on screen; the clock
// moves only when the test settles it.

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/MenuPanel.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pelto::test {

struct InspectorColumn {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    InspectorPanel* panel;

    InspectorColumn() {
        window.setGeometry(0, 0, 800, 2400);
        panel = new InspectorPanel(editor, clock, {}, &window);
        panel->setGeometry(560, 0, 240, 2400);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~InspectorColumn() { panel->menus().closeAll(); }

    /// A layer of `kind` on the current page, in one step.
    NodeID add(NodeKind kind, const std::function<void(Node&)>& configure = {}) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id = d.create(kind, std::nullopt, editor.currentPage(), std::nullopt, configure);
        });
        return id;
    }
    /// Lets the snapshot's throttle and the deferred refreshes run.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            clock->advance(0.3);
            QApplication::processEvents();
        }
    }
    /// The widget in a section's slot.
    template <class Section> Section& section(DesignSection which) const {
        return *static_cast<Section*>(panel->designTab().slot(which).content());
    }
    [[nodiscard]] const Node& node(NodeID id) const { return *editor.document().find(id); }
};

} // namespace pelto::test
