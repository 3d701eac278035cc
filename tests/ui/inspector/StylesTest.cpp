// Shared styles: the catalogue's folders, search, drafts and descriptions; the overlay's heights and
// picks; creating and editing styles through a real editor (one step each, undo and redo); the style
// properties through a recording access; and the previews drawn at ratios 1 and 2.

#include "ui/inspector/StyleCatalog.h"
#include "ui/inspector/StylePreviews.h"
#include "ui/inspector/StyleProperties.h"
#include "ui/inspector/StylesOverlay.h"

#include "core/document/styles/Styles.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/text/FontLibrary.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/TextInput.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/GridsSection.h"
#include "ui/inspector/ShaderParameters.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace stylestest {

using namespace pelto;

Style named(std::string name, std::string description = {}, StyleKind kind = StyleKind::paint) {
    Style s(makeUID("S"), kind, std::move(name));
    s.description = std::move(description);
    return s;
}

std::vector<std::string> names(const std::vector<Style>& styles) {
    std::vector<std::string> out;
    for (const Style& s : styles) {
        out.push_back(s.name);
    }
    return out;
}

const std::vector<Style> catalogue{named("Heading/Large", "Hero titles"), named("Heading/Small"), named("Caption"),
                                   named("Body"), named("Brand/Display/XL")};

TEST(StyleCatalog, SearchMatchesEveryWordInNameAndDescription) {
    const struct {
        const char* query;
        std::vector<std::string> kept;
    } cases[] = {
        {"", names(catalogue)},
        {"   ", names(catalogue)},
        {"head", {"Heading/Large", "Heading/Small"}},
        {"HERO", {"Heading/Large"}},
        {"heading small", {"Heading/Small"}},
        {"small heading", {"Heading/Small"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(StyleCatalog::filter(catalogue, QString::fromUtf8(c.query))), c.kept) << c.query;
    }
}

TEST(StyleCatalog, FoldersPutTheTopLevelFirstAndKeepFirstSeenOrder) {
    const std::vector<StyleCatalog::Folder> folders = StyleCatalog::folders(catalogue);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].path, "");
    EXPECT_EQ(names(folders[0].styles), (std::vector<std::string>{"Caption", "Body"}));
    EXPECT_EQ(folders[1].path, "Heading");
    EXPECT_EQ(folders[2].path, "Brand/Display");
    EXPECT_EQ(StyleCatalog::leafName("Brand/Display/XL"), "XL");

    const std::vector<StyleCatalog::Folder> edges =
        StyleCatalog::folders({named("/Title"), named("Group/"), named("Brand/a"), named("brand/b")});
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].path, "");
    EXPECT_EQ(edges[1].path, "Group");
    EXPECT_EQ(edges[2].path, "Brand");
    EXPECT_EQ(edges[3].path, "brand") << "paths compare exactly";
}

TEST(StyleCatalog, Descriptions) {
    Style paint = named("p");
    EXPECT_EQ(StyleCatalog::detail(paint), QString());
    paint.paints = {Paint::solid(RGBA{1, 0, 0, 1}, 1), Paint{}};
    paint.paints[1].kind = PaintKind::linearGradient;
    EXPECT_EQ(StyleCatalog::detail(paint), QStringLiteral("Linear"));
    paint.paints = {Paint::solid(RGBA{217.0 / 255, 217.0 / 255, 217.0 / 255, 0.5}, 0.3)};
    EXPECT_EQ(StyleCatalog::detail(paint), QStringLiteral("D9D9D9"));
    Style text = named("t", {}, StyleKind::text);
    text.text.fontSize = 16;
    EXPECT_EQ(StyleCatalog::detail(text), QStringLiteral("16/Auto"));
    text.text.fontSize = 32;
    text.text.lineHeight = LineHeight(LineHeightUnit::pixels, 40);
    EXPECT_EQ(StyleCatalog::detail(text), QStringLiteral("32/40"));
    text.text.fontSize = 12.5;
    text.text.lineHeight = LineHeight(LineHeightUnit::percent, 150);
    EXPECT_EQ(StyleCatalog::detail(text), QStringLiteral("12.5/150%"));
    Style effect = named("e", {}, StyleKind::effect);
    EXPECT_EQ(StyleCatalog::detail(effect), QStringLiteral("0 effects"));
    effect.effects.resize(3);
    EXPECT_EQ(StyleCatalog::detail(effect), QStringLiteral("3 effects"));
    Style grid = named("g", {}, StyleKind::grid);
    grid.grids.resize(1);
    EXPECT_EQ(StyleCatalog::detail(grid), QStringLiteral("1 guide"));
}

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    MenuPanel::Session menus{clock};
    OverlayManager overlays{clock};
    NodeID group, rectA, rectB, text;

    Fixture() {
        Document doc;
        doc.setClientID(1);
        const NodeID page = doc.pages().front();
        group = doc.create(NodeKind::group, "Group", page, std::nullopt, [](Node&) {});
        rectA = doc.create(NodeKind::rectangle, "A", page, std::nullopt,
                           [](Node& n) { n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA{0, 0, 1, 1}, 1)}); });
        rectB = doc.create(NodeKind::rectangle, "B", page, std::nullopt,
                           [](Node& n) { n.fills = Cow<std::vector<Paint>>({Paint::solid(RGBA{0, 1, 0, 1}, 1)}); });
        text = doc.create(NodeKind::text, "T", page, std::nullopt, [](Node& n) {
            TextStyle s;
            s.fontSize = 20;
            n.text = Cow<TextData>(TextData(u"Hi", s));
        });
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(std::move(doc), clock);
    }
    void settle() {
        clock->advance(0.3);
        QApplication::processEvents();
    }
    std::string add(Style s) {
        std::string id;
        editor->perform("Add", [&](Document& d) { id = addStyle(d, std::move(s)); });
        return id;
    }
};

