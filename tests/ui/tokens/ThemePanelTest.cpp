#include "ui/tokens/ThemePanel.h"
#include "ui/TextRecorder.h"
#include "ui/controls/FontFields.h"
#include "ui/tokens/TokenEditor.h"

#include "commands/ThemeCommands.h"
#include "core/coding/Utf16.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InlineTextFields.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/TextInput.h"

#include "ui/controls/OptionScrubArea.h"
#include "ui/paint/PaintEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

void settleTheme(FakeClock& clock) {
    for (int i = 0; i < 4; ++i) {
        clock.advance(0.05);
        QCoreApplication::processEvents();
    }
}

/// A Theme tab on a real editor, 248 pt wide like the left panel.
struct ThemeTab {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor;
    MenuPanel::Session menus{clock};
    QWidget window;
    ThemePanel* panel;

    explicit ThemeTab(Document doc = Document::empty()) : editor(std::move(doc), clock) {
        window.resize(248, 640);
        panel = new ThemePanel(editor, menus, {}, &window);
        panel->setGeometry(0, 0, 248, 640);
        window.show();
        settle();
    }
    void settle() { settleTheme(*clock); }
    ThemeListView& list() const { return panel->list(); }
    std::string lineId(std::size_t i) const {
        const auto& l = list().lines().at(i);
        return l.kind == ThemeList::Line::Kind::token ? l.token.id : l.key;
    }
    void click(std::size_t line, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&list(), button, {}, list().lineRect(line).center());
        settle();
    }
    std::string token(TokenCategory c, const std::string& group = {}) {
        auto id = commands::createToken(editor, c,
                                        group.empty() ? std::nullopt : std::optional<std::string>(group));
        settle();
        return *id;
    }
};

TEST(ThemePanel, TheHeaderOpensTheVariablesWindow) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(Document::empty(), clock);
    MenuPanel::Session menus{clock};
    QWidget window;
    window.resize(248, 640);
    int opened = 0;
    auto* panel = new ThemePanel(
        editor, menus, [&opened] { ++opened; }, &window);
    panel->setGeometry(0, 0, 248, 640);
    window.show();
    settleTheme(*clock);
    QWidget* button = panel->variablesButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(panel->header().geometry().contains(button->mapTo(panel, button->rect().center())));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(opened, 1);
}

TEST(ThemePanel, TokenNamesDrawOnOneLineWithTheirControlsVisible) {
    ThemeTab t;
    const std::string a = t.token(TokenCategory::spacing);
    const std::string b = t.token(TokenCategory::spacing);
    commands::renameToken(t.editor, a, "rtl\u202Etxt.exe");
    commands::renameToken(t.editor, b, "two\nlines");
    t.settle();
    test::TextRecorder recorder(t.list().size());
    t.list().render(&recorder);
    const QString drawn = recorder.joined();
    EXPECT_TRUE(drawn.contains(QStringLiteral("rtl<U+202E>txt.exe"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("two\u240Alines"))) << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(QChar(0x202E)));
    EXPECT_FALSE(drawn.contains(QChar(u'\n')));
}

TEST(ThemePanel, EmptyStateAndTheStarterThemeOnce) {
    ThemeTab t;
    EXPECT_TRUE(t.panel->emptyState().isVisible());
    EXPECT_EQ(t.panel->countText(), QStringLiteral("No tokens"));
    auto* starter = t.panel->findChild<QWidget*>(QStringLiteral("UseStarterTheme"));
    ASSERT_NE(starter, nullptr);
    QTest::mouseClick(starter, Qt::LeftButton);
    t.settle();
    const int count = t.panel->snapshot().count;
    EXPECT_GT(count, 0);
    EXPECT_FALSE(t.panel->emptyState().isVisible());
    QTest::mouseClick(starter, Qt::LeftButton); // hidden now; the command itself adds nothing twice
    commands::applyStarterTheme(t.editor);
    t.settle();
    EXPECT_EQ(t.panel->snapshot().count, count);
}

