// A text layer is given no more than 10,000 characters on every road to its characters, in the real
// window and through the agent's tools alike: its text set by an agent (as text, or in its raw record),
// a string variable bound to it set by an agent or in the variables window, a component's text property
// that it shows set by an agent or in the inspector, a paste and typing into it. Each takes a text that
// ends at the limit and refuses one past it with the same sentence, leaving the layer, the variable and
// the property as they were.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "core/coding/Utf16.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/TextLimit.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/ToolValues.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/TextInput.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/LazyRows.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/tokens/VariableCell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelto::textlimitroadstest {
namespace {

enum class Road {
    agentRaw,
    agentText,
    agentVariable,
    variablesWindow,
    agentProperty,
    inspectorProperty,
    paste,
    typing,
};

struct TextLimitRoads : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;
    MCPHost agent;
    QStringList toasts;
    NodeID plain{}, bound{}, instance{}, mirrored{};
    std::string variable;

    TextLimitRoads() {
        start();
        agent.documents = [this] { return std::vector<Editor*>{&tab->editor()}; };
        agent.activeDocument = [this] { return &tab->editor(); };
        QObject::connect(&ToastCenter::instance(), &ToastCenter::posted, &host(),
                         [this](const Editor* editor, const QString& message) {
                             if (tab && editor == &tab->editor())
                                 toasts.push_back(message);
                         });
    }

