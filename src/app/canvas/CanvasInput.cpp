// The canvas's pointer, wheel, pinch and keyboard handlers. They convert Qt events into view points,
// click counts and `Modifiers`, pick the interaction's or the editor's operation and afterwards mark
// the overlay stale; the geometry of every gesture is the interaction's.
//
// Key bindings follow the stored glyph forms of the key specs: command is Ctrl, option is Alt,
// control is Meta and shift is Shift.

#include "app/canvas/CanvasView.h"

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CommentLayer.h"
#include "app/canvas/PrototypeOverlay.h"
#include "app/canvas/TypedText.h"

#include "commands/Align.h"
#include "commands/AutoLayoutInference.h"
#include "commands/CommentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Grouping.h"
#include "commands/Nudge.h"
#include "commands/Order.h"
#include "commands/Selection.h"
#include "commands/Setters.h"
#include "commands/ViewCommands.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/HitTesting.h"
#include "interaction/Interaction.h"
#include "services/Preferences.h"
#include "ui/foundation/PanelEditing.h"

#include <QApplication>
#include <QCursor>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace pelto {

namespace {

/// Whether Escape has something of the canvas's own to end: following a peer, a text or vector edit,
/// a gesture under way, comment mode. Then the canvas takes the key before the window's "Select none".
bool hasSomethingToEscape(const Editor& editor, const Interaction* ia) {
    if (editor.presence().following() || editor.isEditing() || editor.tool() == Tool::comment)
        return true;
    return ia != nullptr && (ia->textEdit() || ia->vectorEdit() || ia->isDragging());
}

Modifiers mods(Qt::KeyboardModifiers flags) {
    Modifiers m;
    if (flags.testFlag(Qt::ShiftModifier))
        m.raw |= Modifiers::shift;
    if (flags.testFlag(Qt::AltModifier))
        m.raw |= Modifiers::option;
    if (flags.testFlag(Qt::ControlModifier))
        m.raw |= Modifiers::command;
    if (flags.testFlag(Qt::MetaModifier))
        m.raw |= Modifiers::control;
    return m;
}

Point viewPoint(const QPointF& p) {
    return {p.x(), p.y()};
}

/// Sets the process-wide "canvas pick" flag for the life of a pointer handler, clearing it on every
/// way out.
struct PickScope {
    PickScope() { CanvasPick::inProgress = true; }
    ~PickScope() { CanvasPick::inProgress = false; }
    PickScope(const PickScope&) = delete;
    PickScope& operator=(const PickScope&) = delete;
};

/// The topmost frame label under `v` (the overlay lists labels bottom to top).
std::optional<NodeID> labelAt(const CanvasOverlay& overlay, Point v) {
    const auto& hits = overlay.labelHits();
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        const Rect& r = it->rect;
        if (v.x >= r.minX() && v.x <= r.maxX() && v.y >= r.minY() && v.y <= r.maxY())
            return it->node;
    }
    return std::nullopt;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

/// The key's character as the character rules read it: the typed text (which reflects shift), or
/// for keys whose text a modifier turned into a control character, the key's own ASCII character;
/// lower-cased. None for keys without a character.
std::optional<char16_t> keyCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    QChar c;
    if (!text.isEmpty() && text.at(0).isPrint())
        c = text.at(0);
    else if (event.key() >= 0x21 && event.key() <= 0x7e)
        c = QChar(event.key());
    if (c.isNull())
        return std::nullopt;
    return c.toLower().unicode();
}

} // namespace

void CanvasView::followPreferences(const Preferences& preferences) {
    // The connections end with either object, so the slot never reads a destroyed store.
    const auto take = [this, &preferences] {
        using S = Preferences::Switch;
        InputPreferences& in = inputPreferences;
        in.smallNudge = preferences.smallNudge();
        in.bigNudge = preferences.bigNudge();
        in.useNumberKeysForOpacity = preferences.value(S::useNumberKeysForOpacity);
        in.scrollWheelZoom = preferences.value(S::scrollWheelZoom);
        in.invertZoomDirection = preferences.value(S::invertZoomDirection);
        in.ctrlClickOpensContextMenu = preferences.value(S::ctrlClickOpensContextMenu);
        in.highlightLayersOnHover = preferences.value(S::highlightLayersOnHover);
        in.keyboardZoomsIntoSelection = preferences.value(S::keyboardZoomsIntoSelection);
        setShowDimensions(preferences.value(S::showDimensions));
        setAnimatesShaders(preferences.value(S::animateShaders));
    };
    take();
    connect(&preferences, &Preferences::switchPublished, this, take);
    connect(&preferences, &Preferences::smallNudgePublished, this, take);
    connect(&preferences, &Preferences::bigNudgePublished, this, take);
}