TEST(StyleCatalog, DraftsTakeTheFirstFittingLayerOrDefaults) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.group, f.rectA});
    const Style fill = StyleCatalog::draft(*f.editor, StyleSlot::fill);
    ASSERT_EQ(fill.paints.size(), 1u);
    EXPECT_EQ(fill.paints[0].color, (RGBA{0, 0, 1, 1})) << "groups take no fills: the rectangle is the source";
    const Style stroke = StyleCatalog::draft(*f.editor, StyleSlot::stroke);
    ASSERT_EQ(stroke.paints.size(), 1u);
    EXPECT_EQ(QString::fromStdString(stroke.paints[0].color.hex()), QStringLiteral("D9D9D9"));
    const Style text = StyleCatalog::draft(*f.editor, StyleSlot::text);
    EXPECT_EQ(StyleCatalog::detail(text), QStringLiteral("12/Auto")) << "no text selected: the default";
    EXPECT_NE(fill.id, stroke.id);
    EXPECT_TRUE(fill.name.empty());
    EXPECT_EQ(fill.id.rfind("S:", 0), 0u);
}

TEST(StylesOverlay, HeightsOfListsAndRows) {
    std::vector<Style> ten;
    for (int i = 0; i < 13; ++i) {
        ten.push_back(named("c" + std::to_string(i)));
    }
    EXPECT_EQ(StylesOverlay::listHeight(StyleCatalog::folders({ten.begin(), ten.begin() + 10})) + 12, 292);
    EXPECT_EQ(StylesOverlay::listHeight(StyleCatalog::folders(ten)) + 12, 376);
    EXPECT_EQ(StylesOverlay::viewHeight(StyleCatalog::folders(ten)), 360);
    const std::vector<Style> foldered{named("A/1"), named("A/2"), named("B/1"), named("top")};
    EXPECT_EQ(StylesOverlay::listHeight(StyleCatalog::folders(foldered)), 168);
    EXPECT_EQ(StylesOverlay::viewHeight(StyleCatalog::folders(foldered)), 180);
    for (const auto& [size, height] : std::vector<std::pair<double, int>>{{9, 28}, {12, 28}, {16, 30}, {24, 32}}) {
        Style s = named("t", {}, StyleKind::text);
        s.text.fontSize = size;
        EXPECT_EQ(StylesOverlay::rowHeight(s), height) << size;
    }
}

