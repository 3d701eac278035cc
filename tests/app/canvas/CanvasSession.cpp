#include "app/canvas/CanvasSession.h"

#include "app/canvas/CanvasView.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::canvastest {

CanvasSession::CanvasSession() : clock(std::make_shared<FakeClock>()) {}

CanvasSession::~CanvasSession() {
    // The view and the interaction watch the editor: they go first.
    view.reset();
    interaction.reset();
}

void CanvasSession::open(Document doc, std::shared_ptr<TileRenderer> renderer, Shown shown) {
    editor = std::make_unique<Editor>(std::move(doc), clock);
    interaction = std::make_unique<Interaction>(*editor);
    view = std::make_unique<CanvasView>(*editor, std::move(renderer), executor);
    view->resize(shown.width, shown.height);
    editor->setViewSize({double(shown.width), double(shown.height)});
    view->setBackingScale(shown.backingScale);
    if (shown.onScreen) {
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        if (shown.focus) {
            view->activateWindow();
            view->setFocus();
        }
    }
    settle();
}

void CanvasSession::settle() {
    view->layoutNow();
    executor.drain();
    view->layoutNow();
}

void CanvasSession::move(QPoint to) const {
    QMouseEvent event(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &event);
}

} // namespace pelto::canvastest