    /// A new document: a text layer "Plain" of `plainText`; "Bound", whose text follows the string
    /// variable "headline"; and an instance of a component whose layer "Title" shows its text property
    /// "Label". The variable and the property hold "Hello".
    void open(const std::u16string& plainText) {
        tab = &app->shell().newDocument();
        Editor& editor = tab->editor();
        editor.perform("Setup", [&](Document& d) {
            const NodeID page = d.pages().front();
            const auto text = [&](const char* name, const std::u16string& characters, double x,
                                  NodeID parent) {
                return d.create(NodeKind::text, name, parent, std::nullopt, [&](Node& n) {
                    n.transform = AffineTransform::translation(x, 40);
                    n.size = {200, 40};
                    n.text = Cow<TextData>(TextData(characters, TextStyle{}));
                });
            };
            plain = text("Plain", plainText, 40, page);
            const std::string collection = addCollection(d, "Copy");
            variable = *addVariable(d, "headline", collection, VariableType::string,
                                    VariableValue::makeString("Hello"));
            bound = text("Bound", u"Hello", 300, page);
            bindVariable(d, bound, BindKey::characters, variable);
            const NodeID card = d.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 200);
                n.size = {240, 80};
            });
            const NodeID title = text("Title", u"Hello", 0, card);
            d.mutate(title, [](Node& n) {
                n.propRefs = std::map<std::string, std::string>{{"characters", "label"}};
            });
            const NodeID component = *makeComponent(d, card);
            d.mutate(component, [](Node& n) {
                n.propDefs = std::vector{ComponentPropertyDef("label", "Label", ComponentPropertyType::text,
                                                              PropValue::makeString("Hello"))};
            });
            instance = *createInstance(d, component, page);
            d.mutate(instance, [](Node& n) { n.transform = AffineTransform::translation(400, 200); });
            mirrored = d.children(instance).front();
        });
        tab->canvas().setFocus();
        settle();
        toasts.clear();
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock->advance(1);
        }
    }
    [[nodiscard]] const Document& document() const { return tab->editor().document(); }
    [[nodiscard]] std::u16string characters(NodeID id) const {
        return (*document().find(id)->text)->characters;
    }
    [[nodiscard]] std::optional<VariableValue> headline() const {
        const Variable& v = document().variables.at(variable);
        return v.valuesByMode.begin()->second;
    }
    [[nodiscard]] PropValue label() const {
        const auto& values = *document().find(instance)->propValues;
        const auto it = values.find("label");
        return it == values.end() ? PropValue::makeString("Hello") : it->second;
    }

    /// The agent's call; its error text, or nothing when it succeeded.
    std::optional<std::string> call(const std::string& tool, Json args) {
        std::optional<ToolResult> out;
        agent.endpoint().toolbox().call(tool, Args(std::move(args)), 0,
                                        [&](ToolResult r) { out = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }));
        if (!out)
            return "no answer";
        return out->isError ? std::optional(out->content[0]["text"].get<std::string>()) : std::nullopt;
    }

    /// Pastes `text` over the whole of `input`'s text and commits it with Return, as a person does. A
    /// refused text leaves the field showing the kept value.
    void commit(TextInput* input, const QString& text, bool refused) {
        ASSERT_NE(input, nullptr);
        FieldTextField& field = input->field();
        field.setFocus(Qt::TabFocusReason);
        field.selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(field.text().size(), text.size()) << "the field took the paste";
        QTest::keyClick(&field, Qt::Key_Return);
        settle();
        if (refused) {
            EXPECT_EQ(field.text(), QStringLiteral("Hello")) << "the field shows the kept value";
        }
    }

    /// View › Variables…, and the text field of the headline's cell.
    TextInput* headlineField() {
        QAction* item = nullptr;
        for (QAction* a : bar->menu(QStringLiteral("View"))->actions())
            if (a->text() == QStringLiteral("Variables…"))
                item = a;
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        item->trigger();
        QWidget* window = VariablesWindow::window(tab->editor());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        settle(); // the window lays out its table once shown
        // Neither class declares its own meta-object: find them by their C++ type.
        for (QWidget* w : window->findChildren<QWidget*>())
            if (auto* input = dynamic_cast<TextInput*>(w);
                input && dynamic_cast<VariableCell*>(input->parentWidget()))
                return input;
        return nullptr;
    }

    /// The inspector's field of the selected instance's "Label".
    TextInput* labelField() {
        tab->editor().select(instance);
        settle();
        InspectorPanel* inspector = nullptr;
        for (QWidget* w : tab->rootWidget()->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<InspectorPanel*>(w); found && !inspector)
                inspector = found;
        EXPECT_NE(inspector, nullptr);
        if (!inspector)
            return nullptr;
        auto& header =
            *static_cast<HeaderSection*>(inspector->designTab().slot(DesignSection::header).content());
        for (QWidget* w : header.properties().findChildren<QWidget*>())
            if (auto* input = dynamic_cast<TextInput*>(w); input && input->isVisible())
                return input;
        return nullptr;
    }

    /// The inspector's fields of the selected instance's text properties, in their rows' order.
    std::vector<TextInput*> propertyFields() {
        std::vector<TextInput*> out;
        InspectorPanel* inspector = nullptr;
        for (QWidget* w : tab->rootWidget()->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<InspectorPanel*>(w); found && !inspector)
                inspector = found;
        if (!inspector)
            return out;
        auto& header =
            *static_cast<HeaderSection*>(inspector->designTab().slot(DesignSection::header).content());
        for (std::size_t i = 0; i < header.properties().count(); ++i)
            if (QWidget* row = header.properties().row(i))
                for (QWidget* w : row->findChildren<QWidget*>())
                    if (auto* input = dynamic_cast<TextInput*>(w); input && input->isVisible())
                        out.push_back(input);
        return out;
    }

    /// Opens "Plain" for editing (Return selects all its text).
    void editPlain() {
        tab->editor().select(plain);
        CanvasView& canvas = tab->canvas();
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_Return);
        ASSERT_TRUE(tab->interaction().textEdit());
    }
    void endEditing() {
        QTest::keyClick(&tab->canvas(), Qt::Key_Escape);
        EXPECT_FALSE(tab->interaction().textEdit());
    }
};

/// `count` characters of one kind: letters, emoji (two UTF-16 units, four UTF-8 bytes each) or a
/// letter with a combining mark (two characters, one drawn).
std::u16string filled(const std::u16string& unit, int count) {
    std::u16string out;
    const std::int64_t each = TextLimit::characterCount(unit);
    for (std::int64_t held = 0; held + each <= count; held += each)
        out += unit;
    while (TextLimit::characterCount(out) < count)
        out += u'a';
    return out;
}