TEST(StylesOverlay, RowsSearchPickAndMessages) {
    Fixture f;
    StylesOverlay empty(*f.editor, f.menus, f.overlays, {.slot = StyleSlot::grid});
    EXPECT_EQ(empty.message(), QStringLiteral("No guide styles."));
    ASSERT_NE(empty.createButton(), nullptr);

    Style big = named("Brand/Display/XL", {}, StyleKind::text);
    big.text.fontSize = 24;
    const std::string xl = f.add(big);
    Style small = named("Caption", {}, StyleKind::text);
    small.text.fontSize = 9;
    f.add(small);
    std::vector<std::string> picks;
    QWidget window;
    window.setGeometry(0, 0, 400, 600);
    auto* owned = new StylesOverlay(*f.editor, f.menus, f.overlays,
                                    {.slot = StyleSlot::text,
                                     .current = xl,
                                     .onPick = [&](const std::string& id) { picks.push_back(id); },
                                     .showsHeader = false},
                                    &window);
    StylesOverlay& overlay = *owned;
    EXPECT_EQ(overlay.createButton(), nullptr);
    ASSERT_EQ(overlay.rows().size(), 2u);
    ASSERT_EQ(overlay.headings().size(), 1u);
    EXPECT_EQ(overlay.headings()[0]->text(), QStringLiteral("Brand / Display"));
    const StyleRow* caption = overlay.rows()[0];
    const StyleRow* xlRow = overlay.rows()[1];
    EXPECT_EQ(caption->shownName(), QStringLiteral("Caption"));
    EXPECT_EQ(xlRow->shownName(), QStringLiteral("XL"));
    EXPECT_TRUE(xlRow->isCurrent());
    EXPECT_FALSE(caption->isCurrent());
    EXPECT_EQ(xlRow->height(), 32);
    EXPECT_DOUBLE_EQ(xlRow->nameFont().pointSizeF(), 18);
    EXPECT_DOUBLE_EQ(caption->nameFont().pointSizeF(), 11);

    overlay.setQuery(QStringLiteral("  nothing here "));
    EXPECT_EQ(overlay.message(), QStringLiteral("No styles match \u201C  nothing here \u201D."));
    overlay.setQuery(QStringLiteral("   "));
    EXPECT_EQ(overlay.rows().size(), 2u);

    overlay.setGeometry(100, 0, 240, 400);
    window.show();
    QApplication::processEvents();
    // Hovering a row shows its edit button in place of the description; an open editor keeps it.
    StyleRow* hovered = overlay.rows()[1];
    QTest::mouseMove(hovered, QPoint(40, 10));
    QApplication::processEvents();
    EXPECT_TRUE(hovered->isHovering());
    EXPECT_TRUE(hovered->editButton().isVisible());
    QTest::mouseClick(&hovered->editButton(), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(hovered->isEditing());
    QTest::mouseMove(&window, QPoint(20, 580));
    QApplication::processEvents();
    EXPECT_FALSE(hovered->isHovering());
    EXPECT_TRUE(hovered->editButton().isVisible()) << "its style editor is open";
    QTest::mouseClick(&hovered->editButton(), Qt::LeftButton);
    f.settle();

    const std::size_t steps = f.editor->undoStack().size();
    QTest::mouseClick(overlay.rows()[0], Qt::LeftButton, {}, QPoint(40, 10));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(f.editor->undoStack().size(), steps) << "a host's pick makes no step";
}

TEST(StylesOverlay, AStyleEditorOpenFromARowSurvivesItsOwnEdits) {
    Fixture f;
    Style shadow = named("Shadow", {}, StyleKind::effect);
    StyleProperties::addEffect(shadow);
    const std::string id = f.add(shadow);
    QWidget window;
    window.setGeometry(0, 0, 600, 600);
    auto* overlay = new StylesOverlay(*f.editor, f.menus, f.overlays, {.slot = StyleSlot::effect}, &window);
    overlay->setGeometry(300, 0, 240, 400);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(overlay->rows().size(), 1u);
    QPointer<StyleRow> row = overlay->rows()[0];
    QTest::mouseMove(row, QPoint(40, 10));
    QApplication::processEvents();
    QTest::mouseClick(&row->editButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(row->isEditing());
    QPointer<StyleEditor> editor;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* found = dynamic_cast<StyleEditor*>(w))
            editor = found;
    ASSERT_TRUE(editor);
    // Two descriptions typed one after the other: each is a step, and the editor stays open.
    for (const QString& typed : {QStringLiteral("Cards"), QStringLiteral("Cards and sheets")}) {
        TextInput* description = editor->descriptionInput();
        ASSERT_NE(description, nullptr);
        description->field().setFocus();
        description->field().selectAll();
        QTest::keyClicks(&description->field(), typed);
        QTest::keyClick(&description->field(), Qt::Key_Return);
        f.settle();
        ASSERT_TRUE(row) << typed.toStdString();
        EXPECT_TRUE(row->isEditing()) << typed.toStdString();
        ASSERT_TRUE(editor) << typed.toStdString();
        EXPECT_EQ(f.editor->undoStack().back().name, "Edit style");
        EXPECT_EQ(row->style().description, typed.toStdString());
    }
    // A scrub's live steps and its last step keep the editor too, and make one step.
    const std::size_t steps = f.editor->undoStack().size();
    const StyleAccess access = StyleEditor::access(*f.editor, id);
    for (double b : {5.0, 6.0}) {
        access.set(NumberEdit::Phase::live, [b](Style& s) {
            StyleProperties::editEffect(s, 0, 2, NumberEdit::to(NumberEdit::Phase::live, b));
        });
        f.settle();
    }
    access.set(NumberEdit::Phase::commit, [](Style& s) {
        StyleProperties::editEffect(s, 0, 2, NumberEdit::to(NumberEdit::Phase::commit, 7));
    });
    f.settle();
    EXPECT_TRUE(editor);
    EXPECT_TRUE(row && row->isEditing());
    EXPECT_EQ(f.editor->undoStack().size(), steps + 1);
    EXPECT_EQ(f.editor->document().styles->at(id).effects[0].radius, 7);
}

TEST(StylesOverlay, AStyleEditorStaysOpenWhenARenameMovesItsStyle) {
    const struct {
        const char* label;
        const char* renamedTo;
        std::vector<std::string> headings;
        std::size_t place;
    } cases[] = {
        {"into a folder", "Brand/Beta", {"Brand"}, 1},
        {"ahead of a style of equal order", "Aardvark", {}, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        const std::string alpha = f.add(named("Alpha"));
        const std::string id = f.add(named("Beta"));
        // Equal orders: the names alone decide.
        f.editor->perform("Order", [&](Document& d) {
            d.styles.write()[alpha].order = 0;
            d.styles.write()[id].order = 0;
        });
        QWidget window;
        window.setGeometry(0, 0, 600, 600);
        auto* overlay = new StylesOverlay(*f.editor, f.menus, f.overlays, {.slot = StyleSlot::fill}, &window);
        overlay->setGeometry(300, 0, 240, 400);
        window.show();
        QApplication::processEvents();
        ASSERT_EQ(overlay->rows().size(), 2u) << c.label;
        QPointer<StyleRow> row = overlay->rows()[1];
        ASSERT_EQ(row->style().id, id) << c.label;
        QTest::mouseMove(row, QPoint(40, 10));
        QApplication::processEvents();
        QTest::mouseClick(&row->editButton(), Qt::LeftButton);
        f.settle();
        ASSERT_TRUE(row->isEditing()) << c.label;
        QPointer<StyleEditor> editor;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* found = dynamic_cast<StyleEditor*>(w); found && found->isVisible())
                editor = found;
        ASSERT_TRUE(editor) << c.label;
        TextInput* name = editor->nameInput();
        ASSERT_NE(name, nullptr) << c.label;
        name->field().setFocus();
        name->field().selectAll();
        QTest::keyClicks(&name->field(), QString::fromUtf8(c.renamedTo));
        QTest::keyClick(&name->field(), Qt::Key_Return);
        f.settle();
        EXPECT_EQ(f.editor->document().styles->at(id).name, c.renamedTo) << c.label;
        ASSERT_TRUE(row) << c.label << ": the row goes on";
        EXPECT_TRUE(row->isEditing()) << c.label;
        EXPECT_TRUE(editor && editor->isVisible()) << c.label << ": and so does its editor";
        ASSERT_EQ(overlay->rows().size(), 2u) << c.label;
        EXPECT_EQ(overlay->rows()[c.place], row.data()) << c.label << ": in its new place";
        std::vector<std::string> headings;
        for (QLabel* heading : overlay->headings())
            headings.push_back(heading->text().toStdString());
        EXPECT_EQ(headings, c.headings) << c.label;
        // The row stands where the list puts it, below the heading when there is one.
        EXPECT_EQ(row->y(), 8 + int(c.headings.size()) * StylesOverlay::headingHeight + int(c.place) * 28)
            << c.label;
    }
}

TEST(CreateStyle, NamesAreNormalisedAndOnlyTheFirstLayerIsLinked) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.rectA, f.rectB});
    CreateStyleOverlay create(*f.editor, f.menus, f.overlays, StyleSlot::fill);
    for (const char* blank : {"", " / ", "//"}) {
        create.setName(QString::fromUtf8(blank));
        EXPECT_FALSE(create.canCreate()) << blank;
    }
    create.setName(QStringLiteral(" Brand / Primary "));
    create.setDetails(QStringLiteral("  Buttons \n"));
    ASSERT_TRUE(create.canCreate());
    const std::size_t steps = f.editor->undoStack().size();
    create.create();
    EXPECT_EQ(f.editor->undoStack().size(), steps + 1);
    EXPECT_EQ(f.editor->undoStack().back().name, "Create style");
    const std::vector<Style> made = styles(f.editor->document(), StyleKind::paint);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "Brand/Primary");
    EXPECT_EQ(made[0].description, "Buttons");
    EXPECT_EQ(f.editor->document().find(f.rectA)->fillStyle, std::optional<std::string>(made[0].id));
    EXPECT_FALSE(f.editor->document().find(f.rectB)->fillStyle.has_value()) << "only the first layer";

    f.editor->clearSelection();
    CreateStyleOverlay loose(*f.editor, f.menus, f.overlays, StyleSlot::fill);
    loose.setName(QStringLiteral("a//b/"));
    loose.create();
    const std::vector<Style> after = styles(f.editor->document(), StyleKind::paint);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].name, "a/b");
    EXPECT_EQ(QString::fromStdString(after[1].paints.at(0).color.hex()), QStringLiteral("D9D9D9"));
    EXPECT_GT(after[1].order, after[0].order);
}