Interaction* CanvasView::interaction() const {
    return dynamic_cast<Interaction*>(editor_.interaction());
}

void CanvasView::refreshOverlay() {
    overlayNeedsUpdate();
    updateCursor();
}

Point CanvasView::pageOf(Point view) const {
    return editor_.viewport().toPage(view);
}

std::optional<Point> CanvasView::pointerNow() const {
    if (window()->windowHandle() == nullptr)
        return std::nullopt;
    return viewPoint(mapFromGlobal(QCursor::pos()));
}

// ---- Pointer

void CanvasView::mousePressEvent(QMouseEvent* event) {
    press(event, false);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, true);
}

void CanvasView::press(QMouseEvent* event, bool doubleClick) {
    const Point v = viewPoint(event->position());
    switch (event->button()) {
    case Qt::LeftButton: {
        // Qt turns the second press of a pair into a double-click event; later presses in the same
        // rhythm arrive as plain presses, so the count is kept here.
        const double reach = QApplication::startDragDistance();
        const bool inRhythm = clickCount_ > 0 &&
                              event->timestamp() - lastPressTime_ <=
                                  static_cast<std::uint64_t>(QApplication::doubleClickInterval()) &&
                              std::hypot(v.x - lastPressAt_.x, v.y - lastPressAt_.y) <= reach;
        clickCount_ = doubleClick ? std::max(clickCount_ + 1, 2) : inRhythm ? clickCount_ + 1 : 1;
        lastPressTime_ = event->timestamp();
        lastPressAt_ = v;
        pressed_ = Qt::LeftButton;
        leftDown(event, mods(event->modifiers()), clickCount_);
        break;
    }
    case Qt::RightButton:
        rightDown(event);
        break;
    case Qt::MiddleButton:
        pressed_ = Qt::MiddleButton;
        middleLast_ = v;
        break;
    default:
        QWidget::mousePressEvent(event);
        break;
    }
}