TEST(ThemePanel, SearchHidesEmptySectionsAndCounts) {
    ThemeTab t;
    t.token(TokenCategory::color, "Brand");
    t.token(TokenCategory::spacing);
    QTest::mouseClick(t.panel->findChild<QWidget*>(QStringLiteral("SearchTokens")), Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(t.panel->searchBar().isVisible());
    EXPECT_TRUE(t.panel->searchField().hasFocus());
    QTest::keyClicks(&t.panel->searchField(), "spacing");
    t.settle();
    std::vector<std::string> keys;
    for (const auto& l : t.list().lines())
        if (l.kind == ThemeList::Line::Kind::section)
            keys.push_back(l.key);
    EXPECT_EQ(keys, std::vector<std::string>{"spacing"});
    EXPECT_EQ(t.panel->matchText(), QStringLiteral("1"));
    QTest::keyClick(&t.panel->searchField(), Qt::Key_Escape);
    t.settle();
    EXPECT_FALSE(t.panel->searchBar().isVisible());
    EXPECT_EQ(t.list().lines().size(), 5u); // color, Brand, token, spacing, token
}

TEST(ThemePanel, CollapsingSectionsAndFolders) {
    ThemeTab t;
    t.token(TokenCategory::color, "Brand/Dark");
    t.token(TokenCategory::color, "Brand");
    // color | Brand | token | Dark | token
    ASSERT_EQ(t.list().lines().size(), 5u);
    t.click(1); // Brand
    EXPECT_EQ(t.list().lines().size(), 2u);
    t.click(1);
    EXPECT_EQ(t.list().lines().size(), 5u);
    t.click(0); // the section
    EXPECT_EQ(t.list().lines().size(), 1u);
}

TEST(ThemePanel, AddButtonsOnlyOnHoverWithAnEmptySearchAndRevealOpensTheEditor) {
    ThemeTab t;
    t.token(TokenCategory::color, "Brand");
    t.panel->collapsed.insert("color|Brand");
    t.panel->refresh();
    // Hover the folder header: its add button appears.
    QTest::mouseMove(&t.list(), t.list().lineRect(1).center());
    t.settle();
    EXPECT_EQ(t.panel->hoveredHeader, "color|Brand");
    const QPoint add = t.list().addButtonRect(1).center();
    QTest::mouseClick(&t.list(), Qt::LeftButton, {}, add);
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.panel->pendingReveal().has_value());
    const std::string made = *t.panel->pendingReveal();
    EXPECT_EQ(t.panel->collapsed.count("color|Brand"), 0u) << "the folder opens";
    EXPECT_FALSE(t.panel->editing.has_value());
    t.clock->advance(0.1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.panel->editing.has_value()) << "not before 0.2 s";
    t.settle();
    EXPECT_EQ(t.panel->editing, made);
    EXPECT_TRUE(t.panel->editorHost().isPresented());
    // With a search text the header takes the click itself: no token is made.
    const int count = t.panel->snapshot().count;
    t.panel->query = "brand";
    t.panel->refresh();
    QTest::mouseMove(&t.list(), t.list().lineRect(1).center());
    QTest::mouseClick(&t.list(), Qt::LeftButton, {}, t.list().addButtonRect(1).center());
    t.settle();
    EXPECT_EQ(t.panel->snapshot().count, count);
}

TEST(ThemePanel, TwoHundredModesScrollWithTheAddButtonInReach) {
    ThemeTab t;
    t.token(TokenCategory::color);
    for (int i = 0; i < 199; ++i)
        (void)commands::addThemeMode(t.editor, "Mode " + std::to_string(i + 2));
    t.settle();
    ASSERT_EQ(t.panel->snapshot().modes.size(), 200u);
    ThemeModeBar& bar = t.panel->modeBar();
    ASSERT_TRUE(bar.isVisible());
    QWidget& add = bar.addButton();
    ASSERT_TRUE(add.isVisible());
    const QRect addInBar(add.mapTo(&bar, QPoint(0, 0)), add.size());
    EXPECT_TRUE(bar.rect().contains(addInBar)) << "the add button stays inside the bar";
    // The current mode's chip is wide enough for a name and lies in view.
    const std::string current = *t.panel->snapshot().current;
    QWidget* chip = bar.chip(current);
    ASSERT_NE(chip, nullptr);
    EXPECT_GE(chip->width(), 40);
    EXPECT_FALSE(chip->visibleRegion().isEmpty());
    // A click on the add button still adds a mode.
    QTest::mouseClick(&add, Qt::LeftButton, {}, add.rect().center());
    t.settle();
    EXPECT_EQ(t.panel->snapshot().modes.size(), 201u);
}