/// The kinds of characters each road is tried with: a lone surrogate is one character as it draws,
/// though UTF-8 (the agent's JSON) cannot carry it.
struct Filler {
    const char* name;
    std::u16string unit;
    bool encodable;
};
const Filler fillers[] = {
    {"letters", u"a", true},
    {"emoji", u"\U0001F600", true},
    {"combining marks", u"e\u0301", true},
    {"lone low surrogates", std::u16string(1, char16_t(0xDE00)), false},
};

TEST_F(TextLimitRoads, EveryRoadToATextLayerTakesTheLimitAndRefusesPastIt) {
    const std::string sentence =
        "The text would have 10,001 characters, more than the 10,000 a text layer can hold.";
    struct Case {
        const char* name;
        Road road;
    };
    const Case roads[] = {
        {"the agent's raw record", Road::agentRaw},
        {"the agent's text", Road::agentText},
        {"the agent's variable value", Road::agentVariable},
        {"the variables window", Road::variablesWindow},
        {"the agent's component property", Road::agentProperty},
        {"the inspector's component property", Road::inspectorProperty},
        {"a paste into the text", Road::paste},
        {"typing into the text", Road::typing},
    };
    for (const Case& c : roads)
        for (const Filler& f : fillers)
            for (const int length : {10'000, 10'001}) {
                const bool throughAgent = c.road == Road::agentRaw || c.road == Road::agentText ||
                                          c.road == Road::agentVariable || c.road == Road::agentProperty;
                if (throughAgent && !f.encodable)
                    continue;
                SCOPED_TRACE(std::string(c.name) + ", " + f.name + ", " + std::to_string(length) +
                             " characters");
                const bool refused = length > 10'000;
                const std::u16string given = filled(f.unit, length);
                const std::string givenUtf8 = f.encodable ? toUtf8(given) : std::string();
                const QString givenQt = QString::fromStdU16String(given);
                // Typing adds one letter to a text one shorter.
                open(c.road == Road::typing ? filled(f.unit, length - 1) : u"Hello");
                const std::u16string plainBefore = characters(plain);
                const std::size_t steps = tab->editor().undoStack().size();

                std::optional<std::string> error;
                NodeID target = plain;
                switch (c.road) {
                case Road::agentRaw:
                    error =
                        call("update_nodes",
                             {{"updates",
                               {{{"id", idText(plain)}, {"raw", {{"text", {{"characters", givenUtf8}}}}}}}}});
                    break;
                case Road::agentText:
                    error =
                        call("update_nodes", {{"updates", {{{"id", idText(plain)}, {"text", givenUtf8}}}}});
                    break;
                case Road::agentVariable:
                    target = bound;
                    error = call("set_variables",
                                 {{"collection", "Copy"},
                                  {"variables", {{{"name", "headline"}, {"value", givenUtf8}}}}});
                    break;
                case Road::variablesWindow:
                    target = bound;
                    commit(headlineField(), givenQt, refused);
                    break;
                case Road::agentProperty:
                    target = mirrored;
                    error = call(
                        "update_nodes",
                        {{"updates",
                          {{{"id", idText(instance)},
                            {"raw", {{"propValues", {{"label", {{"string", {{"_0", givenUtf8}}}}}}}}}}}}});
                    break;
                case Road::inspectorProperty:
                    target = mirrored;
                    commit(labelField(), givenQt, refused);
                    break;
                case Road::paste:
                    editPlain();
                    QGuiApplication::clipboard()->setText(givenQt);
                    QTest::keyClick(&tab->canvas(), Qt::Key_V, Qt::ControlModifier);
                    endEditing();
                    break;
                case Road::typing:
                    editPlain();
                    QTest::keyClick(&tab->canvas(), Qt::Key_End, Qt::ControlModifier);
                    QTest::keyClick(&tab->canvas(), Qt::Key_A);
                    endEditing();
                    break;
                }
                settle();

                if (refused) {
                    if (throughAgent) {
                        EXPECT_NE(error.value_or("").find(sentence), std::string::npos) << error.value_or("");
                    } else {
                        EXPECT_EQ(toasts, QStringList{QString::fromStdString(sentence)});
                    }
                    EXPECT_EQ(characters(plain), plainBefore) << "the layer is as it was";
                    EXPECT_EQ(characters(bound), u"Hello");
                    EXPECT_EQ(characters(mirrored), u"Hello");
                    EXPECT_EQ(headline(), VariableValue::makeString("Hello")) << "the variable is as it was";
                    EXPECT_EQ(label(), PropValue::makeString("Hello")) << "the property is as it was";
                    EXPECT_EQ(tab->editor().undoStack().size(), steps) << "no step";
                } else {
                    EXPECT_FALSE(error.has_value()) << error.value_or("");
                    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QStringLiteral(" | ")).toStdString();
                    EXPECT_EQ(TextLimit::characterCount(characters(target)), 10'000)
                        << "the layer took the text";
                    EXPECT_EQ(tab->editor().undoStack().size(), steps + 1);
                }
                toasts.clear();
            }
}