TEST(StyleEditor, OneStepPerScrubDeletedByUndoAndBackByRedo) {
    Fixture f;
    Style shadow = named("Shadow", {}, StyleKind::effect);
    StyleProperties::addEffect(shadow);
    const std::string id = f.add(shadow);
    StyleEditor editor(*f.editor, f.menus, f.overlays, id);
    EXPECT_EQ(editor.title(), QStringLiteral("Edit effect style"));
    const StyleAccess access = StyleEditor::access(*f.editor, id);
    const std::size_t steps = f.editor->undoStack().size();
    for (double b : {5.0, 6.0, 7.0}) {
        access.set(NumberEdit::Phase::live, [b](Style& s) {
            StyleProperties::editEffect(s, 0, 2, NumberEdit::to(NumberEdit::Phase::live, b));
        });
    }
    access.set(NumberEdit::Phase::commit,
               [](Style& s) { StyleProperties::editEffect(s, 0, 2, NumberEdit::to(NumberEdit::Phase::commit, 8)); });
    EXPECT_EQ(f.editor->undoStack().size(), steps + 1);
    EXPECT_EQ(f.editor->undoStack().back().name, "Edit style");
    EXPECT_EQ(access.get()->effects[0].radius, 8);

    StyleEditor::rename(*f.editor, id, QStringLiteral(" / "));
    EXPECT_EQ(access.get()->name, "Shadow") << "a name that normalises to nothing is ignored";
    StyleEditor::rename(*f.editor, id, QStringLiteral("Icons / Arrow"));
    EXPECT_EQ(access.get()->name, "Icons/Arrow");
    StyleEditor::describe(*f.editor, id, QStringLiteral(" as typed "));
    EXPECT_EQ(access.get()->description, " as typed ");

    // A new style deleted by undo, then brought back by redo.
    Style fresh = named("Fresh", {}, StyleKind::grid);
    const std::string freshID = f.add(fresh);
    StyleEditor freshEditor(*f.editor, f.menus, f.overlays, freshID);
    EXPECT_FALSE(freshEditor.showsDeleted());
    f.editor->undo();
    f.settle();
    EXPECT_TRUE(freshEditor.showsDeleted());
    EXPECT_EQ(freshEditor.title(), QStringLiteral("Edit style"));
    f.editor->redo();
    f.settle();
    EXPECT_FALSE(freshEditor.showsDeleted());
    EXPECT_EQ(freshEditor.title(), QStringLiteral("Edit guide style"));
}