TEST(ThemePanel, ModeChips) {
    ThemeTab t;
    t.token(TokenCategory::color);
    EXPECT_FALSE(t.panel->modeBar().isVisible());
    t.panel->addMode();
    t.settle();
    ASSERT_TRUE(t.panel->modeBar().isVisible());
    const auto modes = t.panel->snapshot().modes;
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(t.panel->snapshot().current, modes[1].id);
    auto* field = dynamic_cast<InlineRenameField*>(t.panel->modeBar().renameField());
    ASSERT_NE(field, nullptr) << "a new mode opens for renaming";
    QTest::keyClick(field, Qt::Key_Escape);
    t.settle();
    EXPECT_FALSE(t.panel->renamingMode);
    EXPECT_EQ(t.panel->snapshot().modes[1].name, modes[1].name);
    // The default mode's menu offers no "Set as default"; another's does.
    const auto setAsDefaultEnabled = [&](const std::string& modeID) {
        QWidget* chip = t.panel->modeBar().chip(modeID);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(4, 4), chip->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(chip, &e);
        for (QAction* a : t.panel->openMenu()->actions())
            if (a->text() == "Set as default")
                return a->isEnabled();
        return true;
    };
    const std::string defaultMode = *t.panel->snapshot().defaultMode;
    EXPECT_FALSE(setAsDefaultEnabled(defaultMode));
    EXPECT_TRUE(setAsDefaultEnabled(defaultMode == modes[0].id ? modes[1].id : modes[0].id));
    t.panel->menus().closeAll();
    // A click switches the page's mode; a double click renames.
    QTest::mouseClick(t.panel->modeBar().chip(modes[0].id), Qt::LeftButton);
    t.settle();
    EXPECT_EQ(t.panel->snapshot().current, modes[0].id);
    QTest::mouseDClick(t.panel->modeBar().chip(modes[1].id), Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(t.panel->renamingMode);
    EXPECT_EQ(t.panel->snapshot().current, modes[1].id);
    // Deleting down to one mode ends renaming.
    commands::deleteThemeMode(t.editor, modes[1].id);
    t.settle();
    EXPECT_FALSE(t.panel->renamingMode);
    EXPECT_FALSE(t.panel->modeBar().isVisible());
}

TEST(ThemePanel, DuplicateAndDeleteFromTheRowMenu) {
    ThemeTab t;
    t.token(TokenCategory::radius);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, t.list().lineRect(1).center(),
                                t.list().mapToGlobal(t.list().lineRect(1).center()));
    QApplication::sendEvent(&t.list(), &menuEvent);
    ASSERT_NE(t.panel->openMenu(), nullptr);
    // The menu hangs from the row, not from the bottom of the list.
    const QRect row(t.list().mapToGlobal(t.list().lineRect(1).topLeft()), t.list().lineRect(1).size());
    const QRect menu = t.panel->openMenu()->geometry();
    const int distance = std::max({0, menu.top() - row.bottom(), row.top() - menu.bottom()});
    EXPECT_LT(distance, 40) << "menu at " << menu.top() << ", row at " << row.top();
    const auto actions = t.panel->openMenu()->actions();
    QStringList titles;
    for (QAction* a : actions)
        titles << a->text();
    EXPECT_TRUE(titles.contains("Duplicate"));
    for (QAction* a : actions)
        if (a->text() == "Duplicate")
            a->trigger();
    t.settle();
    EXPECT_EQ(t.panel->snapshot().count, 2);
    for (QAction* a : t.panel->openMenu()->actions())
        if (a->text() == "Delete")
            a->trigger();
    t.settle();
    EXPECT_EQ(t.panel->snapshot().count, 1);
}

struct EditorOn {
    ThemeTab tab;
    std::string id;
    std::unique_ptr<TokenEditor> editor;
    EditorOn(TokenCategory c) {
        id = tab.token(c);
        editor = std::make_unique<TokenEditor>(tab.editor, id, tab.menus, tab.panel->overlays());
        editor->show();
    }
    std::string mode() const { return *commands::themeMode(tab.editor); }
    VariableValue value() const {
        return tab.editor.document().variables.find(id)->second.valuesByMode.at(mode());
    }
};

