// Keys typed in a text field of a document window's panels stay in that field: the keys that act on
// the selected layers (duplicate, group, make a component or a frame, hide, lock, bring forward,
// select inverse) neither change the document nor take the field's text or focus, wherever the field
// sits (the Layers and Pages panels' rename fields, the Find and Replace fields, the Assets and Theme
// searches, every field of the inspector for each kind of layer), while the commands about windows
// and files (save, new, close) still run from there. The fields are found in the window, not listed
// by hand, so a new one is taken too. Real key and mouse events through the real window.

#include "PanelKeysTesting.h"

#include "interaction/Interaction.h"
#include "ui/controls/TextInput.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/left/FindBar.h"
#include "ui/left/PagesSection.h"

#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cxxabi.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace pelto::panelkeystest {

namespace {

/// A widget that takes typed text: a line, number or text entry that is not read-only.
bool takesText(const QWidget& widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
        return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(&widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return !plain->isReadOnly();
    return false;
}

QString textOf(const QWidget& field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&field))
        return line->text();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&field))
        return spin->text();
    if (const auto* text = qobject_cast<const QTextEdit*>(&field))
        return text->toPlainText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&field))
        return plain->toPlainText();
    return {};
}

std::string typeName(const QWidget& widget) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(widget).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name != nullptr ? name : typeid(widget).name();
    std::free(name);
    const std::size_t colons = out.rfind("::");
    return colons == std::string::npos ? out : out.substr(colons + 2);
}

/// The field as a reader of a failure finds it: its type, its placeholder and the classes it sits in.
std::string describe(const QWidget& field, const QWidget& root) {
    std::string out = typeName(field);
    if (const auto* line = qobject_cast<const QLineEdit*>(&field); line && !line->placeholderText().isEmpty())
        out += " \"" + line->placeholderText().toStdString() + "\"";
    std::string within;
    for (const QWidget* up = field.parentWidget(); up != nullptr && up != &root; up = up->parentWidget())
        if (const std::string type = typeName(*up);
            type != "QWidget" && within.find(type) == std::string::npos)
            within = within.empty() ? type : type + " › " + within;
    return out + " in " + within;
}

/// The text the X keyboard sends with Ctrl held: the control character of the key, so a field types
/// none of it.
QString keyboardText(QKeyCombination keys) {
    const int key = keys.key();
    if (keys.keyboardModifiers().testFlag(Qt::ControlModifier) && key >= Qt::Key_At && key <= Qt::Key_Z + 5)
        return QString(QChar(key & 0x1f));
    return QTest::keyToAscii(keys.key()) != 0 ? QString(QChar(QTest::keyToAscii(keys.key()))) : QString();
}

} // namespace

struct Place;

/// The main window with a layer of each kind the inspector shows fields for, the Layers panel on show.
struct FieldKeys : PanelKeys {
    NodeID rectangle{};
    NodeID words{};
    NodeID stack{};
    NodeID instance{};

    FieldKeys() {
        // Room for the canvas and the inspector's sections without scrolling, as a tall window has.
        host().resize(1600, 1600);
        LeftPanel::storeTab(LeftPanel::Tab::layers);
        addLayers(*tab);
        settle();
    }

    ~FieldKeys() override { LeftPanel::storeTab(LeftPanel::Tab::layers); }