void CanvasView::leftDown(QMouseEvent* event, Modifiers m, int clickCount) {
    PickScope pick;
    editor_.presence().setFollowing(std::nullopt);
    if (m.contains(Modifiers::control) && inputPreferences.ctrlClickOpensContextMenu) {
        pressed_ = Qt::NoButton;
        rightDown(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const Point v = viewPoint(event->position());
    Interaction* ia = interaction();
    // Without an interaction (a view that only shows a document) the overlays still take presses.
    const bool spaceDown = ia != nullptr && ia->spaceDown();
    const bool editing = ia != nullptr && (ia->textEdit().has_value() || ia->vectorEdit() != nullptr);
    if (editor_.tool() == Tool::comment && !spaceDown) {
        if (!commentLayer_->closedBy(event->timestamp()))
            commands::beginComment(editor_, pageOf(v));
    } else if (editor_.prototypeMode() && !spaceDown && !editing && m == Modifiers{} &&
               prototypeOverlay_->mouseDown(v, editor_)) {
        // A badge, the connection handle, an arrowhead or a curve: the drag and the release that
        // follow belong to the overlay alone.
        protoGesture_ = true;
    } else if (ia == nullptr) {
        return;
    } else if (editor_.tool() == Tool::move && !spaceDown && !editing && !ia->handle(v)) {
        if (const auto label = labelAt(*overlay_, v)) {
            if (clickCount == 2) {
                pressed_ = Qt::NoButton;
                beginLabelRename(*label);
                return;
            }
            ia->mouseDownOnLabel(*label, v, m, clickCount);
        } else {
            ia->mouseDown(v, m, clickCount);
        }
    } else {
        ia->mouseDown(v, m, clickCount);
    }
    refreshOverlay();
}

void CanvasView::rightDown(QMouseEvent* event) {
    PickScope pick;
    setFocus(Qt::MouseFocusReason);
    const Point v = viewPoint(event->position());
    const Point p = pageOf(v);
    const bool deep = mods(event->modifiers()).contains(Modifiers::command);
    const std::optional<NodeID> hit = hits::selectionTarget(editor_, hits::hitPath(editor_, p), deep);
    if (hit && !editor_.isSelected(*hit))
        editor_.select(*hit);
    if (onContextMenu)
        onContextMenu(p, !hit.has_value(), event->position().toPoint());
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    const Point v = viewPoint(event->position());
    const Modifiers m = mods(event->modifiers());
    Interaction* ia = interaction();
    if (pressed_ == Qt::MiddleButton) {
        // The content follows the pointer.
        editor_.scroll({v.x - middleLast_.x, v.y - middleLast_.y});
        middleLast_ = v;
        return;
    }
    if (protoGesture_) {
        PickScope pick;
        prototypeOverlay_->mouseDragged(v, editor_);
        refreshOverlay();
        return;
    }
    if (pressed_ == Qt::LeftButton && event->buttons().testFlag(Qt::LeftButton)) {
        PickScope pick;
        pointer_ = v;
        if (ia != nullptr)
            ia->mouseDragged(v, m);
        editor_.presence().setPointer(pageOf(v));
        refreshOverlay();
        return;
    }
    if (!rect().contains(event->position().toPoint()))
        return;
    pointer_ = v;
    if (ia != nullptr) {
        ia->mouseMoved(v, m);
        if (ia->smartSelection() || !ia->autoLayoutDots().empty())
            overlayNeedsUpdate(); // the handle under the pointer fills
    }
    editor_.presence().setPointer(pageOf(v));
    if ((ia == nullptr || !ia->isDragging()) && inputPreferences.highlightLayersOnHover) {
        const std::optional<NodeID> label = labelAt(*overlay_, v);
        if (label && editor_.hovered() != label && !editor_.isSelected(*label)) {
            editor_.setHovered(label);
            overlayNeedsUpdate();
        }
    }
    if (prototypeOverlay_->mouseMoved(v, editor_))
        overlayNeedsUpdate(); // the connection handle appears, grows or goes
    updateCursor();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton was = pressed_;
    if (event->button() == was)
        pressed_ = Qt::NoButton;
    if (was != Qt::LeftButton || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    PickScope pick;
    const Point v = viewPoint(event->position());
    if (std::exchange(protoGesture_, false)) {
        // The interaction editor opens next to where the arrow ends, in screen coordinates.
        const QPointer<CanvasView> canvas(this);
        prototypeOverlay_->mouseUp(v, editor_, [canvas](Point p) {
            const Rect local{{p.x - 1, p.y - 1}, {2, 2}};
            if (!canvas || canvas->window() == nullptr)
                return local;
            const QPointF global = canvas->mapToGlobal(QPointF(local.minX(), local.minY()));
            return Rect{{global.x(), global.y()}, local.size};
        });
        prototypeOverlay_->mouseMoved(v, editor_);
    } else if (Interaction* ia = interaction()) {
        ia->mouseUp(v, mods(event->modifiers()));
    }
    refreshOverlay();
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    const Point v = viewPoint(event->position());
    const Modifiers m = mods(event->modifiers());
    // Pixel deltas (and any touchpad) scroll precisely, in points. A notched wheel reports angles; a
    // notch is the system's lines per notch, the unit the multipliers below are made for.
    const bool touchpad =
        event->device() != nullptr && event->device()->type() == QInputDevice::DeviceType::TouchPad;
    const bool precise = !event->pixelDelta().isNull() || touchpad;
    Point delta;
    if (!event->pixelDelta().isNull()) {
        delta = {static_cast<double>(event->pixelDelta().x()), static_cast<double>(event->pixelDelta().y())};
    } else if (touchpad) {
        delta = {event->angleDelta().x() / 8.0, event->angleDelta().y() / 8.0};
    } else {
        const double lines = QApplication::wheelScrollLines() / 120.0;
        delta = {event->angleDelta().x() * lines, event->angleDelta().y() * lines};
    }
    const bool wheelZoom = inputPreferences.scrollWheelZoom && !precise;
    if (!m.contains(Modifiers::command) && !m.contains(Modifiers::control) && !wheelZoom) {
        const double k = precise ? 1 : 10;
        Point pan{delta.x * k, delta.y * k};
        if (m.contains(Modifiers::shift) && pan.x == 0)
            pan = {pan.y, 0};
        editor_.scroll(pan);
    } else {
        double d = delta.y * (precise ? 1 : 8);
        if (inputPreferences.invertZoomDirection)
            d = -d;
        editor_.zoom(editor_.viewport().zoom * std::exp(d * 0.01), v);
    }
    if (Interaction* ia = interaction())
        ia->mouseMoved(v, m);
    event->accept();
}

void CanvasView::magnify(const QNativeGestureEvent& event) {
    editor_.zoom(editor_.viewport().zoom * (1 + event.value()), viewPoint(event.position()));
}

void CanvasView::modifiersChanged(Qt::KeyboardModifiers flags) {
    const Modifiers m = mods(flags);
    lastModifiers_ = m.raw;
    if (Interaction* ia = interaction()) {
        if (const auto at = pointerNow()) {
            if (ia->isDragging())
                ia->mouseDragged(*at, m);
            else
                ia->mouseMoved(*at, m);
        }
    }
    refreshOverlay();
}

bool CanvasView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(*gesture);
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride: {
        // While text is edited, typed characters and editing keys belong to the text, not to the
        // window's single-key shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const Interaction* ia = interaction();
        const bool plain = !key->modifiers().testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier |
                                                          Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Escape && plain && hasSomethingToEscape(editor_, ia)) {
            event->accept();
            return true;
        }
        if (ia != nullptr && ia->textEdit()) {
            const bool typed = isTypedText(key->text()) &&
                               !key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
            if (typed || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                key->key() == Qt::Key_Tab) {
                event->accept();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool CanvasView::focusNextPrevChild(bool) {
    // Tab selects the next sibling layer (or types a tab into a text); focus stays on the canvas.
    return false;
}

// ---- Keys

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        modifiersChanged(event->modifiers());
        return;
    }
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        if (Interaction* ia = interaction())
            ia->setSpaceDown(false);
        updateCursor();
    }
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        modifiersChanged(event->modifiers());
        return;
    }
    // The Edit keys, when the window has no menu shortcut that took them first.
    if (clipboardKey(*event))
        return;
    const Modifiers m = mods(event->modifiers());
    Interaction* ia = interaction();
    const bool textEditing = ia != nullptr && ia->textEdit().has_value();
    const bool anyModifier = m.raw != 0;
    if (event->key() == Qt::Key_Escape && !anyModifier && editor_.presence().following() && !textEditing) {
        editor_.presence().setFollowing(std::nullopt);
        return;
    }
    if (textEditing) {
        if (event->key() == Qt::Key_Escape)
            ia->endTextEditing(true);
        else if (!textKey(*event))
            event->ignore();
        refreshOverlay();
        return;
    }
    const bool handled = m.contains(Modifiers::command) ? commandKey(*event, m)
                                                        : plainKey(*event, m) || characterKey(*event, m);
    if (!handled)
        QWidget::keyPressEvent(event); // on to the parent
}

bool CanvasView::commandKey(const QKeyEvent& event, Modifiers m) {
    const double n = m.contains(Modifiers::shift) ? inputPreferences.bigNudge : inputPreferences.smallNudge;
    switch (event.key()) {
    case Qt::Key_Left:
        commands::nudgeSize(editor_, -n, 0);
        return true;
    case Qt::Key_Right:
        commands::nudgeSize(editor_, n, 0);
        return true;
    case Qt::Key_Down:
        commands::nudgeSize(editor_, 0, n);
        return true;
    case Qt::Key_Up:
        commands::nudgeSize(editor_, 0, -n);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        commands::ungroupSelection(editor_);
        return true;
    default:
        return false;
    }
}

bool CanvasView::plainKey(const QKeyEvent& event, Modifiers m) {
    Interaction* ia = interaction();
    const bool shift = m.contains(Modifiers::shift);
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift) {
            commands::selectParent(editor_);
        } else if (ia != nullptr) {
            ia->enter();
        }
        refreshOverlay();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Qt reports Shift-Tab as Backtab.
        commands::selectSibling(editor_, shift || event.key() == Qt::Key_Backtab ? -1 : 1);
        refreshOverlay();
        return true;
    case Qt::Key_Space:
        if (!event.isAutoRepeat() && ia != nullptr) {
            ia->setSpaceDown(true);
            updateCursor();
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (ia == nullptr || !ia->deleteSelectedVertices())
            commands::deleteSelection(editor_);
        return true;
    case Qt::Key_Escape:
        // In comment mode the open window or draft goes first, then the mode.
        if (editor_.tool() == Tool::comment && (editor_.openComment() || editor_.commentDraft()))
            commands::closeComment(editor_);
        else if (ia != nullptr)
            ia->escape();
        else if (editor_.tool() == Tool::comment)
            editor_.setTool(Tool::move);
        refreshOverlay();
        return true;
    case Qt::Key_Left:
        arrowKey(-1, 0, m);
        return true;
    case Qt::Key_Right:
        arrowKey(1, 0, m);
        return true;
    case Qt::Key_Up:
        arrowKey(0, -1, m);
        return true;
    case Qt::Key_Down:
        arrowKey(0, 1, m);
        return true;
    default:
        return false;
    }
}