TEST(TokenEditor, MotionScrubbedBelowZeroStoresZeroAndWeightRounds) {
    EditorOn motion(TokenCategory::motion);
    auto* field = static_cast<NumberField*>(motion.editor->valueField(motion.mode()));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->options().unit, QStringLiteral("ms"));
    field->commit(QStringLiteral("-50"));
    motion.tab.settle();
    EXPECT_EQ(motion.value(), VariableValue::makeNumber(0));
    EXPECT_EQ(motion.tab.editor.undoName(), "Edit token");
    EXPECT_EQ(TokenRules::editedNumber(TokenCategory::fontWeight, 401.6), 402);
    EXPECT_EQ(TokenRules::editedNumber(TokenCategory::spacing, -3.5), -3.5);
}

// A text token's value keeps within what a text layer holds, as the layers bound to it would show it: a
// text past it, committed in its field, is refused with the sentence the window shows, and the field
// shows the value the token kept; one at the limit is taken.
TEST(TokenEditor, ATextPastWhatATextLayerHoldsIsRefused) {
    ThemeTab tab;
    const std::string font = tab.token(TokenCategory::fontFamily);
    const std::string theme = tab.editor.document().variables.find(font)->second.collection;
    std::string id;
    tab.editor.perform("Setup", [&](Document& d) {
        id = *addVariable(d, "headline", theme, VariableType::string, VariableValue::makeString("Hello"));
    });
    tab.settle();
    TokenEditor editor(tab.editor, id, tab.menus, tab.panel->overlays());
    editor.show();
    const std::string mode = *commands::themeMode(tab.editor);
    const auto value = [&] {
        return *tab.editor.document().variables.find(id)->second.valuesByMode.at(mode).stringValue();
    };
    std::vector<std::string> refusals;
    QObject::connect(&tab.editor, &Editor::refused, [&](const std::string& why) { refusals.push_back(why); });

    const struct {
        int length;
        bool taken;
    } cases[] = {{10'001, false}, {10'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        auto* input = dynamic_cast<TextInput*>(editor.valueField(mode));
        ASSERT_NE(input, nullptr);
        const std::string before = value();
        FieldTextField& field = input->field();
        field.setFocus(Qt::TabFocusReason);
        field.selectAll();
        QGuiApplication::clipboard()->setText(QString(c.length, QLatin1Char('a')));
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Return);
        tab.settle();
        if (c.taken) {
            EXPECT_EQ(value(), std::string(10'000, 'a'));
            EXPECT_TRUE(refusals.empty());
        } else {
            EXPECT_EQ(value(), before);
            EXPECT_EQ(
                refusals,
                std::vector<std::string>{
                    "The text would have 10,001 characters, more than the 10,000 a text layer can hold."});
            EXPECT_EQ(field.text().toStdString(), before) << "the field shows the kept value";
        }
        refusals.clear();
    }
}

// A mode whose text for a bound layer is longer than a text layer holds (a file brought it) leaves the
// layer on the text it shows, and the switch says so once; switching back and again says it again.
TEST(ThemePanel, AModeSwitchThatWouldSwapInATextPastTheLimitSaysSoOnce) {
    ThemeTab tab;
    const std::string font = tab.token(TokenCategory::fontFamily);
    const std::string theme = tab.editor.document().variables.find(font)->second.collection;
    tab.panel->addMode();
    tab.settle();
    const auto modes = tab.panel->snapshot().modes;
    ASSERT_EQ(modes.size(), 2u);
    // Past the limit in emoji, counted as characters: 10,001 of them, 20,002 UTF-16 units.
    std::u16string longText;
    for (int i = 0; i < 10'001; ++i)
        longText += u"\U0001F600";
    NodeID layer{};
    tab.editor.perform("Setup", [&](Document& d) {
        const std::string id =
            *addVariable(d, "headline", theme, VariableType::string, VariableValue::makeString("Hello"));
        Variable held = d.variables.find(id)->second;
        held.valuesByMode[modes[1].id] = VariableValue::makeString(toUtf8(longText));
        d.variables.write().insert_or_assign(id, std::move(held));
        layer = d.create(NodeKind::text, "Headline", d.pages().front(), std::nullopt, [](Node& n) {
            n.size = {200, 40};
            n.text = Cow<TextData>(TextData(u"Hello", TextStyle{}));
        });
        bindVariable(d, layer, BindKey::characters, id);
    });
    QTest::mouseClick(tab.panel->modeBar().chip(modes[0].id), Qt::LeftButton);
    tab.settle();
    std::vector<std::string> refusals;
    QObject::connect(&tab.editor, &Editor::refused, [&](const std::string& why) { refusals.push_back(why); });
    const std::string sentence =
        "The text would have 10,001 characters, more than the 10,000 a text layer can hold.";
    const auto shown = [&] { return (*tab.editor.document().find(layer)->text)->characters; };

    struct Step {
        const char* what;
        std::size_t mode;
        std::size_t toldSoFar;
    };
    const Step steps[] = {
        {"the long mode", 1, 1},
        {"the long mode again", 1, 1},
        {"back to the short mode", 0, 1},
        {"the long mode once more", 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QTest::mouseClick(tab.panel->modeBar().chip(modes[step.mode].id), Qt::LeftButton);
        tab.settle();
        EXPECT_EQ(tab.panel->snapshot().current, modes[step.mode].id) << "the mode switched";
        EXPECT_EQ(shown(), u"Hello") << "the layer keeps the text it shows";
        EXPECT_EQ(refusals, std::vector<std::string>(step.toldSoFar, sentence));
    }
    // Another change while the long mode shows tells nothing new.
    tab.editor.perform("Rename", [&](Document& d) { d.mutate(layer, [](Node& n) { n.name = "Title"; }); });
    tab.settle();
    EXPECT_EQ(refusals.size(), 2u);
}

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF local(at);
    const QPointF global(to->mapToGlobal(at));
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::AltModifier);
    QApplication::sendEvent(to, &event);
}

TEST(TokenEditor, AScrubKeepsItsFieldAndEndsInOneStep) {
    EditorOn radius(TokenCategory::radius);
    auto* field = static_cast<NumberField*>(radius.editor->valueField(radius.mode()));
    ASSERT_NE(field, nullptr);
    const QPointer<NumberField> guard(field);
    const VariableValue before = radius.value();
    const std::size_t steps = radius.tab.editor.undoStack().size();
    // An Alt-drag over the field: press, three moves with the tab settling between, release.
    QWidget* area = &field->scrubArea();
    const QPoint start = field->rect().center();
    sendMouse(area, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int dx : {10, 20, 30}) {
        sendMouse(area, QEvent::MouseMove, start + QPoint(dx, 0), Qt::LeftButton);
        radius.tab.settle();
        ASSERT_TRUE(guard) << "the field was made again during the scrub";
        EXPECT_EQ(radius.editor->valueField(radius.mode()), field);
    }
    sendMouse(area, QEvent::MouseButtonRelease, start + QPoint(30, 0), Qt::NoButton);
    radius.tab.settle();
    ASSERT_TRUE(guard);
    EXPECT_NE(radius.value(), before);
    EXPECT_FALSE(radius.tab.editor.isEditing());
    EXPECT_EQ(radius.tab.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(radius.tab.editor.undoName(), "Edit token");
    ASSERT_NE(radius.value().numberValue(), nullptr);
    EXPECT_EQ(field->options().value, std::optional<double>(*radius.value().numberValue()));
}

TEST(TokenEditor, TheColourPopoverStaysOpenThroughItsChanges) {
    EditorOn color(TokenCategory::color);
    color.editor->move(300, 0);
    QWidget* box = color.editor->valueField(color.mode());
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(16, box->height() / 2));
    color.tab.settle();
    QPointer<PaintEditor> popover;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* found = dynamic_cast<PaintEditor*>(w); found && found->isVisible())
            popover = found;
    ASSERT_TRUE(popover);
    for (const RGBA c : {RGBA{1, 0, 0, 1}, RGBA{0, 1, 0, 1}}) {
        popover->applyDocumentColor(c);
        color.tab.settle();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(popover->isVisible());
        EXPECT_EQ(color.value(), VariableValue::makeColor(c));
        auto* hex = color.editor->valueField(color.mode())->findChild<FieldTextField*>(QStringLiteral("Hex"));
        ASSERT_NE(hex, nullptr);
        EXPECT_EQ(hex->text(), QString::fromStdString(c.hex()));
    }
    EXPECT_EQ(color.editor->valueField(color.mode()), box);
}

TEST(TokenEditor, ManyModesScrollInsideTheScreen) {
    EditorOn spacing(TokenCategory::spacing);
    for (int i = 0; i < 199; ++i)
        (void)commands::addThemeMode(spacing.tab.editor, "Mode " + std::to_string(i + 2));
    spacing.tab.settle();
    ASSERT_EQ(spacing.editor->rowOrder().size(), 200u);
    const QRect screen = spacing.editor->screen()->availableGeometry();
    EXPECT_LE(spacing.editor->height(), screen.height());
    // The first rows are in view; the value of the current mode is there to edit.
    QWidget* first = spacing.editor->valueField(spacing.editor->rowOrder().front());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->visibleRegion().isEmpty());
}

