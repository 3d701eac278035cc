#include "app/windows/OverlayCheck.h"

#include "commands/ThemeCommands.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/VariableValue.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PickList.h"
#include "ui/controls/TokenTabs.h"
#include "ui/inspector/SwapInstancePanel.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/paint/TokenAliasPicker.h"
#include "ui/tokens/TokenEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pelto::OverlayCheck {
namespace {

std::string overlayCheckNumber(double v) {
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

double brightness(const QColor& c) {
    return (c.redF() + c.greenF() + c.blueF()) / 3;
}

/// The height the content alone asks for at the case's width, in a window of its own.
int naturalHeight(const Case& c) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* chrome = new OverlayChrome(c.make(), c.width, &window);
    column->addWidget(chrome);
    window.resize(c.width, 32);
    window.show();
    wait(0.2);
    const int height = chrome->hasHeightForWidth() ? chrome->heightForWidth(c.width) : chrome->sizeHint().height();
    window.close();
    return height;
}

} // namespace

void wait(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<int> firstContentRow(const QImage& image) {
    if (image.isNull() || image.height() < 3) {
        return std::nullopt;
    }
    const double reference = brightness(image.pixelColor(image.width() / 2, image.height() - 2));
    for (int y = 2; y < image.height(); ++y) {
        for (int x = image.width() / 8; x < image.width() * 7 / 8; x += 2) {
            if (std::abs(brightness(image.pixelColor(x, y)) - reference) > 0.25) {
                return y;
            }
        }
    }
    return std::nullopt;
}

Result runCases(const std::vector<Case>& cases, OverlayManager& manager, QWidget& anchor,
                const std::optional<std::filesystem::path>& folder) {
    Result result;
    const auto fail = [&result](const std::string& line) { result.failures.push_back(line); };
    for (const Case& c : cases) {
        OverlayController controller(manager, c.width, OverlayPlacement::leftOfColumn);
        controller.setContent(std::make_unique<OverlayChrome>(c.make(), c.width));
        controller.show(&anchor);
        wait(0.3);
        ++result.run;
        if (!controller.isOpen() || controller.panel() == nullptr || !controller.panel()->isVisible()) {
            fail(c.name + ": the overlay could not be opened");
            continue;
        }
        QWidget& panel = *controller.panel();
        // The content's own height inside the panel's card (whose border adds a point on each side).
        const int height = controller.content() ? controller.content()->height() : panel.height();
        ++result.run;
        if (!controller.fitsContent()) {
            const int fitting = controller.content() ? controller.content()->sizeHint().height() : 0;
            fail(c.name + ": panel height " + overlayCheckNumber(height) + " does not match its content " +
                 overlayCheckNumber(fitting));
        }
        ++result.run;
        if (!panel.isVisible() || panel.windowOpacity() < 1) {
            fail(c.name + ": panel still invisible after opening");
        }
        // The picture at the screen's ratio, as a person sees it.
        const QImage picture = panel.grab().toImage();
        ++result.run;
        const std::optional<int> row = firstContentRow(picture);
        if (!row) {
            fail(c.name + ": the picture is blank (nothing was drawn)");
        } else {
            const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1;
            if (*row / ratio > 40) {
                fail(c.name + ": content starts " + std::to_string(*row) + " px below the top (gap above the header)");
            }
        }
        ++result.run;
        const int natural = naturalHeight(c);
        const int cap = controller.rootWindow() ? controller.rootWindow()->height() - 16 : -16;
        if (std::abs(natural - height) > 1 && natural <= cap) {
            fail(c.name + ": panel is " + overlayCheckNumber(height) + " pt but the content needs " +
                 overlayCheckNumber(natural) + " pt");
        }
        if (folder && !picture.isNull()) {
            std::error_code error;
            std::filesystem::create_directories(*folder, error);
            // Only the case's own picture, only in the folder: case names are fixed words.
            (void)picture.save(QString::fromStdString((*folder / (c.name + ".png")).string()), "PNG");
        }
        controller.close();
        wait(0.05);
    }
    return result;
}

namespace {

/// The widgets anchoring an overlay host inside `view`, parents before children.
void overlayCheckHosts(QWidget& view, std::vector<QWidget*>& out) {
    for (QObject* child : view.children()) {
        if (dynamic_cast<OverlayHost*>(child) != nullptr) {
            out.push_back(&view);
            break;
        }
    }
    for (QObject* child : view.children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) {
            overlayCheckHosts(*w, out);
        }
    }
}

/// A press at the view's centre and its release (at `releaseAt`, window points, when given), delivered
/// to the platform window as real ones are, so the overlay manager's filter sees them.
void overlayCheckClick(QWidget* view, double hold, std::optional<QPoint> releaseAt = std::nullopt,
                       bool right = false) {
    if (!view || !view->window() || !view->window()->windowHandle()) {
        return;
    }
    QWidget* window = view->window();
    QObject* target = window->windowHandle();
    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    // Real events carry the time since start; the overlay hosts tell a release after a press by it.
    static QElapsedTimer uptime;
    if (!uptime.isValid()) {
        uptime.start();
    }
    const QPointF at = view->mapTo(window, QPointF(view->rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), button, button, Qt::NoModifier);
    press.setTimestamp(quint64(uptime.elapsed()) + 1);
    QApplication::sendEvent(target, &press);
    wait(hold);
    QPointF to = releaseAt ? QPointF(*releaseAt) : at;
    if (!releaseAt && view->window() == window) {
        to = view->mapTo(window, QPointF(view->rect().center()));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, window->mapToGlobal(to), button, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(quint64(uptime.elapsed()) + 2);
    QApplication::sendEvent(target, &release);
    wait(0.5);
}

std::vector<QWidget*> overlayCheckCandidates(QWidget* content) {
    std::vector<QWidget*> all;
    if (content) {
        overlayCheckHosts(*content, all);
    }
    std::vector<QWidget*> out;
    for (QWidget* w : all) {
        if (std::abs(w->height() - 32) <= 1 && w->isVisible()) {
            out.push_back(w);
        }
    }
    return out;
}

} // namespace

Result nestedTokenChecks(Editor& editor, OverlayManager& manager, QWidget& anchor) {
    Result result;
    const std::string prefix = "nested token list: ";
    // Read afresh each time: every edit below replaces the document's tables.
    const auto collectionOf = [&editor](const Variable& v) -> const VariableCollection* {
        for (const VariableCollection& c : editor.document().collections.get()) {
            if (c.id == v.collection) {
                return &c;
            }
        }
        return nullptr;
    };
    const auto& variables = editor.document().variables.get();
    std::vector<const Variable*> colours;
    for (const auto& [id, v] : variables) {
        if (v.type == VariableType::color) {
            colours.push_back(&v);
        }
    }
    std::stable_sort(colours.begin(), colours.end(), [](const Variable* a, const Variable* b) { return a->name < b->name; });
    const auto aliasedInDefault = [&](const Variable& v) {
        const VariableCollection* c = collectionOf(v);
        if (!c) {
            return false;
        }
        const auto it = v.valuesByMode.find(c->defaultMode);
        return it != v.valuesByMode.end() && it->second.aliasID() != nullptr;
    };
    std::optional<std::string> token;
    for (const Variable* v : colours) {
        if (aliasedInDefault(*v)) {
            token = v->id;
            break;
        }
    }
    if (!token && colours.size() >= 2) {
        const Variable& first = *colours.front();
        const std::string firstID = first.id;
        std::optional<std::pair<std::string, std::string>> alias; // (mode, target)
        if (const VariableCollection* c = collectionOf(first)) {
            for (std::size_t i = 1; i < colours.size(); ++i) {
                if (colours[i]->collection == first.collection) {
                    alias = std::pair(c->defaultMode, colours[i]->id);
                    break;
                }
            }
        }
        if (alias) {
            commands::setTokenValue(editor, firstID, alias->first, VariableValue::makeAlias(alias->second), true);
        }
        const auto again = editor.document().variables->find(firstID);
        if (again != editor.document().variables->end() && aliasedInDefault(again->second)) {
            token = firstID;
        }
    }
    ++result.run;
    if (!token) {
        result.failures.push_back(prefix + "no colour token taken from another one");
        return result;
    }

    auto* extra = new QWidget(anchor.parentWidget());
    extra->setGeometry(16, anchor.y(), anchor.width(), anchor.height());
    extra->show();
    OverlayController controller(manager, 288, OverlayPlacement::rightOfColumn);
    MenuPanel::Session menus(EditorClock::system());
    controller.setContent(std::make_unique<OverlayChrome>(std::make_unique<TokenEditor>(editor, *token, menus, manager), 288));
    controller.show(extra);
    wait(0.4);
    const auto height = [&controller] { return controller.panel() ? controller.panel()->height() : 0; };
    const int base = height();
    const auto end = [&] {
        menus.closeAll();
        controller.close();
        delete extra;
    };
    const auto check = [&](bool passes, const std::string& line) {
        ++result.run;
        if (!passes) {
            result.failures.push_back(prefix + line);
        }
        return passes;
    };
    std::vector<QWidget*> candidates = overlayCheckCandidates(controller.content());
    if (!check(!candidates.empty(), "the colour dropdown was not found")) {
        end();
        return result;
    }
    QWidget* dropdown = candidates.front();
    for (QWidget* w : candidates) {
        if (w->width() > dropdown->width()) {
            dropdown = w;
        }
    }
    const QPointer<QWidget> drop(dropdown);
    const auto open = [&manager] { return manager.openCount(); };
    const auto num = [](int v) { return std::to_string(v); };

    overlayCheckClick(drop, 0.12);
    if (!check(open() == 2 && manager.top() != &controller,
               "a click on the dropdown does not open the list (" + num(open()) + " overlays)")) {
        end();
        return result;
    }
    check(std::abs(height() - base) <= 1,
          "the token editor grows from " + num(base) + " to " + num(height()) + " pt when the list opens");
    const OverlayController* list = manager.top();
    check(list && list->panel() && controller.panel() &&
              list->panel()->geometry().left() >= controller.panel()->geometry().right(),
          "the list does not open to the right");
    overlayCheckClick(drop, 0.12);
    check(open() <= 1, "clicking the dropdown again does not close the list");
    check(controller.isOpen(), "clicking the dropdown again closes the token editor too");
    check(std::abs(height() - base) <= 1,
          "the token editor stays " + num(height()) + " pt instead of " + num(base) + " pt after the list closed");
    overlayCheckClick(drop, 0.12);
    check(open() == 2, "a third click does not open the list again");
    overlayCheckClick(drop, 1.0);
    check(open() <= 1, "a slow click on the dropdown does not close the list");
    overlayCheckClick(drop, 0.12);
    overlayCheckClick(drop, 0.12, QPoint(16, 16));
    check(open() <= 1, "a press on the dropdown released elsewhere does not close the list");
    overlayCheckClick(drop, 0.12);
    check(open() == 2, "after a press released elsewhere, the next click does not open the list");
    overlayCheckClick(drop, 0.12, std::nullopt, true);
    check(open() <= 1, "a right click on the dropdown does not close the list");
    overlayCheckClick(drop, 0.12);
    check(open() == 2, "after a right click, the next click does not open the list");
    overlayCheckClick(drop, 0.12);

    // A second mode holding a raw colour: the token button beside it.
    const Variable& v = editor.document().variables->at(*token);
    const VariableCollection* collection = collectionOf(v);
    if (collection && collection->modes.size() == 1) {
        (void)commands::addDarkMode(editor);
        collection = collectionOf(editor.document().variables->at(*token));
    }
    std::optional<std::string> other;
    for (const VariableMode& m : collection ? collection->modes : std::vector<VariableMode>{}) {
        if (m.id != collection->defaultMode) {
            other = m.id;
            break;
        }
    }
    if (!check(other.has_value(), "no second mode")) {
        end();
        return result;
    }
    commands::setTokenValue(editor, *token, *other, VariableValue::makeColor({0, 0.6, 1, 1}), true);
    wait(0.4);
    const int base2 = height();
    candidates = overlayCheckCandidates(controller.content());
    QWidget* button = nullptr;
    int rightmost = std::numeric_limits<int>::min();
    for (QWidget* w : candidates) {
        const int right = w->mapTo(w->window(), QPoint(w->width(), 0)).x();
        if (right > rightmost) {
            rightmost = right;
            button = w;
        }
    }
    if (!check(button != nullptr && button != drop.data(), "the token button beside a raw colour was not found")) {
        end();
        return result;
    }
    const QPointer<QWidget> tokenButton(button);
    overlayCheckClick(tokenButton, 0.12);
    check(open() == 2, "the token button does not open the list");
    check(std::abs(height() - base2) <= 1, "the token editor grows from " + num(base2) + " to " + num(height()) +
                                               " pt when the token button opens the list");
    overlayCheckClick(tokenButton, 0.12);
    check(open() <= 1, "clicking the token button again does not close the list");
    check(controller.isOpen(), "clicking the token button again closes the token editor too");
    end();
    return result;
}

Result run(const std::optional<std::filesystem::path>& folder) {
    std::shared_ptr<EditorClock> clock = EditorClock::system();
    Editor editor(Document(), clock);
    commands::applyStarterTheme(editor);
    NodeID text;
    NodeID white;
    NodeID gradient;
    NodeID buttonComponent;
    editor.perform("Sample", [&](Document& d) {
        const NodeID page = d.pages().front();
        const NodeID set = d.create(NodeKind::componentSet, "icons/Badge", page, std::nullopt, [](Node&) {});
        d.create(NodeKind::component, "Size=Small", set, std::nullopt, [](Node&) {});
        const NodeID button = d.create(NodeKind::component, "Button", page, std::nullopt, [](Node&) {});
        buttonComponent = button;
        (void)createInstance(d, button, page);
        text = d.create(NodeKind::text, std::nullopt, page, std::nullopt,
                        [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle{})); });
        white = d.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [](Node& n) {
            n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA::white(), 1)});
        });
        gradient = d.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [](Node& n) {
            Paint p;
            p.kind = PaintKind::linearGradient;
            p.stops = {{0, RGBA{0.85, 0.85, 0.85, 1}}, {0.35, RGBA{0.65, 0.65, 0.65, 1}}, {1, RGBA{0.45, 0.45, 0.45, 1}}};
            n.fills = Cow<std::vector<Paint>>({p});
        });
    });
    editor.select(std::vector<NodeID>{text});

    QWidget window;
    window.setWindowTitle(QStringLiteral("Overlay checks"));
    window.resize(1200, 904);
    window.move(40, 40);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(900, 600, 200, 32);
    anchor->show();
    OverlayManager manager(clock);
    MenuPanel::Session menus(clock);
    wait(0.1);

    const auto fillAccess = [&editor](NodeID id) {
        return PaintAccess{.get = [&editor, id]() -> std::optional<Paint> {
                               const Node* n = editor.document().find(id);
                               if (!n || n->fills->empty()) {
                                   return std::nullopt;
                               }
                               return n->fills->front();
                           },
                           .set = [](NumberEdit::Phase, const PaintAccess::Mutation&) {}};
    };
    const auto fonts = [&menus]() -> std::unique_ptr<QWidget> {
        return std::make_unique<FontPicker>(menus, FontPicker::Options{.current = QStringLiteral("Inter"),
                                                                       .title = QStringLiteral("Fonts"),
                                                                       .families = Fonts::families()});
    };
    std::vector<Case> cases{
        {"overlay-font-family", 240,
         [&] {
             return std::make_unique<TokenTabs>(QStringLiteral("Fonts"),
                                                FieldBinding(editor, std::string(BindKey::fontFamily), {}, VariableType::string),
                                                fonts, [] {});
         }},
        {"overlay-font-tokens", 240,
         [&] {
             return std::make_unique<TokenTabs>(
                 QStringLiteral("Fonts"),
                 FieldBinding(editor, std::string(BindKey::fontFamily), {{std::string(BindKey::fontFamily), "font-sans"}},
                              VariableType::string),
                 [] { return std::make_unique<QWidget>(); }, [] {});
         }},
        {"overlay-font-size", 240,
         [&] {
             return std::make_unique<TokenTabs>(
                 QStringLiteral("Sizes"), FieldBinding(editor, std::string(BindKey::fontSize), {}, VariableType::number),
                 []() -> std::unique_ptr<QWidget> {
                     std::vector<PickItem> items;
                     for (double size : FontSizeField::sizes) {
                         const QString t = NumberExpression::format(size, 0);
                         items.push_back(PickItem{.id = t, .title = t});
                     }
                     return std::make_unique<PickList>(PickList::Options{
                         .title = QStringLiteral("Size"), .items = items, .emptyText = QStringLiteral("Nothing here yet")});
                 },
                 [] {});
         }},
        {"overlay-colour-picker", 240,
         [&] {
             return std::make_unique<PaintEditor>(editor, menus, &manager, ScreenColorSampler::platform(),
                                                  PaintEditor::Options{.access = fillAccess(white), .allowsVariable = true});
         }},
        {"overlay-colour-tokens", 240,
         [&] {
             return std::make_unique<PaintEditor>(editor, menus, &manager, ScreenColorSampler::platform(),
                                                  PaintEditor::Options{.access = fillAccess(white),
                                                                       .allowsVariable = true,
                                                                       .initialTab = PaintEditor::Tab::libraries});
         }},
        {"overlay-gradient", 240,
         [&] {
             return std::make_unique<PaintEditor>(editor, menus, &manager, ScreenColorSampler::platform(),
                                                  PaintEditor::Options{.access = fillAccess(gradient), .allowsVariable = true});
         }},
        // The whole document is offered: no preferred components.
        {"overlay-swap-instance", SwapInstancePanel::width,
         [&] { return std::make_unique<SwapInstancePanel>(editor, buttonComponent, std::vector<NodeID>{}, [](NodeID) {}); }},
    };
    // The probe token: the first colour token that takes its value from another in some mode.
    for (const auto& [id, v] : editor.document().variables) {
        if (v.type != VariableType::color) {
            continue;
        }
        bool aliased = false;
        for (const auto& [mode, value] : v.valuesByMode) {
            aliased = aliased || value.aliasID() != nullptr;
        }
        const auto& collections = editor.document().collections.get();
        const auto collection = std::find_if(collections.begin(), collections.end(),
                                             [&v](const VariableCollection& c) { return c.id == v.collection; });
        if (!aliased || collection == collections.end()) {
            continue;
        }
        const std::string token = id;
        const std::string mode = collection->defaultMode;
        std::optional<std::string> current;
        if (const auto it = v.valuesByMode.find(mode); it != v.valuesByMode.end() && it->second.aliasID()) {
            current = *it->second.aliasID();
        }
        cases.push_back({"overlay-token-editor", 288,
                         [&editor, &menus, &manager, token] { return std::make_unique<TokenEditor>(editor, token, menus, manager); }});
        cases.push_back({"overlay-token-alias-picker", 240, [&editor, token, mode, current] {
                             return std::make_unique<TokenAliasPicker>(
                                 editor, TokenAliasPicker::Options{.token = token, .mode = mode, .current = current,
                                                                   .onPick = [](const VariableValue&) {}});
                         }});
        break;
    }
    Result result = runCases(cases, manager, *anchor, folder);
    const Result nested = nestedTokenChecks(editor, manager, *anchor);
    result.run += nested.run;
    result.failures.insert(result.failures.end(), nested.failures.begin(), nested.failures.end());
    menus.closeAll();
    window.close();
    return result;
}

} // namespace pelto::OverlayCheck
