#include "ui/tokens/VariablesPanel.h"
#include "ui/tokens/VariableCell.h"
#include "ui/tokens/VariableDetails.h"
#include "ui/tokens/VariablesTable.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pelto {
namespace {

/// Lets the editor's throttled revision raise and the panel's next-turn rebuild run.
void settle(FakeClock& clock) {
    for (int i = 0; i < 4; ++i) {
        clock.advance(0.05);
        QCoreApplication::processEvents();
    }
}

/// A variables panel in a window of its own on a real editor.
struct PanelWindow {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor;
    QWidget window;
    VariablesPanel* panel;

    explicit PanelWindow(Document doc) : editor(std::move(doc), clock) {
        window.resize(864, 520);
        panel = new VariablesPanel(editor, &window);
        panel->setGeometry(0, 0, 864, 520);
        window.show();
        settle(*clock);
    }
    static Document withCollection(int modes, int variables) {
        Document doc = Document::empty();
        const std::string c = addCollection(doc, "Theme");
        for (int i = 1; i < modes; ++i)
            (void)addMode(doc, c, "Mode " + std::to_string(i + 1));
        for (int i = 0; i < variables; ++i)
            (void)addVariable(doc, "group" + std::to_string(i / 10) + "/n" + std::to_string(i), c,
                              VariableType::number);
        return doc;
    }
    VariablesTable& table() const { return *panel->table(); }
    VariablesSnapshot snapshot() const { return VariablesSnapshot::make(editor.document()); }
    std::string mode() const { return editor.document().collections.get().front().defaultMode; }
    std::string firstVariable() const {
        return editor.document().collections.get().front().variableIDs.front();
    }
    const Variable& variable(const std::string& id) const {
        return editor.document().variables.find(id)->second;
    }
    VariableCell* cell(const std::string& id) const {
        VariableRowView* row = table().rowFor(id);
        return row ? static_cast<VariableCell*>(row->cell(mode())) : nullptr;
    }
};

TEST(VariablesPanel, EmptyStateThenANewCollectionWithItsRenameFieldOpen) {
    PanelWindow w(Document::empty());
    EXPECT_TRUE(w.panel->emptyState()->isVisible());
    EXPECT_FALSE(w.table().isVisible());
    auto* create = w.panel->findChild<QPushButton*>(QStringLiteral("CreateCollection"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    settle(*w.clock);
    ASSERT_EQ(w.editor.document().collections.get().size(), 1u);
    EXPECT_EQ(w.editor.document().collections.get()[0].name, "Collection");
    EXPECT_EQ(w.editor.undoName(), "Create collection");
    EXPECT_TRUE(w.table().isVisible());
    ASSERT_NE(w.panel->sidebar()->renameField(), nullptr);
    EXPECT_TRUE(w.panel->sidebar()->renameField()->isVisible());
    // What the person types next names the collection.
    QApplication::setActiveWindow(&w.window);
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    QTest::keyClicks(typing, QStringLiteral("Brand"));
    QTest::keyClick(typing, Qt::Key_Return);
    settle(*w.clock);
    EXPECT_EQ(w.editor.document().collections.get()[0].name, "Brand");
    EXPECT_TRUE(w.table().searchField().text().isEmpty());
    EXPECT_EQ(w.table().messageText(),
              QStringLiteral("This collection has no variables. Use “Create variable” to add one."));
}

TEST(VariablesPanel, WidthPerModeAndSearchWithNoResults) {
    for (int modes : {1, 2, 4}) {
        PanelWindow w(PanelWindow::withCollection(modes, 3));
        EXPECT_EQ(w.table().contentWidth(), 274 + 176 * modes) << modes;
    }
    PanelWindow w(PanelWindow::withCollection(2, 3));
    QTest::keyClicks(&w.table().searchField(), "zzz");
    settle(*w.clock);
    EXPECT_EQ(w.table().messageText(), QStringLiteral("No results"));
    EXPECT_TRUE(w.table().visibleRows().empty());
    w.table().searchField().clear();
    settle(*w.clock);
    EXPECT_EQ(w.table().visibleRows().size(), 3u);
    EXPECT_NE(w.table().headerFor("group0"), nullptr);
}

TEST(VariablesPanel, OnlyRowsInViewHaveWidgets) {
    PanelWindow w(PanelWindow::withCollection(4, 5000));
    const std::size_t made = w.table().rowWidgetCount();
    EXPECT_LT(made, 30u);
    w.table().verticalBar().setValue(w.table().verticalBar().maximum());
    settle(*w.clock);
    EXPECT_LE(w.table().rowWidgetCount(), made + 1); // a row cut at both edges
    const auto rows = w.table().visibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(w.variable(rows.back()->variableID()).name, "group499/n4999");
}

TEST(VariablesPanel, AScrubbedNumberIsOneEditVariableStep) {
    PanelWindow w(PanelWindow::withCollection(1, 1));
    const std::string id = w.firstVariable();
    VariableCell* cell = w.cell(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->kind(), "number");
    auto* field = static_cast<NumberField*>(cell->control());
    const std::size_t steps = w.editor.undoStack().size();
    field->optionScrub(10, NumberEdit::Phase::live, false);
    settle(*w.clock);
    // The same field is still there (the row rebinds, it does not rebuild) while the scrub runs.
    ASSERT_EQ(w.cell(id)->control(), field);
    field->optionScrub(20, NumberEdit::Phase::live, false);
    settle(*w.clock);
    field->optionScrub(30, NumberEdit::Phase::commit, false);
    settle(*w.clock);
    EXPECT_FALSE(w.editor.isEditing());
    EXPECT_EQ(w.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(w.editor.undoName(), "Edit variable");
    EXPECT_NE(w.variable(id).valuesByMode.at(w.mode()), VariableValue::makeNumber(0));
}

TEST(VariablesPanel, ColourHexWithAlphaAndAWordOpensTheAliasPicker) {
    Document doc = PanelWindow::withCollection(1, 0);
    const std::string c = doc.collections.get()[0].id;
    const std::string id =
        *addVariable(doc, "bg", c, VariableType::color, VariableValue::makeColor({1, 0, 0, 0.5}));
    (void)addVariable(doc, "fg", c, VariableType::color);
    PanelWindow w(std::move(doc));
    VariableCell* cell = w.cell(id);
    ASSERT_NE(cell, nullptr);
    auto* hex = static_cast<FieldTextField*>(cell->hexField());
    EXPECT_EQ(hex->text(), QStringLiteral("FF000080"));
    hex->setText(QStringLiteral("00f"));
    hex->commit();
    settle(*w.clock);
    EXPECT_EQ(w.variable(id).valuesByMode.at(w.mode()), VariableValue::makeColor({0, 0, 1, 1}));
    hex = static_cast<FieldTextField*>(w.cell(id)->hexField());
    hex->setText(QStringLiteral("fg"));
    hex->commit();
    settle(*w.clock);
    ASSERT_TRUE(w.panel->content().aliasCell.has_value());
    EXPECT_EQ(w.panel->content().aliasCell->variable, id);
    EXPECT_EQ(w.panel->content().aliasQuery, "fg");
}

TEST(VariablesPanel, AFlipInsideAnOpenTransactionCommitsIt) {
    Document doc = PanelWindow::withCollection(1, 0);
    const std::string id = *addVariable(doc, "on", doc.collections.get()[0].id, VariableType::boolean);
    PanelWindow w(std::move(doc));
    auto* toggle = static_cast<MiniSwitch*>(w.cell(id)->control());
    w.editor.edit([](Document&) {});
    ASSERT_TRUE(w.editor.isEditing());
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle(*w.clock);
    EXPECT_FALSE(w.editor.isEditing());
    EXPECT_EQ(w.editor.undoName(), "Edit variable");
    EXPECT_EQ(w.variable(id).valuesByMode.at(w.mode()), VariableValue::makeBool(true));
}

TEST(VariablesPanel, ViewOnlyRefusesAndShowsStoredValues) {
    PanelWindow w(PanelWindow::withCollection(1, 1));
    const std::string id = w.firstVariable();
    w.editor.setCanEdit(false);
    auto* field = static_cast<NumberField*>(w.cell(id)->control());
    field->commit(QStringLiteral("42"));
    settle(*w.clock);
    EXPECT_EQ(w.variable(id).valuesByMode.at(w.mode()), VariableValue::makeNumber(0));
    EXPECT_EQ(static_cast<NumberField*>(w.cell(id)->control())->options().value, 0);
}

TEST(VariablesPanel, HoverShowsTheAliasButton) {
    PanelWindow w(PanelWindow::withCollection(1, 2));
    const std::string id = w.firstVariable();
    VariableRowView* row = w.table().rowFor(id);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(w.cell(id)->aliasButton()->isVisible());
    EXPECT_FALSE(row->detailsButton().isVisible());
    QTest::mouseMove(row, QPoint(10, 10));
    settle(*w.clock);
    EXPECT_EQ(w.panel->content().hoveredRow, id);
    EXPECT_TRUE(w.cell(id)->aliasButton()->isVisible());
    EXPECT_TRUE(row->detailsButton().isVisible());
}

TEST(VariablesPanel, Pictures) {
    Document doc = PanelWindow::withCollection(2, 0);
    const std::string c = doc.collections.get()[0].id;
    (void)addVariable(doc, "brand/primary", c, VariableType::color,
                      VariableValue::makeColor({0.2, 0.4, 1, 1}));
    (void)addVariable(doc, "brand/muted", c, VariableType::color,
                      VariableValue::makeColor({0.2, 0.4, 1, 0.5}));
    (void)addVariable(doc, "space/md", c, VariableType::number, VariableValue::makeNumber(16));
    (void)addVariable(doc, "label", c, VariableType::string, VariableValue::makeString("Hello"));
    (void)addVariable(doc, "enabled", c, VariableType::boolean, VariableValue::makeBool(true));
    PanelWindow w(std::move(doc));
    const std::string primary = w.editor.document().collections.get()[0].variableIDs[0];
    QWidget* chip = w.cell(primary)->chip();
    ASSERT_NE(chip, nullptr);
    const QPoint centre = chip->mapTo(w.panel, chip->rect().center());
    for (const double ratio : {1.0, 2.0}) {
        QImage image(w.panel->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        w.panel->render(&image);
        // The swatch shows the stored colour, at both ratios.
        const QColor seen = image.pixelColor(QPoint(int(centre.x() * ratio), int(centre.y() * ratio)));
        EXPECT_NEAR(seen.redF(), 0.2, 0.01) << ratio;
        EXPECT_NEAR(seen.greenF(), 0.4, 0.01) << ratio;
        EXPECT_NEAR(seen.blueF(), 1.0, 0.01) << ratio;
        EXPECT_EQ(image.width(), int(864 * ratio));
        QDir().mkpath(PELTO_UI_PICTURES);
        image.save(QStringLiteral(PELTO_UI_PICTURES "/variables-panel@%1x.png").arg(int(ratio)));
    }
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

std::map<QString, bool> menuEntries(VariablesPanel& panel) {
    std::map<QString, bool> entries;
    if (QMenu* menu = panel.openMenu())
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries[a->text()] = a->isEnabled();
    return entries;
}

void rightClick(QWidget* widget) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(4, 4), widget->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(widget, &e);
}

void trigger(VariablesPanel& panel, const QString& title) {
    for (QAction* a : panel.openMenu()->actions())
        if (a->text() == title)
            a->trigger();
}

TEST(VariablesPanel, TheEmptyStateShowsTheVariablesIconAboveItsTitle) {
    PanelWindow w(Document::empty());
    QWidget* empty = w.panel->emptyState();
    QLabel* title = nullptr;
    for (QLabel* label : empty->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("No variables yet"))
            title = label;
    ASSERT_NE(title, nullptr);
    // The band between the top of the centred column and the title, across the whole width.
    const QImage shown = w.panel->grab().toImage();
    const QPoint titleTop = title->mapTo(w.panel, QPoint(0, 0));
    const QPoint emptyLeft = empty->mapTo(w.panel, QPoint(0, 0));
    const int centre = emptyLeft.x() + empty->width() / 2;
    int marked = 0;
    for (int y = titleTop.y() - 8 - 32; y < titleTop.y() - 8; ++y)
        for (int x = centre - 16; x < centre + 16; ++x)
            marked += shown.pixelColor(x, y) != shown.pixelColor(emptyLeft.x() + 8, y);
    EXPECT_GT(marked, 20) << "an icon is drawn in the middle above the title";
    for (int x = emptyLeft.x() + 8; x < centre - 40; x += 4)
        EXPECT_EQ(shown.pixelColor(x, titleTop.y() - 20),
                  shown.pixelColor(emptyLeft.x() + 8, titleTop.y() - 20))
            << "and only there";
}

TEST(VariablesPanel, ManyCollectionsScrollInTheSidebar) {
    Document doc = Document::empty();
    std::vector<std::string> ids;
    for (int i = 0; i < 30; ++i)
        ids.push_back(addCollection(doc, "Collection " + std::to_string(i)));
    PanelWindow w(std::move(doc));
    auto* scroll = w.panel->findChild<QScrollArea*>(QStringLiteral("CollectionsScroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar& bar = *scroll->verticalScrollBar();
    EXPECT_TRUE(bar.isVisible());
    ASSERT_GT(bar.maximum(), 0) << "30 rows of 34 pt do not fit in 480";
    QWidget* last = w.panel->sidebar()->row(ids.back());
    ASSERT_NE(last, nullptr);
    const auto lastInView = [&] {
        const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    EXPECT_FALSE(lastInView());
    // The wheel over the list, a notch at a time, until the last collection is in view.
    const QPoint at = scroll->viewport()->rect().center();
    for (int notch = 0; notch < 40 && !lastInView(); ++notch) {
        QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    EXPECT_EQ(bar.value(), bar.maximum());
    ASSERT_TRUE(lastInView());
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(20, last->height() / 2));
    settle(*w.clock);
    EXPECT_EQ(w.panel->content().selected, ids.back());
    EXPECT_EQ(bar.value(), bar.maximum()) << "selecting keeps the list where it was";
}

TEST(VariablesPanel, SidebarDoubleClickSelectsAndRenamesBlankKeepsTheName) {
    Document doc = PanelWindow::withCollection(1, 0);
    const std::string second = addCollection(doc, "Second");
    PanelWindow w(std::move(doc));
    QWidget* row = w.panel->sidebar()->row(second);
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(row, Qt::LeftButton);
    settle(*w.clock);
    EXPECT_EQ(w.panel->content().selected, second);
    TextInput* field = w.panel->sidebar()->renameField();
    ASSERT_NE(field, nullptr);
    field->field().setText(QStringLiteral("   "));
    field->field().commit();
    settle(*w.clock);
    EXPECT_EQ(w.panel->content().renamingCollection, std::nullopt);
    EXPECT_EQ(w.editor.document().collections.get()[1].name, "Second");
}

TEST(VariablesPanel, MenusOfModesGroupsAndRows) {
    PanelWindow w(PanelWindow::withCollection(1, 2));
    const VariableCollection c = w.editor.document().collections.get()[0];
    rightClick(w.table().modeHeader(c.modes[0].id));
    auto entries = menuEntries(*w.panel);
    EXPECT_FALSE(entries.at("Set as default"));
    EXPECT_FALSE(entries.at("Delete mode"));
    w.panel->menus().closeAll();
    // "New string variable in group" makes group0/string in this collection.
    rightClick(w.table().headerFor("group0"));
    trigger(*w.panel, "New string variable in group");
    settle(*w.clock);
    const auto ids = w.editor.document().collections.get()[0].variableIDs;
    EXPECT_EQ(w.variable(ids.back()).name, "group0/string");
    w.panel->menus().closeAll();
    // A row's "Duplicate variable" puts the copy right after it.
    rightClick(w.table().rowFor(ids[0]));
    trigger(*w.panel, "Duplicate variable");
    settle(*w.clock);
    const auto after = w.editor.document().collections.get()[0].variableIDs;
    EXPECT_EQ(w.variable(after[1]).name, w.variable(ids[0]).name + " copy");
}

TEST(VariablesPanel, DetailsFollowTheirOwnEditsUndoAndDeletion) {
    PanelWindow w(PanelWindow::withCollection(1, 1));
    const std::string id = w.firstVariable();
    VariableRowView* row = w.table().rowFor(id);
    ASSERT_NE(row, nullptr);
    auto* button = row->findChild<QWidget*>(QStringLiteral("Details"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle(*w.clock);
    VariableDetails* details = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = dynamic_cast<VariableDetails*>(widget); found && found->variableID() == id)
            details = found;
    ASSERT_NE(details, nullptr);
    SmallCheckbox* gap = details->scopeBox(QStringLiteral("Gap"));
    ASSERT_NE(gap, nullptr);
    const auto clickBox = [&](SmallCheckbox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(SmallCheckbox::box / 2, SmallCheckbox::height / 2));
        settle(*w.clock);
    };
    const auto gapCount = [&] {
        const auto& scopes = w.variable(id).scopes;
        return std::count(scopes.begin(), scopes.end(), VariableScope::gap);
    };
    // The first click turns the scope off and the box shows it; the second turns it on again.
    clickBox(gap);
    EXPECT_EQ(gapCount(), 0);
    EXPECT_EQ(w.editor.undoName(), "Change scope");
    EXPECT_EQ(details->scopeBox(QStringLiteral("Gap")), gap);
    EXPECT_EQ(gap->isOn(), std::optional<bool>(false));
    clickBox(gap);
    EXPECT_EQ(gap->isOn(), std::optional<bool>(true));
    EXPECT_EQ(w.variable(id).scopes.size(), 1u); // back to "all scopes"
    // An undo shows in the open popover.
    w.editor.undo();
    settle(*w.clock);
    EXPECT_EQ(gap->isOn(), std::optional<bool>(false));
    // A name typed into the field; the field is the same one afterwards.
    TextInput* name = details->nameField();
    ASSERT_NE(name, nullptr);
    name->field().setFocus();
    name->field().selectAll();
    QTest::keyClicks(&name->field(), QStringLiteral(" /brand/new name/ "));
    QTest::keyClick(&name->field(), Qt::Key_Return);
    settle(*w.clock);
    EXPECT_EQ(w.variable(id).name, "brand/new name");
    EXPECT_EQ(details->nameField(), name);
    EXPECT_EQ(name->field().text(), QStringLiteral("brand/new name"));
    // Deleted elsewhere, the popover says so; undone, the controls return.
    w.panel->content().deleteVariable(id);
    settle(*w.clock);
    EXPECT_TRUE(details->showsDeleted());
    w.editor.undo();
    settle(*w.clock);
    EXPECT_FALSE(details->showsDeleted());
    ASSERT_NE(details->nameField(), nullptr);
    EXPECT_EQ(details->nameField()->field().text(), QStringLiteral("brand/new name"));
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(VariablesPanel, AnAliasToAMissingVariableDetachesToTheDefault) {
    Document doc = PanelWindow::withCollection(1, 0);
    const std::string c = doc.collections.get()[0].id;
    const std::string mode = doc.collections.get()[0].defaultMode;
    const std::string id = *addVariable(doc, "lost", c, VariableType::number, VariableValue::makeNumber(3));
    doc.variables.write().at(id).valuesByMode[mode] = VariableValue::makeAlias("V:nowhere");
    PanelWindow w(std::move(doc));
    VariableCell* cell = w.cell(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->kind(), "alias");
    bool missing = false;
    for (QLabel* l : cell->findChildren<QLabel*>())
        missing = missing || l->text() == QStringLiteral("Missing variable");
    EXPECT_TRUE(missing);
    QTest::mouseClick(cell->detachButton(), Qt::LeftButton);
    settle(*w.clock);
    EXPECT_EQ(w.variable(id).valuesByMode.at(mode), VariableValue::makeNumber(0));
    EXPECT_STREQ(w.cell(id)->kind(), "number");
}

TEST(VariablesPanel, GroupRenameFromItsHeader) {
    PanelWindow w(PanelWindow::withCollection(1, 3));
    GroupHeaderView* header = w.table().headerFor("group0");
    ASSERT_NE(header, nullptr);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(100, 10));
    ASSERT_NE(header->renameField(), nullptr);
    header->renameField()->field().setText(QStringLiteral("brand/colors/"));
    header->renameField()->field().commit();
    settle(*w.clock);
    EXPECT_EQ(w.editor.undoName(), "Rename group");
    EXPECT_EQ(w.variable(w.firstVariable()).name, "brand/colors/n0");
    EXPECT_NE(w.table().headerFor("brand/colors"), nullptr);
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(VariableDetails, PicturesAtBothRatios) {
    PanelWindow w(PanelWindow::withCollection(1, 1));
    VariableDetails details(w.panel->content(), w.firstVariable());
    details.adjustSize();
    EXPECT_EQ(details.size().width(), VariableDetails::width);
    for (const double ratio : {1.0, 2.0}) {
        QImage image(details.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        details.render(&image);
        EXPECT_EQ(image.width(), int(VariableDetails::width * ratio));
        QDir().mkpath(PELTO_UI_PICTURES);
        EXPECT_TRUE(
            image.save(QStringLiteral(PELTO_UI_PICTURES "/variable-details@%1x.png").arg(int(ratio))));
    }
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(VariablesPanel, CreateVariableMenuMakesEachType) {
    PanelWindow w(PanelWindow::withCollection(1, 0));
    QTest::mouseClick(&w.table().createButton(), Qt::LeftButton);
    const auto entries = menuEntries(*w.panel);
    EXPECT_EQ(entries.size(), 4u);
    trigger(*w.panel, "Boolean");
    settle(*w.clock);
    const auto ids = w.editor.document().collections.get()[0].variableIDs;
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(w.variable(ids[0]).name, "boolean");
    EXPECT_EQ(w.variable(ids[0]).type, VariableType::boolean);
    EXPECT_STREQ(w.cell(ids[0])->kind(), "boolean");
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(VariablesPanel, AModeRenameFieldKeepsItsTextAcrossOtherChanges) {
    PanelWindow w(PanelWindow::withCollection(2, 1));
    const VariableCollection c = w.editor.document().collections.get()[0];
    QTest::mouseDClick(w.table().modeHeader(c.modes[1].id), Qt::LeftButton, {}, QPoint(20, 10));
    settle(*w.clock);
    ASSERT_EQ(w.panel->content().renamingMode, c.modes[1].id);
    TextInput* field = nullptr;
    for (QWidget* child : w.table().modeHeader(c.modes[1].id)->findChildren<QWidget*>())
        if (auto* input = dynamic_cast<TextInput*>(child))
            field = input;
    ASSERT_NE(field, nullptr);
    field->field().setText(QStringLiteral("Dar"));
    // A peer adds a variable meanwhile.
    w.panel->content().create(w.snapshot(), VariableType::color, c, {});
    settle(*w.clock);
    EXPECT_EQ(field->field().text(), QStringLiteral("Dar"));
    field->field().setText(QStringLiteral("Dark"));
    field->field().commit();
    settle(*w.clock);
    EXPECT_EQ(w.editor.document().collections.get()[0].modes[1].name, "Dark");
    EXPECT_EQ(w.panel->content().renamingMode, std::nullopt);
}

} // namespace
} // namespace pelto
