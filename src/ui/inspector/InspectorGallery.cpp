#include "ui/inspector/InspectorGallery.h"

#include "commands/ThemeCommands.h"
#include "core/document/components/Components.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/CommentActivity.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FontWeights.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/DSColor.h"
#include "ui/inspector/CommentGallery.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/EffectSettings.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/SelectionFill.h"
#include "ui/inspector/StrokeSection.h"
#include "ui/inspector/SwapIndex.h"
#include "ui/inspector/SwapInstancePanel.h"
#include "ui/inspector/TypographyGallery.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/TokenAliasPicker.h"
#include "ui/tokens/TokenEditor.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace pelto::InspectorGallery {
namespace {

std::unique_ptr<QWidget> card(std::unique_ptr<QWidget> content, int width) {
    return std::make_unique<OverlayCard>(width, std::move(content));
}

/// After the starter theme: the first colour variable holding an alias in some mode.
std::optional<std::string> aliasedToken(Editor& editor) {
    commands::applyStarterTheme(editor);
    for (const auto& [id, v] : editor.document().variables.get()) {
        if (v.type != VariableType::color) {
            continue;
        }
        for (const auto& [mode, value] : v.valuesByMode) {
            if (value.aliasID()) {
                return id;
            }
        }
    }
    return std::nullopt;
}

/// The component the swap panel starts on: that of the first selected layer when it is an instance,
/// else of the page's first instance in tree order, else the document's first component.
std::optional<NodeID> swapCurrent(const Editor& editor) {
    const Document& doc = editor.document();
    const auto componentOf = [&doc](NodeID id) -> std::optional<NodeID> {
        const Node* node = doc.find(id);
        if (!node || node->kind != NodeKind::instance) {
            return std::nullopt;
        }
        return node->componentID;
    };
    if (!editor.selection().empty()) {
        if (const Node* first = doc.find(editor.selection().front()); first && first->kind == NodeKind::instance) {
            if (first->componentID) {
                return first->componentID;
            }
            const std::vector<NodeID> all = Components::allComponents(doc);
            return all.empty() ? std::nullopt : std::optional(all.front());
        }
    }
    std::vector<NodeID> pending{editor.currentPage()};
    while (!pending.empty()) {
        const NodeID id = pending.back();
        pending.pop_back();
        if (const Node* node = doc.find(id); node && node->kind == NodeKind::instance) {
            if (const std::optional<NodeID> component = componentOf(id)) {
                return component;
            }
            break;
        }
        const std::vector<NodeID> children = doc.children(id);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    const std::vector<NodeID> all = Components::allComponents(doc);
    return all.empty() ? std::nullopt : std::optional(all.front());
}

} // namespace

const std::vector<std::string_view>& names() {
    static const std::vector<std::string_view> list{"text-styles",
                                                    "create-text-style",
                                                    "colour-styles",
                                                    "create-colour-style",
                                                    "effect-styles",
                                                    "colour-picker",
                                                    "colour-picker-libraries",
                                                    "effect",
                                                    "blur-progressive",
                                                    "type-details",
                                                    "style-editor",
                                                    "stroke-settings",
                                                    "frame-presets",
                                                    "fonts",
                                                    "font-weight",
                                                    "swap-instance",
                                                    "swap-instance-folder",
                                                    "swap-instance-search",
                                                    "comment-thread",
                                                    "comment-new",
                                                    "comment-pins",
                                                    "comment-agent-working",
                                                    "comment-agent-done",
                                                    "comment-agent-stopped",
                                                    "token-color",
                                                    "token-alias-picker"};
    return list;
}

const std::vector<std::string_view>& symbols() {
    static const std::vector<std::string_view> list{"circle-placeholder-dashed",
                                                    "app.dashed",
                                                    "line-height",
                                                    "squized",
                                                    "settings-slider-hor",
                                                    "settings-slider-hor",
                                                    "square.fill",
                                                    "square.bottomhalf.filled",
                                                    "circle.inset.filled",
                                                    "circle.dashed.inset.filled",
                                                    "diamond.fill",
                                                    "images-2",
                                                    "circle-x-filled",
                                                    "rotate.right",
                                                    "arrow-left-right",
                                                    "underline",
                                                    "strike-through",
                                                    "bullet-list",
                                                    "numbered-list",
                                                    "square",
                                                    "octagon",
                                                    "circle-placeholder-on",
                                                    "arrow-up-left",
                                                    "arrow-up-right",
                                                    "arrow-down-left",
                                                    "arrow-down-right",
                                                    "arrow-expand-hor",
                                                    "arrow-expand-ver",
                                                    "arrow-left",
                                                    "arrow-right",
                                                    "arrow-up",
                                                    "arrow-down",
                                                    "arrow-right"};
    return list;
}

std::unique_ptr<QMenu> menu(std::string_view name) {
    if (name != "font-weights") {
        return nullptr;
    }
    return FontWeightField::menu(400, {QStringLiteral("Inter")}, [](const NumberEdit&) {});
}

std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, MenuPanel::Session& menus,
                              OverlayManager& overlays) {
    if (name == "colour-picker" || name == "colour-picker-libraries") {
        const auto tab = name == "colour-picker" ? PaintEditor::Tab::custom : PaintEditor::Tab::libraries;
        return card(
            std::make_unique<PaintEditor>(editor, menus, &overlays, nullptr,
                                          PaintEditor::Options{.access = selectionFillAccess(editor, 0),
                                                               .allowsVariable = true,
                                                               .initialTab = tab}),
            240);
    }
    if (name == "token-alias-picker") {
        const std::optional<std::string> token = aliasedToken(editor);
        if (!token) {
            return nullptr;
        }
        const Variable& v = editor.document().variables.get().at(*token);
        std::string mode;
        if (const VariableCollection* c = collection(editor.document(), v.collection)) {
            mode = c->defaultMode;
        } else if (!v.valuesByMode.empty()) {
            mode = v.valuesByMode.begin()->first;
        }
        std::optional<std::string> current;
        if (const auto it = v.valuesByMode.find(mode); it != v.valuesByMode.end() && it->second.aliasID()) {
            current = *it->second.aliasID();
        }
        return card(
            std::make_unique<TokenAliasPicker>(
                editor, TokenAliasPicker::Options{*token, mode, current, [](const VariableValue&) {}}),
            240);
    }
    if (std::unique_ptr<QWidget> typography = TypographyGallery::view(name, editor, menus, overlays)) {
        return card(std::move(typography), 240);
    }
    if (name == "effect" || name == "blur-progressive") {
        if (name == "blur-progressive") {
            editor.update("Blur", std::nullopt, [](Node& n) {
                Effect blur = Effect::layerBlur(12);
                blur.blurKind = BlurKind::progressive;
                blur.startRadius = 0;
                n.effects.write() = {blur};
            });
        }
        return card(std::make_unique<EffectSettings>(SectionContext{editor, menus, overlays}, 0, true), 240);
    }
    if (name == "stroke-settings") {
        auto settings = std::make_unique<StrokeSettings>(SectionContext{editor, menus, overlays});
        settings->setRecord(DesignSnapshot::make(editor).stroke);
        return card(std::move(settings), 240);
    }
    if (name == "frame-presets") {
        auto holder = std::make_unique<QWidget>();
        followToken(*holder, QPalette::Window, DS::Color::panel);
        holder->setAutoFillBackground(true);
        auto* scroll = new QScrollArea(holder.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidget(new FramePresetsPanel(editor));
        auto* column = new QVBoxLayout(holder.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(scroll);
        return holder;
    }
    if (name == "swap-instance") {
        return card(std::make_unique<SwapInstancePanel>(editor, swapCurrent(editor), std::vector<NodeID>{},
                                                        [](NodeID) {}),
                    SwapInstancePanel::width);
    }
    if (name == "swap-instance-folder") {
        auto panel = std::make_unique<SwapInstancePanel>(editor, std::nullopt, std::vector<NodeID>{}, [](NodeID) {});
        std::vector<std::string> path;
        for (const SwapIndex::Entry& entry : SwapIndex::Index::build(editor.document(), {})) {
            if (!entry.folders.empty()) {
                path = entry.folders;
                break;
            }
        }
        panel->setPath(std::move(path));
        return card(std::move(panel), SwapInstancePanel::width);
    }
    if (name == "swap-instance-search") {
        auto panel = std::make_unique<SwapInstancePanel>(editor, std::nullopt, std::vector<NodeID>{}, [](NodeID) {});
        panel->setQuery(QStringLiteral("b"));
        return card(std::move(panel), SwapInstancePanel::width);
    }
    if (name == "token-color") {
        const std::optional<std::string> token = aliasedToken(editor);
        if (!token) {
            return nullptr;
        }
        return card(std::make_unique<TokenEditor>(editor, *token, menus, overlays), TokenEditor::width);
    }
    if (std::unique_ptr<QWidget> comment = CommentGallery::view(name, editor, CommentActivity::shared())) {
        return CommentGallery::isPins(name) ? std::move(comment)
                                            : card(std::move(comment), CommentWindow::cardWidth);
    }
    return nullptr;
}

std::optional<std::pair<QRect, int>> probeOverlay(QWidget& window, OverlayManager& overlays,
                                                  QRect anchorFrame, QRect columnFrame) {
    auto* column = new QWidget(&window);
    column->setGeometry(columnFrame);
    column->show();
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(anchorFrame);
    anchor->show();
    // Owned by the window, so the overlay outlives the probe as the probe asks.
    auto* controller = new OverlayController(overlays, 240, OverlayPlacement::leftOfColumn);
    controller->setParent(&window);
    auto clear = std::make_unique<QWidget>();
    clear->setFixedHeight(200);
    controller->setContent(std::make_unique<OverlayCard>(240, std::move(clear)));
    controller->show(anchor, column);
    controller->relayout();
    if (!controller->panel()) {
        return std::nullopt;
    }
    return std::make_pair(controller->panel()->geometry(), overlays.openCount());
}

int probeClick(QWidget& window, OverlayManager& overlays, QPoint point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, window.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Presses are read where they enter, at the platform window, as the overlay manager expects.
    QObject* target = window.windowHandle() ? static_cast<QObject*>(window.windowHandle()) : &window;
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, window.mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    return overlays.openCount();
}

void closeAllOverlays(OverlayManager& overlays) {
    while (OverlayController* top = overlays.top()) {
        top->close();
    }
}

} // namespace pelto::InspectorGallery