TEST(TokenEditor, AFontFamilyTokenPicksItsValueFromTheFontList) {
    EditorOn family(TokenCategory::fontFamily);
    auto* field = dynamic_cast<FontFamilyField*>(family.editor->valueField(family.mode()));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->options().tokens) << "a token's own value offers no tokens";
    EXPECT_EQ(field->options().placement, OverlayPlacement::rightOfColumn);
    ASSERT_TRUE(field->options().onPick);
    field->options().onPick(QStringLiteral("Inter Display"));
    family.tab.settle();
    EXPECT_EQ(family.value(), VariableValue::makeString("Inter Display"));
    EXPECT_EQ(family.tab.editor.undoName(), "Edit token");
}

TEST(TokenEditor, HexRedCommitsAWordChangesNothing) {
    EditorOn color(TokenCategory::color);
    auto* hex = color.editor->valueField(color.mode())->findChild<FieldTextField*>(QStringLiteral("Hex"));
    ASSERT_NE(hex, nullptr);
    hex->setText(QStringLiteral("FF0000"));
    hex->commit();
    color.tab.settle();
    EXPECT_EQ(color.value(), VariableValue::makeColor({1, 0, 0, 1}));
    const std::size_t steps = color.tab.editor.undoStack().size();
    hex = color.editor->valueField(color.mode())->findChild<FieldTextField*>(QStringLiteral("Hex"));
    hex->setText(QStringLiteral("banana"));
    hex->commit();
    color.tab.settle();
    EXPECT_EQ(color.value(), VariableValue::makeColor({1, 0, 0, 1}));
    EXPECT_EQ(color.tab.editor.undoStack().size(), steps);
}