TEST(StyleEditor, ItsSizeFieldShowsWhereAScrubLeftTheStyle) {
    Fixture f;
    Style heading = named("Heading", {}, StyleKind::text);
    heading.text.fontSize = 28;
    const std::string id = f.add(heading);
    NodeID second{};
    f.editor->perform("Link", [&](Document& d) {
        second = d.create(NodeKind::text, "T2", d.pages().front(), std::nullopt,
                          [](Node& n) { n.text = Cow<TextData>(TextData(u"Yo", TextStyle{})); });
        for (const NodeID layer : {f.text, second}) {
            applyStyle(d, id, layer, StyleSlot::text);
        }
    });
    QWidget window;
    window.setGeometry(0, 0, 300, 600);
    auto* editor = new StyleEditor(*f.editor, f.menus, f.overlays, id, &window);
    editor->setGeometry(0, 0, 240, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    f.settle();
    // A rebuilt form leaves its old fields hidden until they go: the one shown is the form's.
    const auto sizeField = [&]() -> NumberField* {
        for (QWidget* each : editor->findChildren<QWidget*>()) {
            if (auto* size = dynamic_cast<FontSizeField*>(each); size && size->isVisibleTo(editor)) {
                return &size->field();
            }
        }
        return nullptr;
    };
    NumberField* field = sizeField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->shownText(), QStringLiteral("28"));

    // Alt held over the field, dragged right in two moves with a pause between, then let go.
    const QPoint from(field->width() / 2, NumberField::height / 2);
    QTest::mouseMove(field, from);
    QTest::keyPress(&field->textField(), Qt::Key_Alt, Qt::AltModifier);
    QTest::mousePress(field, Qt::LeftButton, Qt::AltModifier, from);
    for (const int dx : {4, 8}) {
        QTest::mouseMove(field, from + QPoint(dx, 0));
        f.settle();
    }
    QTest::mouseRelease(field, Qt::LeftButton, {}, from + QPoint(8, 0));
    QTest::keyRelease(&field->textField(), Qt::Key_Alt);
    f.settle();

    const double size = f.editor->document().styles->at(id).text.fontSize;
    ASSERT_NE(size, 28) << "the scrub changed the style";
    for (const NodeID layer : {f.text, second}) {
        EXPECT_EQ((*f.editor->document().find(layer)->text)->style.fontSize, size);
    }
    field = sizeField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->shownText(), QString::number(size)) << "the field shows the style's size";
}