    /// A rectangle with a fill, a stroke and a shadow, a text, an auto layout frame and an instance
    /// beside the fixture's two frames; the rectangle lies under the other layers, so it can move up.
    void addLayers(EditorWindowController& into) {
        into.editor().perform("Layers", [&](Document& d) {
            const NodeID page = d.pages().front();
            rectangle = d.create(NodeKind::rectangle, "Swatch", page, 0, [](Node& n) {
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
            stack = d.create(NodeKind::frame, "Stack", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 320);
                n.size = {200, 120};
                n.layout.mode = LayoutMode::horizontal;
                n.layoutGrids.write() = {LayoutGrid{}};
            });
        });
        // The auto layout frame opens another screen in the prototype: a flow starts there, with a name.
        NodeID screen{};
        into.editor().perform("Screen", [&](Document& d) {
            screen = d.create(NodeKind::frame, "Next", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(400, 500);
                n.size = {200, 120};
            });
        });
        EXPECT_TRUE(prototype::addPrototypeConnection(into.editor(), stack, screen));
        NodeID component{};
        into.editor().perform("Component", [&](Document& d) {
            component = d.create(NodeKind::component, "Chip", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(700, 40);
                n.size = {80, 32};
            });
        });
        instance = commands::insertInstance(into.editor(), component, Point{740, 200}).value_or(NodeID{});
        EXPECT_NE(instance, NodeID{});
    }

    LeftPanel& left() const {
        auto* panel = inside<LeftPanel>(*tab->rootWidget());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    /// A click as the mouse makes it: at the window, routed by Qt to whatever lies under `point`.
    void click(QWidget& widget, QPoint point, bool twice = false) {
        const QPoint at = widget.mapTo(&host(), point);
        EXPECT_TRUE(host().rect().contains(at)) << "the click lands inside the window";
        if (twice)
            QTest::mouseDClick(host().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(host().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    /// A key as the keyboard types it: at the window, to the focused widget and the shortcuts.
    void press(QKeyCombination keys) {
        QTest::sendKeyEvent(QTest::Click, host().windowHandle(), keys.key(), keyboardText(keys),
                            keys.keyboardModifiers());
        settle();
    }

    /// Every text field on show in the tab, where a click reaches it, in the order the window holds them.
    std::vector<QWidget*> shownFields() const {
        std::vector<QWidget*> fields;
        for (QWidget* widget : tab->rootWidget()->findChildren<QWidget*>()) {
            if (!takesText(*widget) || !widget->isVisible() || !widget->isEnabled() ||
                widget->visibleRegion().isEmpty())
                continue;
            const QPoint middle = widget->mapTo(&host(), widget->rect().center());
            QWidget* under = host().childAt(middle);
            if (under == widget || (under != nullptr && widget->isAncestorOf(under)))
                fields.push_back(widget);
        }
        return fields;
    }

    /// Every layer of the page, as it is now.
    std::vector<Node> layers() const {
        const Document& d = tab->editor().document();
        std::vector<Node> out;
        for (const NodeID id : d.children(d.pages().front()))
            out.push_back(*d.find(id));
        return out;
    }

    /// The Layers panel's row of `id`, double-clicked: its rename field.
    void renameRow(NodeID id) {
        LayerListView& list = left().layersList().list();
        const int row = list.model().rowOf(id);
        ASSERT_GE(row, 0);
        click(list, QPoint(list.width() / 2, static_cast<int>((row + 0.5) * LayerListView::rowH)), true);
        ASSERT_NE(list.renameField(), nullptr) << "the rename field opened";
    }

    std::vector<QWidget*> ready(const Place& place);

    /// Ctrl+F from the canvas and a query typed: the Find layers field, filtering.
    void findLayers() {
        tab->canvas().setFocus();
        press(QKeyCombination(Qt::ControlModifier, Qt::Key_F));
        QLineEdit& field = left().findBar().field();
        ASSERT_TRUE(field.hasFocus()) << "Ctrl+F gave the Find field the keyboard";
        QTest::keyClicks(&field, QStringLiteral("a"));
        settle();
    }
};

/// What a place drawn by the canvas is asked to do.
enum class Drawn { open, look };

/// A place of the window's text fields.
struct Place {
    const char* name;
    /// What is selected there.
    std::function<std::vector<NodeID>(FieldKeys&)> selection;
    /// Opens what brings its fields; none: the fields on show with the selection.
    std::function<void(FieldKeys&)> open = nullptr;
    /// For a field the canvas draws itself (the text being edited on it): opens it or only looks,
    /// and answers what it has typed so far, or nothing once it is closed. The canvas then holds the
    /// keyboard.
    std::function<std::optional<QString>(FieldKeys&, Drawn)> drawn = nullptr;
};

/// A double click on the text layer on the canvas: its text, edited there with a caret.
std::optional<QString> editWordsOnCanvas(FieldKeys& f, Drawn asked) {
    const Interaction& interaction = f.tab->interaction();
    if (asked == Drawn::open) {
        // Zoomed to it (View › Zoom to selection), so that the click lands on the text rather than on
        // the handles around it.
        f.press(QKeyCombination(Qt::ShiftModifier, Qt::Key_2));
        CanvasView& canvas = f.tab->canvas();
        const Node& words = *f.tab->editor().document().find(f.words);
        const Point corner = words.transform.translation();
        const Point middle = f.tab->editor().viewport().toView(
            Point{corner.x + words.size.width / 2, corner.y + words.size.height / 2});
        f.click(canvas, QPoint(static_cast<int>(middle.x), static_cast<int>(middle.y)), true);
    }
    const std::optional<TextEditSession>& edit = interaction.textEdit();
    if (!edit || edit->node != f.words)
        return std::nullopt;
    const Node* words = f.tab->editor().document().find(f.words);
    return QString::fromStdU16String(words && words->text ? (*words->text)->characters : std::u16string()) +
           QStringLiteral(" caret %1-%2").arg(edit->anchor).arg(edit->focus);
}
/// Where the text fields are: what is selected and what is opened to bring them.
std::vector<Place> fieldPlaces() {
    const auto the = [](NodeID FieldKeys::*layer) {
        return [layer](FieldKeys& f) { return std::vector<NodeID>{f.*layer}; };
    };
    return {
        {"the Layers panel and inspector, a rectangle selected", the(&FieldKeys::rectangle)},
        {"the inspector, a text selected", the(&FieldKeys::words)},
        {"the inspector, an auto layout frame selected", the(&FieldKeys::stack)},
        {"the inspector, an instance selected", the(&FieldKeys::instance)},
        {"the inspector's Prototype tab (a flow's starting point)", the(&FieldKeys::stack),
         [](FieldKeys& f) {
             auto* inspector = inside<InspectorPanel>(*f.tab->rootWidget());
             ASSERT_NE(inspector, nullptr);
             QWidget& button = inspector->tabButton(InspectorPanel::Tab::prototype);
             f.click(button, button.rect().center());
         }},
        {"the Layers panel's rename field (a double click on a row)", the(&FieldKeys::rectangle),
         [](FieldKeys& f) { f.renameRow(f.rectangle); }},
        {"the canvas's text editor (a double click on a text layer)", the(&FieldKeys::words), nullptr,
         editWordsOnCanvas},
        {"the Find layers field (Ctrl+F), filtering", the(&FieldKeys::rectangle),
         [](FieldKeys& f) { f.findLayers(); }},
        {"the Find and Replace fields", the(&FieldKeys::rectangle),
         [](FieldKeys& f) {
             f.findLayers();
             f.left().findBar().setReplacing(true);
             f.settle();
         }},
        {"the Pages panel's rename field (a double click on the page)", the(&FieldKeys::rectangle),
         [](FieldKeys& f) {
             LeftPanel::storeTab(LeftPanel::Tab::pages);
             f.settle();
             PagesSection& pages = f.left().pages();
             f.click(pages, QPoint(100, static_cast<int>(PagesSection::headerH + pages.rowH() / 2)), true);
             ASSERT_NE(pages.renameField(), nullptr) << "the page's rename field opened";
         }},
        {"the Assets panel", the(&FieldKeys::rectangle),
         [](FieldKeys&) { LeftPanel::storeTab(LeftPanel::Tab::assets); }},
        {"the Theme panel's token search (its magnifying glass)", the(&FieldKeys::rectangle),
         [](FieldKeys& f) {
             LeftPanel::storeTab(LeftPanel::Tab::theme);
             f.settle();
             auto* search = f.tab->rootWidget()->findChild<QWidget*>(QStringLiteral("SearchTokens"));
             ASSERT_TRUE(search != nullptr && search->isVisible())
                 << "the Theme panel shows its search button";
             f.click(*search, search->rect().center());
         }},
    };
}

struct Key {
    const char* name;
    QKeyCombination keys;
};
/// The keys of the commands that act on the selected layers.
std::vector<Key> selectionKeys() {
    return {
        {"Ctrl+D (Duplicate)", QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
        {"Ctrl+G (Group selection)", QKeyCombination(Qt::ControlModifier, Qt::Key_G)},
        {"Ctrl+Alt+K (Create component)", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K)},
        {"Ctrl+Alt+G (Frame selection)", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_G)},
        {"Ctrl+Shift+H (Show/Hide selection)",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H)},
        {"Ctrl+Shift+L (Lock/Unlock selection)",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_L)},
        {"Ctrl+] (Bring forward)", QKeyCombination(Qt::ControlModifier, Qt::Key_BracketRight)},
        {"Ctrl+Shift+A (Select inverse)",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A)},
    };
}

