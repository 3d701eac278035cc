#pragma once

// A document open in an editor with its interaction and a canvas view: what the canvas tests that
// press, drag and type share. Tile jobs wait in `executor` until the test settles, and the clock
// moves only when the test moves it.

#include "app/canvas/CanvasTestSupport.h"

#include <QPoint>

#include <memory>

namespace pelto {
class CanvasView;
class Editor;
class FakeClock;
class Interaction;
} // namespace pelto

namespace pelto::canvastest {

struct CanvasSession {
    struct Shown {
        int width = 900;
        int height = 700;
        double backingScale = 1;
        /// Shown on screen, exposed and given the keyboard; off, the view only lays out.
        bool onScreen = true;
        bool focus = true;
    };

    std::shared_ptr<FakeClock> clock;
    ManualExecutor executor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<Interaction> interaction;
    std::unique_ptr<CanvasView> view;

    CanvasSession();
    ~CanvasSession();
    CanvasSession(const CanvasSession&) = delete;
    CanvasSession& operator=(const CanvasSession&) = delete;

    /// Opens `doc` in a view drawn by `renderer`, sized and shown as `shown` says, then settles.
    void open(Document doc, std::shared_ptr<TileRenderer> renderer, Shown shown);
    /// Lays out, runs every tile job and lays out again with their results in.
    void settle();
    /// A pointer move with the left button held, straight to the view.
    void move(QPoint to) const;
};

} // namespace pelto::canvastest