TEST(StyleProperties, ChangesThroughARecordingAccess) {
    Fixture f;
    struct Call {
        NumberEdit::Phase phase;
        Style after;
    };
    Style stored = named("Grid", {}, StyleKind::grid);
    stored.grids.resize(3);
    stored.grids[0].gutter = 1;
    stored.grids[1].gutter = 2;
    stored.grids[2].gutter = 3;
    std::vector<Call> calls;
    StyleAccess recording{.get = [&]() -> std::optional<Style> { return stored; },
                          .set = [&](NumberEdit::Phase phase, const std::function<void(Style&)>& change) {
                              change(stored);
                              calls.push_back({phase, stored});
                          }};
    StyleProperties view(*f.editor, f.menus, f.overlays, StyleKind::grid, recording);
    recording.set(NumberEdit::Phase::commit, [](Style& s) { StyleProperties::removeGrid(s, 0); });
    ASSERT_EQ(stored.grids.size(), 2u);
    EXPECT_EQ(stored.grids[0].gutter, 2);
    EXPECT_EQ(stored.grids[1].gutter, 3);
    StyleProperties::removeGrid(stored, 7); // a position no longer in the list
    EXPECT_EQ(stored.grids.size(), 2u);

    const struct {
        double typed;
        std::int64_t count;
    } counts[] = {{0.4, 1}, {2.5, 3}, {7, 7}};
    for (const auto& c : counts) {
        StyleProperties::editCount(stored, 0, NumberEdit::to(NumberEdit::Phase::commit, c.typed));
        EXPECT_EQ(stored.grids[0].count, c.count) << c.typed;
    }
    StyleProperties::editGutter(stored, 0, NumberEdit::to(NumberEdit::Phase::commit, -5));
    EXPECT_EQ(stored.grids[0].gutter, 0);

    Style colour = named("C");
    StyleProperties::changeLastPaint(colour, [](Paint& p) { p.opacity = 0.5; });
    ASSERT_EQ(colour.paints.size(), 1u);
    EXPECT_EQ(colour.paints[0].color, RGBA::black());
    colour.paints.push_back(Paint::solid(RGBA::white(), 1));
    StyleProperties::changeLastPaint(colour, [](Paint& p) { p.opacity = 0.25; });
    EXPECT_EQ(colour.paints[0].opacity, 0.5) << "only the last paint is edited";
    EXPECT_EQ(colour.paints[1].opacity, 0.25);

    Style text = named("T", {}, StyleKind::text);
    StyleProperties::editSize(text, NumberEdit::to(NumberEdit::Phase::commit, 0));
    EXPECT_EQ(text.text.fontSize, 1);
    StyleProperties::pickFamily(text, QStringLiteral("No Such Family 9"));
    EXPECT_EQ(text.text.fontStyle, "Regular") << "no listed styles: Regular";
}

/// The view's widgets of a type that has no meta-object of its own (findChildren would match its base).
template <typename T> std::vector<T*> widgetsOf(const QWidget& view) {
    std::vector<T*> out;
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<T*>(w)) {
            out.push_back(t);
        }
    }
    return out;
}

TEST(StyleProperties, EffectRowsHaveAKindMenuAndShadersTheirParameters) {
    Fixture f;
    Style stored = named("Effects", {}, StyleKind::effect);
    StyleProperties::addEffect(stored);
    Effect shader;
    shader.kind = EffectKind::shader;
    shader.setShaderSettings(ShaderSettings(ShaderKind::waves));
    stored.effects.push_back(shader);
    std::vector<NumberEdit::Phase> phases;
    StyleAccess recording{.get = [&]() -> std::optional<Style> { return stored; },
                          .set = [&](NumberEdit::Phase phase, const std::function<void(Style&)>& change) {
                              change(stored);
                              phases.push_back(phase);
                          }};
    StyleProperties view(*f.editor, f.menus, f.overlays, StyleKind::effect, recording);
    const auto kinds = widgetsOf<MenuField<EffectChoice>>(view);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0]->options().title, QStringLiteral("Drop shadow"));
    EXPECT_EQ(kinds[1]->options().title, EffectEdits::displayTitle(shader));
    EXPECT_EQ(widgetsOf<ShaderParameters>(view).size(), 1u) << "the shader shows its parameters";
    int letters = 0;
    for (NumberField* field : widgetsOf<NumberField>(view)) {
        letters += field->options().label == QStringLiteral("X") ? 1 : 0;
    }
    EXPECT_EQ(letters, 1) << "X, Y, B and S only for the shadow";

    // The first row's menu turns the shadow into a layer blur, one commit.
    const auto& options = kinds[0]->options().options;
    const auto blur = std::find_if(options.begin(), options.end(), [](const auto& o) {
        return o.value == EffectChoice::effect(EffectKind::layerBlur);
    });
    ASSERT_NE(blur, options.end());
    kinds[0]->options().onSelect(blur->value);
    ASSERT_EQ(phases, std::vector<NumberEdit::Phase>{NumberEdit::Phase::commit});
    EXPECT_EQ(stored.effects[0].kind, EffectKind::layerBlur);
    EXPECT_EQ(stored.effects[1].kind, EffectKind::shader) << "the other row is left alone";

    // A shader change reaches only a shader still at its position.
    const auto speed = [](ShaderSettings& settings) { settings.kind = ShaderKind::spiral; };
    StyleProperties::editShader(stored, 0, speed);
    EXPECT_EQ(stored.effects[0].kind, EffectKind::layerBlur);
    EXPECT_FALSE(stored.effects[0].shader.has_value());
    StyleProperties::editShader(stored, 1, speed);
    EXPECT_EQ(stored.effects[1].shaderSettings().kind, ShaderKind::spiral);
    StyleProperties::editShader(stored, 9, speed);
    StyleProperties::chooseEffect(stored, 9, EffectChoice::effect(EffectKind::noise));
    EXPECT_EQ(stored.effects.size(), 2u);
}