enum class WholeRoad {
    pasteIntoAnotherDocument,
    duplicateKey,
    agentDuplicate,
    agentCreate,
};

// A layer that reaches a document whole (pasted from another document, duplicated, copied by an agent
// or made by one) is held to the limit as an edit of its text is, counted in characters however each
// is encoded. Its text may come past the limit from a file, which opens whole; no road copies it.
TEST_F(TextLimitRoads, ALayerThatArrivesWholeIsHeldToTheLimit) {
    const std::string sentence =
        "The text would have 10,001 characters, more than the 10,000 a text layer can hold.";
    struct Road {
        const char* name;
        WholeRoad road;
    };
    const Road roads[] = {
        {"a paste into another document", WholeRoad::pasteIntoAnotherDocument},
        {"Ctrl+D", WholeRoad::duplicateKey},
        {"the agent's duplicate_nodes", WholeRoad::agentDuplicate},
        {"the agent's create_nodes with a raw record", WholeRoad::agentCreate},
    };
    for (const Road& r : roads)
        for (const Filler& f : fillers)
            for (const int length : {10'000, 10'001}) {
                if (!f.encodable && r.road == WholeRoad::agentCreate)
                    continue;
                SCOPED_TRACE(std::string(r.name) + ", " + f.name + ", " + std::to_string(length));
                const bool refused = length > 10'000;
                const std::u16string text = filled(f.unit, length);
                // The long layer as a file brings it: written the way the reader stores layers.
                open(u"Hello");
                NodeID source{};
                tab->editor().perform("Open", [&](Document& d) {
                    d.withoutOverrides([&](Document& w) {
                        source =
                            w.create(NodeKind::text, "Long", w.pages().front(), std::nullopt, [&](Node& n) {
                                n.size = {200, 40};
                                n.text = Cow<TextData>(TextData(text, TextStyle{}));
                            });
                    });
                });
                settle();
                EditorWindowController* from = tab;
                std::optional<std::string> error;
                switch (r.road) {
                case WholeRoad::pasteIntoAnotherDocument:
                    from->editor().select(source);
                    QTest::keyClick(&from->canvas(), Qt::Key_C, Qt::ControlModifier);
                    open(u"Hello");
                    tab->editor().select(std::optional<NodeID>{});
                    QTest::keyClick(&tab->canvas(), Qt::Key_V, Qt::ControlModifier);
                    break;
                case WholeRoad::duplicateKey:
                    tab->editor().select(source);
                    QTest::keyClick(&tab->canvas(), Qt::Key_D, Qt::ControlModifier);
                    break;
                case WholeRoad::agentDuplicate:
                    error = call("duplicate_nodes", {{"ids", Json::array({idText(source)})}});
                    break;
                case WholeRoad::agentCreate:
                    error = call("create_nodes", {{"nodes",
                                                   {{{"type", "text"},
                                                     {"name", "Made"},
                                                     {"raw", {{"text", {{"characters", toUtf8(text)}}}}}}}}});
                    break;
                }
                settle();
                std::int64_t longLayers = 0;
                for (NodeID id : document().allNodeIDs())
                    if (const Node* n = document().find(id);
                        n->text && TextLimit::characterCount((*n->text)->characters) == length)
                        ++longLayers;
                const std::int64_t before = r.road == WholeRoad::pasteIntoAnotherDocument ? 0 : 1;
                const bool throughAgent =
                    r.road == WholeRoad::agentDuplicate || r.road == WholeRoad::agentCreate;
                if (refused) {
                    if (throughAgent) {
                        EXPECT_NE(error.value_or("").find(sentence), std::string::npos) << error.value_or("");
                    } else {
                        EXPECT_EQ(toasts, QStringList{QString::fromStdString(sentence)});
                    }
                    EXPECT_EQ(longLayers, before) << "no layer of that text was made";
                } else {
                    EXPECT_FALSE(error.has_value()) << error.value_or("");
                    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QStringLiteral(" | ")).toStdString();
                    EXPECT_EQ(longLayers, before + 1) << "the copy came whole";
                }
                toasts.clear();
            }
}