/// Puts the window as the place wants it and opens it; the fields it shows (for a place opened, those
/// the opening brought).
std::vector<QWidget*> FieldKeys::ready(const Place& place) {
    Editor& editor = tab->editor();
    press(QKeyCombination(Qt::Key_Escape));
    LeftPanel::storeTab(LeftPanel::Tab::layers);
    left().closeSearch();
    if (auto* inspector = inside<InspectorPanel>(*tab->rootWidget());
        inspector != nullptr && inspector->tab() != InspectorPanel::Tab::design) {
        QWidget& design = inspector->tabButton(InspectorPanel::Tab::design);
        click(design, design.rect().center());
    }
    editor.select(place.selection(*this));
    tab->canvas().setFocus();
    tab->canvas().layoutNow();
    // The panels settle into their places over a few turns of the clock.
    for (int turn = 0; turn < 4; ++turn)
        settle();
    if (place.drawn) {
        if (!place.drawn(*this, Drawn::open))
            ADD_FAILURE() << "the place opened";
        return {&tab->canvas()};
    }
    const std::vector<QWidget*> before = shownFields();
    if (place.open)
        place.open(*this);
    settle();
    std::vector<QWidget*> fields = shownFields();
    // An opened place is known by the fields it brought; the others by all on show.
    if (place.open)
        std::erase_if(fields,
                      [&](QWidget* w) { return std::find(before.begin(), before.end(), w) != before.end(); });
    return fields;
}