TEST(StyleProperties, GuideRowsUseTheGuideSectionsTitles) {
    Fixture f;
    Style stored = named("Guides", {}, StyleKind::grid);
    StyleProperties::addGrid(stored);
    stored.grids[0].pattern = LayoutGridPattern::columns;
    StyleAccess access{.get = [&]() -> std::optional<Style> { return stored; }, .set = {}};
    StyleProperties view(*f.editor, f.menus, f.overlays, StyleKind::grid, access);
    const auto patterns = widgetsOf<MenuField<LayoutGridPattern>>(view);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0]->options().title, GridEdits::patternTitle(LayoutGridPattern::columns));
    ASSERT_EQ(patterns[0]->options().options.size(), GridEdits::patternOptions().size());
    for (std::size_t i = 0; i < GridEdits::patternOptions().size(); ++i) {
        EXPECT_EQ(patterns[0]->options().options[i].title, GridEdits::patternOptions()[i].title);
    }
}

// ---- Previews

TEST(StylePreviews, GuideBandsAndGridLines) {
    LayoutGrid three;
    three.pattern = LayoutGridPattern::columns;
    three.count = 3;
    const std::vector<QRectF> bands = GuidePreview::bands(three, 112, 88);
    ASSERT_EQ(bands.size(), 3u);
    const double xs[] = {6, 40.6667, 75.3333};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(bands[i].x(), xs[i], 0.001);
        EXPECT_NEAR(bands[i].width(), 92.0 / 3, 0.001);
        EXPECT_EQ(bands[i].height(), 88);
    }
    LayoutGrid one = three;
    one.count = 1;
    ASSERT_EQ(GuidePreview::bands(one, 112, 88).size(), 1u);
    EXPECT_EQ(GuidePreview::bands(one, 112, 88)[0], QRectF(6, 0, 100, 88));

    // Rows at 88 points: from 20 bands on the 4-point gap would leave bands of 0 points or less.
    LayoutGrid rows;
    rows.pattern = LayoutGridPattern::rows;
    for (std::int64_t n : {19, 20, 23, 100}) {
        rows.count = n;
        const std::vector<QRectF> b = GuidePreview::bands(rows, 112, 88);
        EXPECT_EQ(b.size(), std::size_t(std::min<std::int64_t>(n, 24)));
        for (const QRectF& r : b) {
            EXPECT_GE(r.height(), 1 - 1e-9) << n;
        }
        EXPECT_LE(b.back().bottom(), 88 - 6 + 1e-9) << n;
    }

    LayoutGrid grid;
    grid.sectionSize = 4;
    EXPECT_EQ(GuidePreview::gridLines(grid, 12), (std::vector<double>{0, 4, 8, 12}));
    grid.sectionSize = 20;
    EXPECT_EQ(GuidePreview::gridLines(grid, 25), (std::vector<double>{0, 10, 20}));
}