void CanvasView::arrowKey(int dx, int dy, Modifiers m) {
    if (commands::moveInFlow(editor_, dx, dy))
        return;
    const bool shift = m.contains(Modifiers::shift);
    if (editor_.selection().empty()) {
        const double s = shift ? 200 : 40;
        editor_.scroll({-dx * s, -dy * s});
        return;
    }
    const double n = shift ? inputPreferences.bigNudge : inputPreferences.smallNudge;
    commands::nudge(editor_, dx * n, dy * n);
    if (Interaction* ia = interaction()) {
        if (const auto at = pointerNow())
            ia->mouseMoved(*at, m); // the hover follows the moved layers
    }
}

bool CanvasView::characterKey(const QKeyEvent& event, Modifiers m) {
    const std::optional<char16_t> key = keyCharacter(event);
    if (!key || m.contains(Modifiers::control))
        return false;
    const char16_t c = *key;
    const bool shift = m.contains(Modifiers::shift);
    const bool option = m.contains(Modifiers::option);

    if (editor_.vectorEditNode() && !option) {
        struct VectorKey {
            bool shift;
            char16_t c;
            VectorTool tool;
        };
        static constexpr VectorKey vectorKeys[] = {
            {false, u'v', VectorTool::move}, {false, u'q', VectorTool::lasso},
            {false, u'x', VectorTool::cut},  {true, u'b', VectorTool::paint},
            {true, u'e', VectorTool::erase}, {true, u'w', VectorTool::variableWidth},
        };
        for (const VectorKey& k : vectorKeys) {
            if (k.shift == shift && k.c == c) {
                editor_.setVectorTool(k.tool);
                refreshOverlay();
                return true;
            }
        }
    } else if (option) {
        static constexpr std::pair<char16_t, commands::AlignEdge> alignKeys[] = {
            {u'a', commands::AlignEdge::left},    {u'd', commands::AlignEdge::right},
            {u'h', commands::AlignEdge::hCenter}, {u'v', commands::AlignEdge::vCenter},
            {u'w', commands::AlignEdge::top},     {u's', commands::AlignEdge::bottom},
        };
        for (const auto& [k, edge] : alignKeys) {
            if (k == c) {
                commands::align(editor_, edge);
                return true;
            }
        }
        return false;
    }

    if (!shift) {
        static constexpr std::pair<char16_t, Tool> toolKeys[] = {
            {u'v', Tool::move},    {u'k', Tool::scale}, {u'h', Tool::hand},      {u'f', Tool::frame},
            {u'a', Tool::frame},   {u's', Tool::slice}, {u'r', Tool::rectangle}, {u'l', Tool::line},
            {u'o', Tool::ellipse}, {u'p', Tool::pen},   {u't', Tool::text},      {u'c', Tool::comment},
        };
        for (const auto& [k, tool] : toolKeys) {
            if (k == c) {
                editor_.setTool(tool);
                return true;
            }
        }
    } else {
        switch (c) {
        case u's':
            editor_.setTool(Tool::section);
            return true;
        case u'l':
            editor_.setTool(Tool::arrow);
            return true;
        case u'p':
            editor_.setTool(Tool::pencil);
            return true;
        case u'a':
            commands::addAutoLayout(editor_);
            return true;
        case u'h':
            commands::flip(editor_, commands::Axis::horizontal);
            return true;
        case u'v':
            commands::flip(editor_, commands::Axis::vertical);
            return true;
        case u'r':
            editor_.setShowRulers(!editor_.showRulers());
            return true;
        case u'g':
            editor_.setShowLayoutGrids(!editor_.showLayoutGrids());
            return true;
        case u'1':
            editor_.zoomToFitAll();
            return true;
        default:
            break;
        }
    }

    // Symbols and digits; the pairs cover layouts on which the digits or the symbols need shift.
    const auto zoomStep = [this](int direction) {
        commands::zoomStepFromKeyboard(editor_, direction, inputPreferences.keyboardZoomsIntoSelection);
    };
    if (c == u'!') {
        editor_.zoomToFitAll();
    } else if (c == u'@' || c == u'"' || (shift && c == u'2')) {
        editor_.zoomToSelection();
    } else if (c == u')' || (shift && (c == u'0' || c == u'='))) {
        editor_.zoom(1, std::nullopt);
    } else if (c == u'+' || (!shift && c == u'=')) {
        zoomStep(1);
    } else if (c == u'-') {
        zoomStep(-1);
    } else if (c == u']') {
        commands::moveInStack(editor_, commands::StackMove::front);
    } else if (c == u'[') {
        commands::moveInStack(editor_, commands::StackMove::back);
    } else if (c == u'\\') {
        commands::selectParent(editor_);
    } else if (c == u'n') {
        selectNextFrame(shift ? -1 : 1);
    } else if (c >= u'0' && c <= u'9' && !shift && inputPreferences.useNumberKeysForOpacity) {
        typeOpacity(c - u'0');
    } else {
        return false;
    }
    return true;
}