TEST(TokenEditor, DetachStoresWhatTheAliasShowed) {
    EditorOn link(TokenCategory::spacing);
    const std::string target = link.tab.token(TokenCategory::spacing);
    commands::setTokenValue(link.tab.editor, target, link.mode(), VariableValue::makeNumber(24), true);
    commands::setTokenValue(link.tab.editor, link.id, link.mode(), VariableValue::makeAlias(target), true);
    link.tab.settle();
    link.editor->detach(link.mode());
    link.tab.settle();
    EXPECT_EQ(link.value(), VariableValue::makeNumber(24));
    // A missing token shows the header only, titled from a colour placeholder.
    commands::deleteTokens(link.tab.editor, {link.id});
    link.tab.settle();
    EXPECT_EQ(link.editor->title(), QStringLiteral("Color"));
    EXPECT_EQ(link.editor->nameField(), nullptr);
}

TEST(TokenEditor, TheColourAliasChipCutsLongNamesAtTheHeadAndEndsInAChevron) {
    const struct {
        const char* target;
        bool cut;
    } cases[] = {
        {"Accent", false},
        {"Brand/an-accent-colour-whose-name-runs-far-past-the-chip-and-ends-in-blue-500", true},
    };
    for (const auto& c : cases) {
        EditorOn color(TokenCategory::color);
        const std::string target = color.tab.token(TokenCategory::color);
        commands::renameToken(color.tab.editor, target, c.target);
        commands::setTokenValue(color.tab.editor, color.id, color.mode(), VariableValue::makeAlias(target),
                                true);
        color.tab.settle();
        QWidget* chip = color.editor->valueField(color.mode());
        ASSERT_NE(chip, nullptr) << c.target;
        auto* name = chip->findChild<QLabel*>();
        ASSERT_NE(name, nullptr) << c.target;
        const QString leaf = QString::fromUtf8(c.target).section('/', -1);
        if (c.cut) {
            EXPECT_TRUE(name->text().startsWith(QChar(0x2026))) << name->text().toStdString();
            EXPECT_TRUE(leaf.endsWith(name->text().mid(1))) << "the end of the name stays";
            EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
        } else {
            EXPECT_EQ(name->text(), leaf);
        }
        // The chevron at the trailing end, 8 pt in: something is drawn there, in the chip's own
        // secondary colour, right of the name.
        const QImage drawn = chip->grab().toImage();
        const QColor fill = drawn.pixelColor(chip->width() / 2, 2);
        int marked = 0;
        for (int y = 8; y < chip->height() - 8; ++y)
            for (int x = chip->width() - 8 - 12; x < chip->width() - 8; ++x)
                marked += drawn.pixelColor(x, y) != fill;
        EXPECT_GT(marked, 3) << c.target;
        EXPECT_LE(name->geometry().right(), chip->width() - 8 - 8) << "the name leaves the chevron its room";
    }
}

