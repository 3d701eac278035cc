#pragma once

// When a Home card, row or sidebar row acts on the mouse: a plain click on a selected item that can
// be dragged is held back until the button is released (so pressing to drag a selection keeps it), a
// drag starts once the pointer moved 4 points, and drops are taken only from Home's own drags. The
// views own one catcher per pressed or hovered item and feed it their events.

#include <QPointF>
#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class HomeClickCatcher {
public:
    struct Drop {
        std::function<std::vector<std::string>(const std::vector<std::string>&)> accepts;
        std::function<void(const std::vector<std::string>&)> perform;
        std::function<void(bool)> targeted;
    };
    struct Handlers {
        std::function<void(Qt::KeyboardModifiers)> onClick;
        std::function<void()> onDoubleClick;
        /// The files dragged from here; absent: never drags, never holds a click back.
        std::function<std::vector<std::string>()> drag;
        bool selected = false;
        std::optional<Drop> drop;
    };
    static constexpr double dragDistance = 4;

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    [[nodiscard]] const Handlers& handlers() const { return handlers_; }

    void mouseDown(QPointF at, int clickCount, Qt::KeyboardModifiers modifiers);
    void mouseUp();
    /// The files to drag when this movement starts a drag, else nothing.
    [[nodiscard]] std::optional<std::vector<std::string>> mouseDragged(QPointF at);
    /// The drag ended (dropped or cancelled).
    void dragEnded() { dragging_ = false; }

    /// A drag entered: `fromHome` tells whether a Home view of this process started it. Whether it
    /// may drop here.
    bool dragEntered(const std::vector<std::string>& paths, bool fromHome);
    [[nodiscard]] bool dragUpdated() const { return !accepted_.empty(); }
    void dragExited();
    bool performDrop();

private:
    Handlers handlers_;
    std::optional<QPointF> down_;
    int downCount_ = 0;
    std::optional<Qt::KeyboardModifiers> pendingClick_;
    bool dragging_ = false;
    std::vector<std::string> accepted_;
};

} // namespace pelto