TEST(StylePreviews, GuideGrabsMatchTheBandsAtRatiosOneAndTwo) {
    LayoutGrid three;
    three.pattern = LayoutGridPattern::columns;
    three.count = 3;
    three.color = RGBA{1, 0, 0, 1};
    GuidePreview preview({three});
    preview.resize(112, 88);
    for (double ratio : {1.0, 2.0}) {
        QImage image(QSize(112, 88) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        preview.render(&image);
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        for (double x : {8.0, 45.0, 80.0}) {
            EXPECT_EQ(at(x, 44), QColor(Qt::red)) << "inside a band at " << x << " ratio " << ratio;
        }
        for (double x : {38.0, 73.0}) {
            EXPECT_EQ(at(x, 44), QColor(Qt::white)) << "between bands at " << x << " ratio " << ratio;
        }
    }
}

TEST(StylePreviews, TextSampleInTheResolvedFontAndTracking) {
    TextStyle big;
    big.fontSize = 100;
    EXPECT_EQ(StylePreview::sampleSize(big), 44);
    TextStyle tiny;
    tiny.fontSize = 4;
    EXPECT_EQ(StylePreview::sampleSize(tiny), 8);
    TextStyle tracked;
    tracked.fontSize = 60;
    tracked.letterSpacing.unit = LetterSpacingUnit::percent;
    tracked.letterSpacing.value = 10;
    EXPECT_NEAR(StylePreview::tracking(tracked), 4.4, 1e-9);
    TextStyle upper;
    upper.textCase = TextCase::upper;
    EXPECT_EQ(StylePreview::sampleText(upper), QStringLiteral("RAG 123"));
    upper.textCase = TextCase::title;
    EXPECT_EQ(StylePreview::sampleText(upper), QStringLiteral("Rag 123"));

    // Resolution: once per family and style, case ignored; an unknown family falls back.
    const int before = StyleFonts::resolutions();
    const QFont a = StyleFonts::font(QStringLiteral("Inter"), QStringLiteral("bold"), 12);
    const QFont b = StyleFonts::font(QStringLiteral("Inter"), QStringLiteral("bold"), 30);
    EXPECT_EQ(StyleFonts::resolutions(), before + 1);
    EXPECT_EQ(a.styleName(), QStringLiteral("Bold"));
    EXPECT_EQ(b.styleName(), a.styleName());
    const QFont unknown = StyleFonts::font(QStringLiteral("No Such Family 3"), QStringLiteral("Bold"), 12);
    EXPECT_NE(unknown.family(), QStringLiteral("No Such Family 3"));

    // The band draws the sample in that font: compare with a reference drawn by hand.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor(Document(), clock);
    Style style(makeUID("S"), StyleKind::text, "Body");
    style.text.fontFamily = "Inter";
    style.text.fontStyle = "Bold";
    style.text.fontSize = 20;
    StylePreview preview(editor, style);
    preview.resize(240, StylePreview::bandHeight);
    for (double ratio : {1.0, 2.0}) {
        QImage shown(QSize(240, 144) * ratio, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(ratio);
        shown.fill(Qt::transparent);
        preview.render(&shown);
        // Compare ink extents: the same text in the same font covers the same columns.
        const auto inkColumns = [](const QImage& img) {
            const QColor bg = img.pixelColor(1, 1);
            int first = img.width(), last = -1;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    if (img.pixelColor(x, y) != bg) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                }
            }
            return std::pair(first, last);
        };
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(shown.pixelColor(1, 1));
        {
            QPainter p(&drawn);
            p.setFont(StylePreview::sampleFont(style.text));
            p.setPen(Qt::black);
            p.drawText(QRectF(16, 0, 240 - 32, 144), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Rag 123"));
        }
        const auto [shownFirst, shownLast] = inkColumns(shown);
        const auto [refFirst, refLast] = inkColumns(drawn);
        EXPECT_NEAR(shownFirst, refFirst, 1) << ratio;
        EXPECT_NEAR(shownLast, refLast, 1) << ratio;
        EXPECT_GT(shownLast - shownFirst, 40 * ratio) << "a real sample was drawn";
    }
}

TEST(StylePreviews, TheEffectCardShowsOnlyVisibleEffects) {
    Effect shadow;
    shadow.kind = EffectKind::dropShadow;
    shadow.color = RGBA{0, 0, 0, 1};
    shadow.offset = Point{0, 20};
    shadow.radius = 0;
    const QImage bare = StylePreview::effectCard({}, 1);
    const QImage shadowed = StylePreview::effectCard({shadow}, 1);
    Effect hidden = shadow;
    hidden.visible = false;
    const QImage hiddenCard = StylePreview::effectCard({hidden}, 1);
    // Below the card's bottom edge (40 + 64) the shadow shows, and only when visible.
    EXPECT_EQ(bare.pixelColor(84, 110).alpha(), 0);
    EXPECT_GT(shadowed.pixelColor(84, 110).alpha(), 200);
    EXPECT_EQ(hiddenCard.pixelColor(84, 110).alpha(), 0);
    EXPECT_EQ(StylePreview::effectCard({shadow}, 2).width(), bare.width() * 2);
}

TEST(StylePreviews, TheEffectCardShowsAShadersPictureInsideTheCard) {
    Effect shader;
    shader.kind = EffectKind::shader;
    shader.setShaderSettings(ShaderSettings(ShaderKind::meshGradient));
    for (const double ratio : {1.0, 2.0}) {
        const QImage bare = StylePreview::effectCard({}, ratio);
        const QImage shaded = StylePreview::effectCard({shader}, ratio);
        ASSERT_EQ(shaded.size(), bare.size());
        // Inside the card (40 + 88 by 40 + 64 points) the white paper gives way to the picture.
        int changed = 0;
        for (int y = 45; y < 100; y += 5) {
            for (int x = 45; x < 124; x += 5) {
                const QPoint at(int(x * ratio), int(y * ratio));
                changed += shaded.pixelColor(at) != bare.pixelColor(at) ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 50) << ratio;
        EXPECT_EQ(shaded.pixelColor(int(10 * ratio), int(10 * ratio)).alpha(), 0) << "nothing outside the card";
        Effect hidden = shader;
        hidden.visible = false;
        EXPECT_EQ(StylePreview::effectCard({hidden}, ratio), bare) << "a hidden shader shows nothing";
    }
}

} // namespace stylestest