TEST_F(FieldKeys, KeysThatActOnTheSelectionStayInAPanelsTextField) {
    Editor& editor = tab->editor();
    std::set<std::string> seen;
    for (const Place& place : fieldPlaces()) {
        SCOPED_TRACE(place.name);
        const std::vector<QWidget*> found = ready(place);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_FALSE(found.empty()) << "the place shows a text field";
        std::vector<std::string> names;
        for (QWidget* field : found)
            names.push_back(place.drawn ? std::string(place.name) : describe(*field, *tab->rootWidget()));
        for (std::size_t index = 0; index < names.size(); ++index) {
            const auto same =
                std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(index), names[index]);
            if (!seen.insert(names[index] + "#" + std::to_string(same)).second && !place.open)
                continue; // the same field of the same section, met with another selection
            for (const Key& key : selectionKeys()) {
                SCOPED_TRACE(names[index] + " × " + key.name);
                const std::size_t steps = editor.undoStack().size();
                const std::vector<QWidget*> fields = ready(place);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                ASSERT_GT(fields.size(), index) << "the place shows the same fields again";
                QWidget& field = *fields[index];
                if (!place.drawn) {
                    ASSERT_EQ(describe(field, *tab->rootWidget()), names[index]);
                    click(field, field.rect().center());
                }
                if (QApplication::focusWidget() != &field) {
                    ADD_FAILURE() << "a click on the field gave it the keyboard";
                    continue;
                }
                const QPointer<QWidget> kept(&field);
                // What the field holds: its text, or for the canvas's own, the edited text and caret.
                const auto held = [&]() -> std::optional<QString> {
                    if (place.drawn)
                        return place.drawn(*this, Drawn::look);
                    return kept ? std::optional<QString>(textOf(*kept)) : std::nullopt;
                };
                const std::optional<QString> text = held();
                const std::vector<Node> before = layers();
                const std::vector<NodeID> selection = editor.selection();

                press(key.keys);
                EXPECT_TRUE(layers() == before) << "the document is unchanged";
                EXPECT_EQ(editor.selection(), selection) << "and the selection";
                EXPECT_EQ(editor.undoStack().size(), steps) << "no step was made";
                EXPECT_TRUE(kept && QApplication::focusWidget() == kept.data())
                    << "the field keeps the keyboard";
                EXPECT_EQ(held(), text) << "and its text";

                // Whatever went through is put back for the next case.
                press(QKeyCombination(Qt::Key_Escape));
                while (editor.undoStack().size() > steps)
                    editor.undo();
            }
        }
    }
}