TEST(TokenEditor, TheAliasButtonIsLitWhileItsPickerShows) {
    EditorOn color(TokenCategory::color);
    (void)color.tab.token(TokenCategory::color);
    color.editor->move(300, 0);
    IconButton* use = nullptr;
    // IconButton declares no meta-object of its own, so findChildren<IconButton*> would hand back
    // every widget.
    for (QWidget* child : color.editor->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<IconButton*>(child);
            button && button->options().help == QStringLiteral("Use a color token"))
            use = button;
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->options().highlight);
    const QImage resting = use->grab().toImage();
    QTest::mouseClick(use, Qt::LeftButton, {}, use->rect().center());
    color.tab.settle();
    EXPECT_EQ(color.editor->aliasMode, std::optional<std::string>(color.mode()));
    EXPECT_TRUE(use->options().highlight);
    QTest::mouseMove(color.editor.get(), QPoint(1, 1));
    EXPECT_NE(use->grab().toImage(), resting) << "the lit button looks lit";
    QTest::mouseClick(use, Qt::LeftButton, {}, use->rect().center());
    color.tab.settle();
    EXPECT_EQ(color.editor->aliasMode, std::nullopt);
    EXPECT_FALSE(use->options().highlight);
}

TEST(TokenEditor, WithoutAThemeCollectionOnlyTheNameShows) {
    ThemeTab tab;
    const std::string id = "V:00000001";
    tab.editor.perform("Loose", [&](Document& d) {
        Variable loose(id, "color-loose", "C:00000009", VariableType::color);
        loose.valuesByMode["M:00000009"] = VariableValue::makeColor({1, 0, 0, 1});
        d.variables.write()[id] = loose;
    });
    ASSERT_FALSE(commands::themeCollection(tab.editor).has_value());
    TokenEditor editor(tab.editor, id, tab.menus, tab.panel->overlays());
    editor.show();
    ASSERT_NE(editor.nameField(), nullptr);
    EXPECT_TRUE(editor.nameField()->isVisible());
    EXPECT_TRUE(editor.rowOrder().empty());
    EXPECT_EQ(editor.valueField("M:00000009"), nullptr);
}

TEST(TokenRules, ModeOrderAndControls) {
    const std::vector<ThemeSnapshot::Mode> modes = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    std::vector<std::string> ids;
    for (const auto& m : TokenRules::modeOrder(modes, std::string("c")))
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
    using C = TokenRules::Control;
    struct Case {
        VariableValue value;
        VariableType type;
        std::optional<TokenCategory> category;
        C expected;
    };
    const Case cases[] = {
        {VariableValue::makeString("Inter"), VariableType::string, TokenCategory::fontFamily, C::fontFamily},
        {VariableValue::makeString("x"), VariableType::string, std::nullopt, C::text},
        {VariableValue::makeBool(true), VariableType::boolean, std::nullopt, C::toggle},
        {VariableValue::makeAlias("V:x"), VariableType::number, TokenCategory::spacing, C::aliasChip},
        {VariableValue::makeAlias("V:x"), VariableType::color, TokenCategory::color, C::colorAliasChip},
        {VariableValue::makeNumber(400), VariableType::number, TokenCategory::fontWeight, C::fontWeight},
        {VariableValue::makeNumber(4), VariableType::number, TokenCategory::radius, C::number},
        {VariableValue::makeColor({}), VariableType::color, TokenCategory::color, C::color},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenRules::control(c.value, c.type, c.category), c.expected);
}

