// Keys typed in a floating surface of a document window stay in it, whatever kind it is, and the
// canvas has them back once it closes: every popover and picker the inspector's Design and Prototype
// tabs open, the chains of one overlay over another, the comment thread's card (its message line, its
// reply field, its empty part), a frame's name field on the canvas, the tab's name field in the tab
// strip and the canvas's right-click menu. Real key and mouse events through the real window and its
// menu bar.

#include "PanelKeysTesting.h"

#include "app/windows/TabStripView.h"
#include "ui/prototype/EasingViews.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/PrototypeSettingsView.h"
#include "ui/prototype/PrototypeTab.h"

namespace pelto::panelkeystest {

/// The main window with a layer of each kind its popovers edit: a rectangle with a fill, a stroke and
/// a shadow, a text, an auto-layout frame with a layout grid, and a button that opens another screen
/// in the prototype.
struct PopoverKeys : PanelKeys {
    NodeID rectangle{};
    NodeID words{};
    NodeID grid{};
    NodeID button{};
    NodeID shaded{};
    NodeID instance{};

    PopoverKeys() {
        // Room for the canvas, its toolbar and the inspector side by side, and for the inspector's
        // sections without scrolling, as a designer's tall window has.
        host().resize(1600, 1600);
        tab->editor().perform("Layers", [&](Document& d) {
            const NodeID page = d.pages().front();
            rectangle = d.create(NodeKind::rectangle, "Swatch", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 200);
                n.size = {120, 80};
                n.fills.write() = {Paint::solid({0.9, 0.2, 0.1, 1}, 1)};
                n.strokes.write() = {Paint::solid({0, 0, 0, 1}, 1)};
                n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.5}, {0, 4}, 8, 0)};
            });
            words = d.create(NodeKind::text, "Words", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(240, 200);
                n.size = {120, 40};
                n.text = TextData(u"Hello", TextStyle{});
            });
            grid = d.create(NodeKind::frame, "Grid", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 320);
                n.size = {200, 120};
                n.layout.mode = LayoutMode::horizontal;
                n.layoutGrids.write() = {LayoutGrid{}};
            });
            button = d.create(NodeKind::frame, "Button", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 500);
                n.size = {100, 40};
            });
            shaded = d.create(NodeKind::rectangle, "Dithered", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(240, 320);
                n.size = {120, 80};
                n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::dithering)};
            });
        });
        NodeID screen{};
        tab->editor().perform("Screen", [&](Document& d) {
            screen = d.create(NodeKind::frame, "Next", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(400, 500);
                n.size = {200, 120};
            });
        });
        EXPECT_TRUE(prototype::addPrototypeConnection(tab->editor(), button, screen));
        // An animated change of screen, whose interaction editor has an easing to pick.
        tab->editor().perform("Dissolve", [&](Document& d) {
            d.mutate(button, [](Node& n) {
                n.reactions.write().front().actions.front().transition.kind = TransitionKind::dissolve;
            });
        });
        NodeID component{};
        tab->editor().perform("Component", [&](Document& d) {
            component = d.create(NodeKind::component, "Chip", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(700, 40);
                n.size = {80, 32};
            });
        });
        instance = commands::insertInstance(tab->editor(), component, Point{740, 200}).value_or(NodeID{});
        EXPECT_NE(instance, NodeID{});
        app->startInteractionPanel(); // as the normal start does
    }

    // An overlay left open by a failed case closes as the user would close it, before the window goes.
    ~PopoverKeys() override {
        for (int i = 0; i < 4 && !openOverlays().empty(); ++i)
            press(QKeyCombination(Qt::Key_Escape));
    }

    InspectorPanel& inspector() const {
        auto* panel = inside<InspectorPanel>(*tab->rootWidget());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    template <class T> T& section() const {
        T* found = inside<T>(inspector());
        EXPECT_NE(found, nullptr) << typeid(T).name();
        return *found;
    }
    /// The overlays on show in the window, the last opened last.
    std::vector<OverlayPanel*> openOverlays() const {
        std::vector<OverlayPanel*> open;
        for (OverlayPanel* panel : host().findChildren<OverlayPanel*>(Qt::FindDirectChildrenOnly))
            if (panel->isVisible())
                open.push_back(panel);
        return open;
    }

    /// A click as the mouse makes it: at the window, routed by Qt to whatever lies under `point`.
    void click(QWidget& widget, std::optional<QPoint> point = std::nullopt) {
        const QPoint at = widget.mapTo(&host(), point.value_or(widget.rect().center()));
        EXPECT_TRUE(host().rect().contains(at)) << "the click lands inside the window";
        QTest::mouseClick(host().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    /// A key as the keyboard types it: at the window, to the focused widget and the shortcuts.
    void press(QKeyCombination keys) {
        QTest::keyClick(host().windowHandle(), keys.key(), keys.keyboardModifiers());
        settle();
    }

    /// Every layer of the page, as it is now.
    std::vector<Node> layers() const {
        const Document& d = tab->editor().document();
        std::vector<Node> out;
        for (const NodeID id : d.children(d.pages().front()))
            out.push_back(*d.find(id));
        return out;
    }
};

/// A point of a floating surface (an overlay's panel, a card on the canvas) with no control under it:
/// only the card, its scroll view, its frame, the content's own background, a plain container or a
/// label that takes no keyboard; failing those, the background of its header (beside its title or
/// tabs) or of its search row.
std::optional<QPoint> emptyPoint(const QWidget& surface) {
    // The frame declares no meta-object of its own, so it is found by its type, not by findChild.
    const OverlayChrome* chrome = inside<const OverlayChrome>(surface);
    const auto plain = [&](const QWidget* w) {
        return w == nullptr || typeid(*w) == typeid(QWidget) ||
               (typeid(*w) == typeid(QLabel) && w->focusPolicy() == Qt::NoFocus) || w == chrome ||
               (chrome != nullptr && w == chrome->content());
    };
    const auto header = [](const QWidget* w) {
        return dynamic_cast<const OverlayHeader*>(w) != nullptr ||
               dynamic_cast<const OverlaySearchRow*>(w) != nullptr;
    };
    // The card without its border and, on an overlay, its scroller; on a card, without its shadow.
    QRect area = surface.rect().adjusted(8, 8, -8 - OverlayPanel::scrollerWidth, -8);
    if (const auto* card = dynamic_cast<const OverlayCard*>(&surface))
        area = card->cardRect().adjusted(8, 8, -8, -8);
    for (const auto& empty :
         {std::function<bool(const QWidget*)>(plain), std::function<bool(const QWidget*)>(header)})
        for (int y = area.top(); y < area.bottom(); y += 4)
            for (int x = area.left(); x < area.right(); x += 4)
                if (empty(surface.childAt(x, y)))
                    return QPoint(x, y);
    return std::nullopt;
}

/// C, a click on the canvas, a message typed and Return: the thread's card, with its reply field
/// focused; then a click on the rectangle's row in the Layers panel, as a designer selects the layer
/// behind the card.
void openThread(PopoverKeys& f) {
    f.press(QKeyCombination(Qt::Key_C));
    ASSERT_EQ(f.tab->editor().tool(), Tool::comment);
    CanvasView& canvas = f.tab->canvas();
    f.click(canvas, QPoint(canvas.width() / 3, canvas.height() / 4));
    ASSERT_NE(canvas.commentLayer().window(), nullptr) << "the composer opened";
    ASSERT_EQ(QApplication::focusWidget(), &canvas.commentLayer().window()->field()) << "the composer has the keyboard";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Looks good"));
    f.press(QKeyCombination(Qt::Key_Return));
    CommentWindow* thread = canvas.commentLayer().window();
    ASSERT_TRUE(thread != nullptr && thread->thread().has_value()) << "the thread's card opened";
    ASSERT_EQ(QApplication::focusWidget(), &thread->field()) << "with its reply field focused";
    auto* left = inside<LeftPanel>(*f.tab->rootWidget());
    ASSERT_NE(left, nullptr);
    LayerListView& list = left->layersList().list();
    const int row = list.model().rowOf(f.rectangle);
    ASSERT_GE(row, 0);
    f.click(list, QPoint(list.width() / 2, static_cast<int>((row + 0.5) * LayerListView::rowH)));
    ASSERT_EQ(f.tab->editor().selection(), std::vector{f.rectangle}) << "the layer is selected";
    ASSERT_TRUE(left->isAncestorOf(QApplication::focusWidget())) << "and the Layers panel has the keyboard";
}

/// The pointer over the auto layout's gap field, which shows its token button then.
NumberField& hoveredGap(PopoverKeys& f) {
    NumberField& gap = f.section<LayoutSection>().gapField();
    QTest::mouseMove(f.host().windowHandle(), gap.mapTo(&f.host(), gap.rect().center()));
    f.settle();
    return gap;
}

/// A click on the gap field's token button.
void openGapTokens(PopoverKeys& f) {
    NumberField& gap = hoveredGap(f);
    ASSERT_TRUE(gap.tokenButton().isVisible()) << "the token button shows under the pointer";
    f.click(gap.tokenButton());
}

/// A right click on the gap field, and "Apply token…" in its menu.
void openGapBinding(PopoverKeys& f) {
    NumberField& gap = hoveredGap(f);
    const QPoint at = gap.mapTo(&f.host(), QPoint(gap.width() / 3, gap.rect().center().y()));
    QTest::mouseClick(f.host().windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    f.settle();
    for (QWidget* window : QApplication::topLevelWidgets())
        for (MenuPanel::MenuView* menu : window->findChildren<MenuPanel::MenuView*>())
            for (const MenuPanel::MenuView::Row& row : menu->rows())
                if (menu->isVisible() && row.item && row.item->text() == QStringLiteral("Apply token…")) {
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                      QPoint(menu->width() / 2, row.top + row.height / 2));
                    f.settle();
                    return;
                }
    ADD_FAILURE() << "no Apply token… in the gap field's menu";
}

/// A double click on the label of the auto layout frame on the canvas: its name field there.
void openLabelRename(PopoverKeys& f) {
    CanvasView& canvas = f.tab->canvas();
    for (const LabelHit& hit : canvas.overlay().labelHits())
        if (hit.node == f.grid) {
            const QPoint at = canvas.mapTo(&f.host(), QPoint(static_cast<int>(hit.rect.midX()),
                                                            static_cast<int>(hit.rect.midY())));
            QTest::mouseDClick(f.host().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            f.settle();
            ASSERT_TRUE(canvas.renameField() != nullptr && canvas.renameField()->hasFocus())
                << "the name field took the keyboard";
            return;
        }
    ADD_FAILURE() << "no label of the frame on the canvas";
}

/// A right click on the selected rectangle on the canvas: the canvas's menu.
void openCanvasMenu(PopoverKeys& f) {
    CanvasView& canvas = f.tab->canvas();
    const Point middle = f.tab->editor().viewport().toView(Point{100, 240});
    const QPoint at =
        canvas.mapTo(&f.host(), QPoint(static_cast<int>(std::lround(middle.x)), static_cast<int>(std::lround(middle.y))));
    QTest::mouseClick(f.host().windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    f.settle();
}

/// The dark menu on show (a window of its own), if any.
QWidget* shownMenu(PopoverKeys&) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->findChild<MenuPanel::MenuView*>() != nullptr)
            return window;
    return nullptr;
}

/// A click on the shadow's settings button: its effect settings.
EffectSettings* openShadowSettings(PopoverKeys& f) {
    f.click(f.section<EffectsSection>().settingsButton(0));
    return f.section<EffectsSection>().settings();
}

/// A click on the fill's styles button: the colour styles.
void openColourStyles(PopoverKeys& f) {
    auto* fill = static_cast<PaintSection*>(f.inspector().designTab().slot(DesignSection::fill).content());
    StyleButton* styles = StyleButton::of(fill->section());
    ASSERT_NE(styles, nullptr);
    f.click(styles->button());
}

/// The open comment thread's card.
QWidget* threadCard(PopoverKeys& f) {
    return f.tab->canvas().commentLayer().windowCard();
}

/// The line of the thread's first message, where a click selects its text.
std::optional<QPoint> messageLine(PopoverKeys& f, QWidget& card) {
    CommentWindow* thread = f.tab->canvas().commentLayer().window();
    for (QLabel* label : thread->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QStringLiteral("Looks good")))
            return label->mapTo(&card, label->rect().center());
    ADD_FAILURE() << "no message line";
    return std::nullopt;
}

/// The thread's reply field.
std::optional<QPoint> replyField(PopoverKeys& f, QWidget& card) {
    CommentField& field = f.tab->canvas().commentLayer().window()->field();
    return field.mapTo(&card, field.rect().center());
}

/// A click on the inspector's Prototype tab: its controls for the selection, or the page's settings;
/// none when it did not show.
PrototypeTab* prototypeTab(PopoverKeys& f) {
    f.click(f.inspector().tabButton(InspectorPanel::Tab::prototype));
    auto* tab = inside<PrototypeTab>(f.inspector());
    return tab != nullptr && tab->isVisible() ? tab : nullptr;
}

/// The Prototype tab's control of `role`, clicked.
void clickPrototypeControl(PopoverKeys& f, const QString& role) {
    PrototypeTab* tab = prototypeTab(f);
    ASSERT_NE(tab, nullptr) << "the Prototype tab shows";
    QWidget* control = tab->control(role);
    ASSERT_TRUE(control != nullptr && control->isVisible()) << role.toStdString();
    f.click(*control);
}

/// A click on the button's interaction row in the Prototype tab: its interaction editor.
void openInteractionRow(PopoverKeys& f) {
    PrototypeTab* tab = prototypeTab(f);
    ASSERT_NE(tab, nullptr) << "the Prototype tab shows";
    ASSERT_EQ(tab->rowCount(), 1u);
    PrototypeTab::InteractionRow* row = tab->row(0);
    ASSERT_TRUE(row != nullptr && row->isVisible());
    // Left of the middle: the row's remove button sits at its right end.
    f.click(*row, QPoint(row->width() / 3, row->height() / 2));
    ASSERT_NE(inside<InteractionEditor>(f.host()), nullptr) << "the interaction editor opened";
}

/// A double click on the document's tab in the tab strip: its name field there.
void openTabRename(PopoverKeys& f) {
    TabStripView& strip = f.host().strip();
    strip.update();
    f.settle();
    const TabStripGeometry& geometry = strip.lastGeometry();
    ASSERT_EQ(geometry.tabs.size(), 1u);
    const QPoint at = strip.mapTo(&f.host(), geometry.tabs[0].rect.center().toPoint() - QPoint(20, 0));
    QTest::mouseDClick(f.host().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    f.settle();
    ASSERT_TRUE(strip.renameField() != nullptr && strip.renameField()->hasFocus())
        << "the name field took the keyboard";
}

TEST_F(PopoverKeys, KeysTypedInAClickedPopoverLeaveTheCanvasAlone) {
    enum class Selected { rectangle, text, gridFrame, button, shaded, instance, twoLayers, nothing };
    struct Popover {
        const char* name;
        Selected selected;
        /// Opens it as the user does, by clicks.
        std::function<void(PopoverKeys&)> open;
        /// Whether it is clicked next (else it was clicked inside already).
        bool clickEmptyPoint = true;
        /// The surface on show once opened; the last overlay open when none is given.
        std::function<QWidget*(PopoverKeys&)> surface = nullptr;
        /// Where on it the click lands (in its coordinates); an empty point when none is given.
        std::function<std::optional<QPoint>(PopoverKeys&, QWidget&)> clickAt = nullptr;
        /// How many overlays it opens, one over the other, and so how many Esc close them.
        int escapes = 1;
        /// Whether Esc gives the keyboard back to the canvas; else to the window (the list opened from a
        /// menu does not know where the keyboard was before the menu).
        bool backToCanvas = true;
    };
    const Popover popovers[] = {
        {"fill picker on Custom", Selected::rectangle,
         [](PopoverKeys& f) { f.click(f.fills().field(0).swatch()); }},
        {"fill picker on Tokens", Selected::rectangle,
         [](PopoverKeys& f) {
             f.click(f.fills().field(0).swatch());
             PaintEditor* paint = f.fills().paintEditor();
             ASSERT_NE(paint, nullptr);
             auto* tabs = inside<OverlayTabs>(*paint);
             ASSERT_NE(tabs, nullptr);
             f.click(*tabs, tabs->tabRect(1).center());
         }},
        {"fill picker after Esc in its hex field", Selected::rectangle,
         [](PopoverKeys& f) {
             f.click(f.fills().field(0).swatch());
             PaintEditor* paint = f.fills().paintEditor();
             ASSERT_NE(paint, nullptr);
             QLineEdit* hex = nullptr;
             for (QLineEdit* field : paint->findChildren<QLineEdit*>())
                 if (field->isVisible() &&
                     QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(field->text()).hasMatch())
                     hex = field;
             ASSERT_NE(hex, nullptr);
             f.click(*hex);
             ASSERT_TRUE(hex->hasFocus());
             f.press(QKeyCombination(Qt::Key_Escape));
             ASSERT_FALSE(hex->hasFocus()) << "Esc ended the typing";
         },
         false},
        {"the fill's token list", Selected::rectangle,
         [](PopoverKeys& f) { f.click(f.fills().tokenButton(0)); }},
        {"stroke picker", Selected::rectangle,
         [](PopoverKeys& f) { f.click(f.section<StrokeContent>().stack().field(0).swatch()); }},
        {"stroke settings", Selected::rectangle,
         [](PopoverKeys& f) { f.click(f.section<StrokeContent>().settingsButton()); }},
        {"effect settings", Selected::rectangle,
         [](PopoverKeys& f) { f.click(f.section<EffectsSection>().settingsButton(0)); }},
        {"the font list", Selected::text,
         [](PopoverKeys& f) { f.click(f.section<TextSection>().familyField()); }},
        {"type details", Selected::text,
         [](PopoverKeys& f) { f.click(f.section<TextSection>().detailsButton()); }},
        {"auto layout settings", Selected::gridFrame,
         [](PopoverKeys& f) { f.click(f.section<LayoutSection>().settingsButton()); }},
        {"layout grid settings", Selected::gridFrame,
         [](PopoverKeys& f) { f.click(f.section<GridsSection>().settingsRow(0)); }},
        {"page colour picker", Selected::nothing,
         [](PopoverKeys& f) { f.click(f.section<PageSection>().paintField().swatch()); }},
        {"Share", Selected::rectangle, [](PopoverKeys& f) { f.click(f.inspector().header().shareButton()); }},
        {"the interaction editor", Selected::button,
         [](PopoverKeys& f) {
             // A click halfway along the connection the prototype view draws.
             f.tab->editor().setPrototypeMode(true);
             f.tab->canvas().layoutNow();
             f.settle();
             const auto& routes = f.tab->canvas().prototypeOverlay().routes();
             ASSERT_EQ(routes.size(), 1u);
             const Point middle = routes.front().route.point(0.5);
             f.click(f.tab->canvas(), QPoint(static_cast<int>(std::lround(middle.x)),
                                             static_cast<int>(std::lround(middle.y))));
             ASSERT_TRUE(f.app->interactionPanel()->openInteraction(f.tab->editor()).has_value());
         }},
        {"a number field's token list (the gap's token button)", Selected::gridFrame, openGapTokens},
        {"variable binding (the gap's right-click menu, Apply token…)", Selected::gridFrame, openGapBinding, true,
         nullptr, nullptr, 1, false},
        {"the shadow's colour picker over its effect settings", Selected::rectangle,
         [](PopoverKeys& f) {
             EffectSettings* settings = openShadowSettings(f);
             ASSERT_TRUE(settings != nullptr && settings->colorField() != nullptr);
             f.click(settings->colorField()->swatch());
         },
         true, nullptr, nullptr, 2},
        {"the shadow colour's token list over its effect settings", Selected::rectangle,
         [](PopoverKeys& f) {
             EffectSettings* settings = openShadowSettings(f);
             ASSERT_TRUE(settings != nullptr && settings->tokenButton() != nullptr);
             f.click(*settings->tokenButton());
         },
         true, nullptr, nullptr, 2},
        {"colour styles", Selected::rectangle, openColourStyles},
        {"the nested picker (a new colour style over the colour styles)", Selected::rectangle,
         [](PopoverKeys& f) {
             openColourStyles(f);
             auto* list = inside<StylesOverlay>(f.host());
             ASSERT_TRUE(list != nullptr && list->createButton() != nullptr);
             f.click(*list->createButton());
         },
         true, nullptr, nullptr, 2},
        {"selection colours", Selected::twoLayers,
         [](PopoverKeys& f) {
             auto& colors = f.section<SelectionColorsSection>();
             ASSERT_GE(colors.rowCount(), 1u);
             f.click(colors.field(0).swatch());
         }},
        {"component swap", Selected::instance,
         [](PopoverKeys& f) { f.click(f.section<HeaderSection>().componentButton()); }},
        {"shader parameters' colour picker", Selected::shaded,
         [](PopoverKeys& f) {
             auto& shaders = f.section<ShaderSections>();
             ASSERT_EQ(shaders.sections().size(), 1u);
             PaintField* color = shaders.sections().front()->parameters().colorField("color");
             ASSERT_NE(color, nullptr);
             f.click(color->swatch());
         }},
        {"a frame's name field on the canvas", Selected::gridFrame, openLabelRename, true,
         [](PopoverKeys& f) -> QWidget* { return f.tab->canvas().renameField(); },
         [](PopoverKeys&, QWidget& field) -> std::optional<QPoint> { return field.rect().center(); }},
        {"the canvas's right-click menu", Selected::rectangle, openCanvasMenu, false, shownMenu},
        {"comment thread card, its message line", Selected::rectangle, openThread, true, threadCard, messageLine},
        {"comment thread card, its reply field", Selected::rectangle, openThread, true, threadCard, replyField},
        {"comment thread card, an empty part", Selected::rectangle, openThread, true, threadCard},
        {"the flow starting point's editor (the Prototype tab)", Selected::button,
         [](PopoverKeys& f) { clickPrototypeControl(f, QStringLiteral("flowEdit")); }},
        {"an interaction row's editor (the Prototype tab)", Selected::button, openInteractionRow},
        {"the easing list over the interaction editor", Selected::button,
         [](PopoverKeys& f) {
             openInteractionRow(f);
             auto* interaction = inside<InteractionEditor>(f.host());
             ASSERT_NE(interaction, nullptr);
             QWidget* easing = interaction->control(QStringLiteral("easing"));
             ASSERT_TRUE(easing != nullptr && easing->isVisible()) << "the dissolve has an easing";
             f.click(*easing);
             ASSERT_NE(inside<EasingList>(f.host()), nullptr) << "the easing list opened";
         },
         true, nullptr, nullptr, 2},
        {"the presentation background's picker (the Prototype tab, nothing selected)", Selected::nothing,
         [](PopoverKeys& f) {
             PrototypeTab* tab = prototypeTab(f);
             ASSERT_TRUE(tab != nullptr && tab->settings() != nullptr) << "the page's settings show";
             QWidget* swatch = tab->settings()->control(QStringLiteral("swatch"));
             ASSERT_TRUE(swatch != nullptr && swatch->isVisible());
             f.click(*swatch);
         }},
        {"the tab's name field in the tab strip (a double click on the tab)", Selected::rectangle, openTabRename,
         true,
         [](PopoverKeys& f) -> QWidget* { return f.host().strip().renameField(); },
         [](PopoverKeys&, QWidget& field) -> std::optional<QPoint> { return field.rect().center(); }},
    };
    struct Key {
        const char* name;
        QKeyCombination keys;
    };
    const Key keys[] = {
        {"Backspace", QKeyCombination(Qt::Key_Backspace)},
        {"Delete", QKeyCombination(Qt::Key_Delete)},
        {"Ctrl+D", QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
        {"Ctrl+X", QKeyCombination(Qt::ControlModifier, Qt::Key_X)},
        {"Ctrl+G", QKeyCombination(Qt::ControlModifier, Qt::Key_G)},
        {"Ctrl+A", QKeyCombination(Qt::ControlModifier, Qt::Key_A)},
    };
    Editor& editor = tab->editor();
    for (const Popover& popover : popovers) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(popover.name) + " × " + key.name);
            while (!openOverlays().empty())
                press(QKeyCombination(Qt::Key_Escape));
            editor.setPrototypeMode(false);
            editor.setTool(Tool::move);
            // The offscreen platform activates a menu's window as it shows, which a window system does not.
            activate(host());
            const std::vector<NodeID> selection =
                popover.selected == Selected::rectangle   ? std::vector{rectangle}
                : popover.selected == Selected::text      ? std::vector{words}
                : popover.selected == Selected::gridFrame ? std::vector{grid}
                : popover.selected == Selected::button    ? std::vector{button}
                : popover.selected == Selected::shaded    ? std::vector{shaded}
                : popover.selected == Selected::instance  ? std::vector{instance}
                : popover.selected == Selected::twoLayers ? std::vector{rectangle, words}
                                                          : std::vector<NodeID>{};
            editor.select(selection);
            tab->canvas().setFocus();
            tab->canvas().layoutNow();
            // The inspector's sections settle into their places over a few turns of the clock.
            for (int turn = 0; turn < 4; ++turn)
                settle();
            const std::size_t steps = editor.undoStack().size();

            popover.open(*this);
            if (::testing::Test::HasFatalFailure())
                return;
            if (!popover.surface) {
                ASSERT_EQ(openOverlays().size(), static_cast<std::size_t>(popover.escapes))
                    << "the popover opened (over the ones before it in its chain)";
            }
            const QPointer<QWidget> panel = popover.surface ? popover.surface(*this) : openOverlays().back();
            ASSERT_TRUE(panel && panel->isVisible()) << "it is on show";
            const std::vector<Node> before = layers();
            if (popover.clickEmptyPoint) {
                const std::optional<QPoint> at =
                    popover.clickAt ? popover.clickAt(*this, *panel) : emptyPoint(*panel);
                ASSERT_TRUE(at) << "a point to click on it";
                click(*panel, *at);
            }
            ASSERT_TRUE(panel && panel->isVisible()) << "the click on it left it open";
            ASSERT_TRUE(layers() == before) << "and changed nothing";

            press(key.keys);
            EXPECT_TRUE(layers() == before) << "the document is unchanged";
            EXPECT_EQ(editor.selection(), selection) << "and the selection";
            EXPECT_TRUE(panel && panel->isVisible()) << "the popover is still open";

            for (int escape = 0; escape < popover.escapes; ++escape)
                press(QKeyCombination(Qt::Key_Escape));
            EXPECT_TRUE(openOverlays().empty() && !(panel && panel->isVisible())) << "Esc closed it";
            EXPECT_TRUE(layers() == before) << "the document is unchanged after Esc";
            EXPECT_EQ(editor.selection(), selection);
            if (popover.backToCanvas) {
                // The canvas has the keys back: a tool letter takes its tool.
                press(QKeyCombination(Qt::Key_R));
                EXPECT_EQ(editor.tool(), Tool::rectangle) << "R reached the canvas after Esc";
            } else {
                const QWidget* focus = QApplication::focusWidget();
                EXPECT_TRUE(focus != nullptr && focus->window() == &host() && OverlayPanel::holding(focus) == nullptr)
                    << "the keyboard is back with the window";
            }
            editor.setTool(Tool::move);

            // Whatever went through is put back for the next case.
            while (editor.undoStack().size() > steps)
                editor.undo();
        }
    }
}

TEST_F(PopoverKeys, TheFillPickersTabsShowThePageOnShow) {
    Editor& editor = tab->editor();
    editor.select(rectangle);
    tab->canvas().setFocus();
    tab->canvas().layoutNow();
    settle();
    click(fills().field(0).swatch());
    PaintEditor* paint = fills().paintEditor();
    ASSERT_NE(paint, nullptr);
    auto* tabs = inside<OverlayTabs>(*paint);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->selection(), 0) << "the picker opens on Custom";

    click(*tabs, tabs->tabRect(1).center());
    ASSERT_TRUE(paint->tokensPage() != nullptr && paint->tokensPage()->isVisible())
        << "the Tokens page shows";
    EXPECT_EQ(tabs->selection(), 1) << "and Tokens is the highlighted tab";

    click(*tabs, tabs->tabRect(0).center());
    EXPECT_FALSE(paint->tokensPage()->isVisible()) << "the Custom page shows again";
    EXPECT_EQ(tabs->selection(), 0) << "and Custom is highlighted again";
}

} // namespace pelto::panelkeystest