TEST_F(TextLimitRoads, AnEditLandingOnTheInstanceKeepsTheFieldBeingTypedIn) {
    // A person pastes into the inspector's "Label" field and has not committed yet when an agent's
    // edit of the same instance lands. Another property's value leaves the typing alone; a new value
    // of "Label" itself replaces the typed text, selected. Either way the field keeps the keyboard.
    struct Case {
        const char* name;
        const char* property;
        std::u16string given;
    };
    const Case cases[] = {
        {"another property, letters", "note", u"From the agent"},
        {"another property, emoji and marks", "note", u"\U0001F600 caf\u00E9 e\u0301\u0301"},
        {"the property being typed in", "label", u"Agent \U0001F469\u200D\U0001F4BB e\u0301"},
    };
    const std::u16string typed = u"Typed \U0001F389 n\u0303o";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(u"Hello");
        const NodeID component = *document().find(instance)->componentID;
        tab->editor().perform("Second property", [&](Document& d) {
            d.mutate(component, [](Node& n) {
                n.propDefs.write().push_back(ComponentPropertyDef("note", "Note", ComponentPropertyType::text,
                                                                  PropValue::makeString("Note")));
            });
        });
        ASSERT_NE(labelField(), nullptr);
        const std::vector<TextInput*> before = propertyFields();
        ASSERT_EQ(before.size(), 2u);
        FieldTextField& field = before[0]->field();
        field.setFocus(Qt::TabFocusReason);
        field.selectAll();
        QGuiApplication::clipboard()->setText(QString::fromStdU16String(typed));
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(field.text().toStdU16String(), typed);

        ASSERT_EQ(
            call("update_nodes",
                 {{"updates",
                   {{{"id", idText(instance)},
                     {"raw", {{"propValues", {{c.property, {{"string", {{"_0", toUtf8(c.given)}}}}}}}}}}}}}),
            std::nullopt);
        settle();
        const bool same = std::string(c.property) == "label";
        const std::vector<TextInput*> after = propertyFields();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], before[0]) << "the field being typed in stays";
        EXPECT_TRUE(after[0]->field().hasFocus()) << "the keyboard stays in it";
        EXPECT_EQ(after[0]->field().text().toStdU16String(), same ? c.given : typed);
        EXPECT_EQ(after[0]->field().selectedText().isEmpty(), !same) << "a replaced text is selected";
        EXPECT_EQ(after[1]->field().text().toStdU16String(), same ? u"Note" : c.given);
    }
}

} // namespace
} // namespace pelto::textlimitroadstest