TEST(ThemePanel, Pictures) {
    Document doc = Document::empty();
    (void)doc.addPage("Page 1");
    ThemeTab t(std::move(doc));
    commands::applyStarterTheme(t.editor);
    (void)commands::addDarkMode(t.editor);
    t.settle();
    const ThemeSnapshot::Token first = t.panel->snapshot().sections.at(0).tokens.at(0);
    ASSERT_TRUE(first.color.has_value());
    const QRect firstRow = t.list().lineRect(1);
    for (const double ratio : {1.0, 2.0}) {
        QImage image(t.panel->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        t.panel->render(&image);
        // The first colour row's swatch shows the token's colour in the mode shown.
        const QPoint swatch = t.list().mapTo(t.panel, QPoint(24 + 8, firstRow.center().y()));
        const QColor seen = image.pixelColor(QPoint(int(swatch.x() * ratio), int(swatch.y() * ratio)));
        EXPECT_NEAR(seen.redF(), first.color->r, 0.01) << ratio;
        EXPECT_NEAR(seen.greenF(), first.color->g, 0.01) << ratio;
        EXPECT_NEAR(seen.blueF(), first.color->b, 0.01) << ratio;
        QDir().mkpath(PELTO_UI_PICTURES);
        EXPECT_TRUE(image.save(QStringLiteral(PELTO_UI_PICTURES "/theme-panel@%1x.png").arg(int(ratio))));
    }
    // The same document for a person to open in the real window.
    const std::vector<std::uint8_t> bytes = DocumentFile::containerData(t.editor.document());
    QFile file(QStringLiteral(PELTO_UI_PICTURES "/theme-demo.pelt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(TokenEditor, PicturesShowTheTokensColour) {
    EditorOn color(TokenCategory::color);
    commands::setTokenValue(color.tab.editor, color.id, color.mode(),
                            VariableValue::makeColor({0.9, 0.3, 0.1, 1}), true);
    color.tab.settle();
    color.editor->adjustSize();
    QWidget* box = color.editor->valueField(color.mode());
    ASSERT_NE(box, nullptr);
    // The swatch sits 8 in from the box's leading edge, centred on its height.
    const QPoint swatch = box->mapTo(color.editor.get(), QPoint(8 + 8, box->height() / 2));
    for (const double ratio : {1.0, 2.0}) {
        QImage image(color.editor->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        color.editor->render(&image);
        const QColor seen = image.pixelColor(QPoint(int(swatch.x() * ratio), int(swatch.y() * ratio)));
        EXPECT_NEAR(seen.redF(), 0.9, 0.01) << ratio;
        EXPECT_NEAR(seen.greenF(), 0.3, 0.01) << ratio;
        EXPECT_NEAR(seen.blueF(), 0.1, 0.01) << ratio;
        QDir().mkpath(PELTO_UI_PICTURES);
        EXPECT_TRUE(image.save(QStringLiteral(PELTO_UI_PICTURES "/token-editor@%1x.png").arg(int(ratio))));
    }
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(ThemePanel, AddMenuEntriesAndTheDarkModeOffer) {
    ThemeTab t;
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& item : t.panel->addEntries())
            out.push_back(item ? item->title.toStdString() : "-");
        return out;
    };
    const std::vector<std::string> expected = {
        "Color",          "Opacity",     "Radius",     "-",
        "Spacing",        "Container",   "Breakpoint", "-",
        "Font family",    "Font weight", "Font size",  "Line height",
        "Letter spacing", "-",           "Motion",     "-",
        "Add dark mode",  "Add mode",    "-",          "Use starter theme"};
    EXPECT_EQ(titles(), expected);
    (void)commands::addThemeMode(t.editor, "DARK");
    t.settle();
    const auto after = titles();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Add dark mode"), 0);
    // "Dark Mode" is not a mode called dark.
    ThemeTab other;
    (void)commands::addThemeMode(other.editor, "Dark Mode");
    other.settle();
    bool offered = false;
    for (const auto& item : other.panel->addEntries())
        offered = offered || (item && item->title == "Add dark mode");
    EXPECT_TRUE(offered);
}

} // namespace
} // namespace pelto