// The keys the Layers panel takes for its rows (Up and Down move the selection, Delete and Backspace
// delete the selected layers) are the rename field's own while it is open: they move its caret and
// delete its characters, and the rows and layers stay as they were.
TEST_F(FieldKeys, TheLayersPanelsRowKeysStayInItsRenameField) {
    struct Case {
        const char* name;
        QKeyCombination keys;
        /// What the field holds afterwards; it opens on "Swatch 🎨 é", all of it selected.
        QString text;
    };
    const QString name = QStringLiteral("Swatch 🎨 e\u0301");
    const Case cases[] = {
        {"Up", QKeyCombination(Qt::Key_Up), name},
        {"Down", QKeyCombination(Qt::Key_Down), name},
        {"Ctrl+A", QKeyCombination(Qt::ControlModifier, Qt::Key_A), name},
        {"Delete", QKeyCombination(Qt::Key_Delete), QString()},
        {"Backspace", QKeyCombination(Qt::Key_Backspace), QString()},
        {"Right, then Backspace twice", QKeyCombination(Qt::Key_Backspace), QStringLiteral("Swatch 🎨 ")},
    };
    Editor& editor = tab->editor();
    editor.perform("Name",
                   [&](Document& d) { d.mutate(stack, [&](Node& n) { n.name = name.toStdString(); }); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The auto layout frame's row lies between others: Up or Down on the list would select another.
        editor.select(stack);
        tab->canvas().setFocus();
        settle();
        const std::size_t steps = editor.undoStack().size();
        const std::vector<Node> before = layers();
        renameRow(stack);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QPointer<QLineEdit> field = left().layersList().list().renameField();
        ASSERT_TRUE(field && field->hasFocus()) << "the rename field has the keyboard";
        ASSERT_EQ(field->text(), name);
        if (QByteArrayView(c.name).startsWith("Right")) {
            press(QKeyCombination(Qt::Key_Right));
            press(c.keys);
        }
        press(c.keys);
        EXPECT_TRUE(layers() == before) << "the layers are unchanged";
        EXPECT_EQ(editor.selection(), std::vector<NodeID>{stack}) << "and the selection";
        EXPECT_EQ(editor.undoStack().size(), steps) << "no step was made";
        EXPECT_TRUE(field && QApplication::focusWidget() == field.data()) << "the field keeps the keyboard";
        EXPECT_EQ(field ? field->text() : QStringLiteral("(closed)"), c.text) << "and holds its text";
        press(QKeyCombination(Qt::Key_Escape));
        while (editor.undoStack().size() > steps)
            editor.undo();
    }
}

TEST_F(FieldKeys, SaveNewAndCloseStillRunFromAPanelsTextField) {
    struct Field {
        const char* name;
        /// Opens the field and gives it the keyboard; the field.
        std::function<QWidget*(FieldKeys&)> focus;
    };
    const Field fields[] = {
        {"the Layers panel's rename field",
         [](FieldKeys& f) -> QWidget* {
             f.renameRow(f.rectangle);
             return f.left().layersList().list().renameField();
         }},
        {"the Find layers field",
         [](FieldKeys& f) -> QWidget* {
             f.findLayers();
             return &f.left().findBar().field();
         }},
        {"the inspector's layer name field",
         [](FieldKeys& f) -> QWidget* {
             f.tab->editor().select(f.rectangle);
             f.settle();
             auto* header = inside<HeaderSection>(*f.tab->rootWidget());
             if (header == nullptr)
                 return nullptr;
             for (QLineEdit* line : header->nameField().findChildren<QLineEdit*>())
                 if (line->isVisible()) {
                     f.click(*line, line->rect().center());
                     return line;
                 }
             return nullptr;
         }},
    };
    for (const Field& c : fields) {
        SCOPED_TRACE(c.name);
        // A document of its own for each field: Ctrl+W closes it.
        tab = &app->shell().newDocument();
        addLayers(*tab);
        const std::filesystem::path file =
            root / (std::string("saved-") + std::to_string(&c - fields) + ".pelt");
        tab->chooseSavePath = [file](const EditorWindowController&) { return file; };
        settle();
        const auto focused = [&] {
            QWidget* field = c.focus(*this);
            EXPECT_TRUE(field != nullptr && QApplication::focusWidget() == field)
                << "the field has the keyboard";
            return QPointer<QWidget>(field);
        };

        QPointer<QWidget> field = focused();
        ASSERT_TRUE(tab->editor().hasUnsavedChanges());
        press(QKeyCombination(Qt::ControlModifier, Qt::Key_S));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::filesystem::exists(file) && !tab->editor().hasUnsavedChanges();
        })) << "Ctrl+S saved the document";

        field = focused();
        const std::size_t tabs = host().tabs().size();
        press(QKeyCombination(Qt::ControlModifier, Qt::Key_N));
        ASSERT_EQ(host().tabs().size(), tabs + 1) << "Ctrl+N made a new document";
        EXPECT_NE(host().active(), tab) << "in front";
        host().closeTab();
        host().activate(tab);
        settle();

        field = focused();
        press(QKeyCombination(Qt::ControlModifier, Qt::Key_W));
        EXPECT_TRUE(QTest::qWaitFor([&] { return host().tabs().size() == tabs - 1; }))
            << "Ctrl+W closed the tab";
        tab = dynamic_cast<EditorWindowController*>(host().tabs().front().get());
        ASSERT_NE(tab, nullptr);
    }
}

} // namespace pelto::panelkeystest