void CanvasView::selectNextFrame(int step) {
    const Document& doc = editor_.document();
    std::vector<NodeID> frames;
    for (const NodeID child : doc.children(editor_.currentPage())) {
        if (const Node* n = doc.find(child); n != nullptr && isFrameLike(n->kind))
            frames.push_back(child);
    }
    if (frames.empty())
        return;
    const int n = static_cast<int>(frames.size());
    int target = 0;
    if (!editor_.selection().empty()) {
        const NodeID s = editor_.selection().front();
        const auto it = std::find_if(frames.begin(), frames.end(),
                                     [&](NodeID f) { return f == s || doc.isDescendant(s, f); });
        if (it != frames.end())
            target = ((static_cast<int>(it - frames.begin()) + step) % n + n) % n;
    }
    editor_.select(frames[static_cast<std::size_t>(target)]);
    editor_.zoomToSelection();
}

void CanvasView::typeOpacity(int digit) {
    if (editor_.selection().empty())
        return;
    const double now = editor_.clock().now();
    if (now - opacityStamp_ < 0.6 && opacityDigits_.size() == 1) {
        opacityDigits_ += static_cast<char>('0' + digit);
        const int k = std::stoi(opacityDigits_);
        commands::setOpacity(editor_, k / 100.0);
        opacityDigits_.clear();
    } else {
        opacityDigits_ = std::string(1, static_cast<char>('0' + digit));
        commands::setOpacity(editor_, digit == 0 ? 1.0 : digit / 10.0);
    }
    opacityStamp_ = now;
}

} // namespace pelto
