#include "ui/prototype/InteractionPanel.h"

#include "editor/Editor.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/PrototypeCenter.h"
#include "ui/prototype/InteractionEditor.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace pelto {
namespace interactionpanel {

/// Keeps the top-level windows in the order they were last activated, for `window(for:)`.
class ActivationOrder final : public QObject {
public:
    static ActivationOrder& instance() {
        static ActivationOrder* order = [] {
            auto* o = new ActivationOrder;
            qApp->installEventFilter(o);
            return o;
        }();
        return *order;
    }
    std::vector<QWidget*> windows() {
        std::erase_if(order_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        std::vector<QWidget*> out;
        for (const QPointer<QWidget>& w : order_)
            out.push_back(w.data());
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                std::erase_if(order_, [widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; });
                order_.insert(order_.begin(), widget);
            }
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> order_;
};

/// Floating overlays and the drawn menus' windows never host the editor.
bool isOverlayWindow(const QWidget* w) {
    return qobject_cast<const OverlayPanel*>(w) != nullptr || w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) ||
           (w->windowFlags() & Qt::WindowType_Mask) == Qt::Popup || (w->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip;
}

} // namespace interactionpanel

using namespace interactionpanel;

InteractionPanel::AnchorView::AnchorView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

struct InteractionPanel::Owned {
    OverlayManager overlays;
    MenuPanel::Session menus;
    explicit Owned(const std::shared_ptr<EditorClock>& clock) : overlays(clock), menus(clock) {}
};

InteractionPanel::InteractionPanel(InteractionPanelState& state, OverlayManager& overlays, MenuPanel::Session& menus,
                                   std::shared_ptr<EditorClock> clock, QObject* parent)
    : QObject(parent), state_(state), overlays_(&overlays), menus_(menus), clock_(std::move(clock)) {
    ActivationOrder::instance();
}

InteractionPanel::InteractionPanel(InteractionPanelState& state, std::shared_ptr<EditorClock> clock, QObject* parent)
    : InteractionPanel(state, std::make_unique<Owned>(clock), clock, parent) {}

InteractionPanel::InteractionPanel(InteractionPanelState& state, std::unique_ptr<Owned> owned,
                                   std::shared_ptr<EditorClock> clock, QObject* parent)
    : QObject(parent), owned_(std::move(owned)), state_(state), overlays_(&owned_->overlays), menus_(owned_->menus),
      clock_(std::move(clock)) {
    ActivationOrder::instance();
}

InteractionPanel::~InteractionPanel() {
    if (auto* open = qobject_cast<OverlayController*>(current_.data())) {
        open->close();
        delete open;
    }
    if (owned_)
        owned_->menus.closeAll();
}

void InteractionPanel::install() {
    if (installed_)
        return;
    installed_ = true;
    qApp->installEventFilter(this);
    connect(&PrototypeCenter::instance(), &PrototypeCenter::openInteraction, this,
            [this](Editor* editor, NodeID node, std::int64_t index, QRectF anchor) {
                if (editor)
                    show(*editor, node, index, anchor);
            });
}

bool InteractionPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if ((press || event->type() == QEvent::ShortcutOverride) && current_ && !menus_.isOpen() && overlays_ &&
        overlays_->openCount() == 1) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (auto* open = qobject_cast<OverlayController*>(current_.data())) {
                // Esc is the open editor's before a menu key ("Select none") can claim it: the shortcut
                // is held back, so the key press comes here and closes the editor.
                if (!press) {
                    key->accept();
                    return true;
                }
                open->close();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

std::vector<QWidget*> InteractionPanel::activationOrder() {
    std::vector<QWidget*> order = ActivationOrder::instance().windows();
    // Windows never activated (an offscreen test's, a window shown before the panel existed) follow.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (std::find(order.begin(), order.end(), w) == order.end())
            order.push_back(w);
    return order;
}

QWidget* InteractionPanel::window(QRectF anchor) {
    const QPoint centre = anchor.center().toPoint();
    std::vector<QWidget*> candidates;
    if (QWidget* active = QApplication::activeWindow())
        candidates.push_back(active);
    for (QWidget* w : activationOrder())
        candidates.push_back(w);
    for (QWidget* w : candidates)
        if (!isOverlayWindow(w) && w->isVisible() && w->frameGeometry().contains(centre))
            return w;
    for (QWidget* w : candidates)
        if (!isOverlayWindow(w) && w->isVisible())
            return w;
    return nullptr;
}

std::optional<std::pair<NodeID, std::int64_t>> InteractionPanel::openInteraction(const Editor& editor) const {
    if (const auto& key = state_.open(); key && key->editor == &editor)
        return std::pair{key->node, key->index};
    return std::nullopt;
}

void InteractionPanel::show(Editor& editor, NodeID node, std::int64_t index, QRectF anchor) {
    if (auto* open = qobject_cast<OverlayController*>(current_.data())) {
        open->close();
        open->deleteLater();
        current_ = nullptr;
    }
    QWidget* host = window(anchor);
    if (!host || !overlays_)
        return;
    const QRectF screen(anchor.topLeft(), QSizeF(std::max(anchor.width(), 1.0), std::max(anchor.height(), 1.0)));
    auto* anchorView = new AnchorView(host);
    anchorView->setGeometry(QRect(host->mapFromGlobal(screen.topLeft().toPoint()), screen.size().toSize()));
    anchorView->show();

    auto* controller = new OverlayController(*overlays_, width, OverlayPlacement::below);
    controller->setParent(this);
    auto editorView = std::make_unique<InteractionEditor>(
        editor, node, index, menus_, *overlays_, clock_,
        InteractionEditor::Options{.targets = std::vector{node}, .panel = &state_});
    auto chrome = std::make_unique<OverlayChrome>(std::move(editorView));
    const QPointer<OverlayController> weak(controller);
    chrome->close = [weak] {
        if (weak)
            weak->close();
    };
    controller->setContent(std::move(chrome));
    const QPointer<AnchorView> weakAnchor(anchorView);
    controller->onClosed = [this, weak, weakAnchor] {
        if (weakAnchor)
            weakAnchor->deleteLater();
        if (weak && current_.data() == weak.data()) {
            current_ = nullptr;
            weak->deleteLater();
        }
    };
    // The editor's document going (its tab closing) takes the editor with it.
    connect(&editor, &QObject::destroyed, controller, [weak] {
        if (weak)
            weak->close();
    });
    current_ = controller;
    controller->show(anchorView);
}

} // namespace pelto
