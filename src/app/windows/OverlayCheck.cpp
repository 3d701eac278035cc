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
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PickList.h"
#include "ui/controls/TokenTabs.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/paint/TokenAliasPicker.h"
#include "ui/tokens/TokenEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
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

Result run(const std::optional<std::filesystem::path>& folder) {
    std::shared_ptr<EditorClock> clock = EditorClock::system();
    Editor editor(Document(), clock);
    commands::applyStarterTheme(editor);
    NodeID text;
    NodeID white;
    NodeID gradient;
    editor.perform("Sample", [&](Document& d) {
        const NodeID page = d.pages().front();
        const NodeID set = d.create(NodeKind::componentSet, "icons/Badge", page, std::nullopt, [](Node&) {});
        d.create(NodeKind::component, "Size=Small", set, std::nullopt, [](Node&) {});
        const NodeID button = d.create(NodeKind::component, "Button", page, std::nullopt, [](Node&) {});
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
    menus.closeAll();
    window.close();
    return result;
}

} // namespace pelto::OverlayCheck
