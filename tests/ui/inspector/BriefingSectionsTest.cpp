// The brief's sections in the Design tab with nothing selected: shown on the briefing page only,
// edited by clicks, typing and drags, each edit one undo step, and following undo, redo and changes
// made by others.

#include "ui/inspector/BriefingSections.h"

#include "InspectorColumn.h"
#include "core/model/MoodboardSource.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Sliders.h"
#include "ui/controls/TextArea.h"
#include "ui/controls/TextInput.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

namespace inspectortest {

using namespace pelto;
using pelto::test::InspectorColumn;
using Text = BriefingSections::Text;
using List = BriefingSections::List;

namespace {

struct BriefColumn : InspectorColumn {
    BriefingSections& sections = panel->briefing();
    NodeID firstPage = editor.currentPage();

    /// Opens the briefing page, as the Pages list's "Briefing page" does, and lets the column follow.
    NodeID openBriefing() {
        editor.openBriefing();
        settle();
        return *editor.briefingPage();
    }
    [[nodiscard]] const Briefing& brief() const {
        return **editor.document().find(*editor.briefingPage())->briefing;
    }
    void click(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
        settle();
    }
    void clickText(Text which) {
        QWidget& viewport = *sections.textField(which).editor().viewport();
        QTest::mouseClick(&viewport, Qt::LeftButton, {}, viewport.rect().center());
    }
};

} // namespace

TEST(BriefingSections, TheBriefShowsOnTheBriefingPageAndNowhereElse) {
    BriefColumn c;
    SectionSlot& slot = c.panel->designTab().slot(DesignSection::briefing);
    c.settle();
    EXPECT_FALSE(c.sections.isVisible()) << "a document without a brief";
    EXPECT_EQ(slot.height(), 0);

    const NodeID page = c.openBriefing();
    c.editor.editBriefing("Fill", false, [](Briefing& b) {
        b.goal = "A launch page";
        b.audience = "Designers";
        b.feel[0].value = 0.2;
        b.musts = {"Readable", "Fast"};
        b.mustNots = {"Stock photos"};
    });
    c.editor.perform("Board", [&](Document& d) {
        d.create(NodeKind::frame, "Walls", page, std::nullopt, [](Node& n) {
            MoodboardSource source;
            source.link = MoodboardLink(MoodboardService::arena, "walls");
            source.title = "Colour studies";
            n.moodboard = Cow<MoodboardSource>(source);
        });
    });
    c.settle();
    ASSERT_TRUE(c.sections.isVisible());
    EXPECT_GT(slot.height(), 0);
    EXPECT_EQ(c.sections.textField(Text::goal).text(), QStringLiteral("A launch page"));
    EXPECT_EQ(c.sections.textField(Text::audience).text(), QStringLiteral("Designers"));
    EXPECT_EQ(c.sections.textField(Text::success).text(), QString());
    ASSERT_EQ(c.sections.feelCount(), 4u);
    EXPECT_DOUBLE_EQ(c.sections.feelSlider(0).slider().value(), 0.2);
    EXPECT_EQ(c.sections.feelSlider(0).toolTip(), QStringLiteral("Warm \u2026 Cool"));
    const std::vector<TextInput*> musts = c.sections.listRows(List::musts);
    ASSERT_EQ(musts.size(), 2u);
    EXPECT_EQ(musts[1]->field().text(), QStringLiteral("Fast"));
    ASSERT_EQ(c.sections.listRows(List::mustNots).size(), 1u);
    ASSERT_EQ(c.sections.referenceLabels().size(), 1u);
    EXPECT_TRUE(c.sections.referenceLabels()[0]->text().startsWith(
        QStringLiteral("Are.na \u201cColour studies\u201d (0 images, layer ")));
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.panel->grab(QRect(0, 0, c.panel->width(), 1500))
        .save(QStringLiteral(PELTO_UI_PICTURES "/briefing-sections.png"));

    c.editor.setCurrentPage(c.firstPage);
    c.settle();
    EXPECT_FALSE(c.sections.isVisible()) << "another page";
    EXPECT_EQ(slot.height(), 0);
    c.editor.setCurrentPage(page);
    c.settle();
    EXPECT_TRUE(c.sections.isVisible());
}

TEST(BriefingSections, TypingIsLiveAndLeavingTheFieldCommitsOneStepThatUndoReverts) {
    BriefColumn c;
    c.openBriefing();
    const std::size_t steps = c.editor.undoStack().size();
    const std::int64_t version = c.brief().version;

    c.clickText(Text::goal);
    QTest::keyClicks(&c.sections.textField(Text::goal).editor(), QStringLiteral("Hello"));
    EXPECT_EQ(c.brief().goal, "Hello") << "written while typing";
    EXPECT_TRUE(c.editor.isEditing());
    // What the application does before every key press: the typed step stays open.
    EXPECT_FALSE(c.editor.closeStrayTransaction());
    QTest::keyClicks(&c.sections.textField(Text::goal).editor(), QStringLiteral(" you"));
    c.settle();
    EXPECT_EQ(c.sections.textField(Text::goal).text(), QStringLiteral("Hello you")) << "nothing rebuilt";
    EXPECT_EQ(c.editor.undoStack().size(), steps);

    // Tab moves on to the audience: the goal's editing ends.
    QTest::keyClick(&c.sections.textField(Text::goal).editor(), Qt::Key_Tab);
    c.settle();
    EXPECT_FALSE(c.editor.isEditing());
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(c.editor.undoName(), "Briefing goal");
    EXPECT_EQ(c.brief().goal, "Hello you");
    EXPECT_EQ(c.brief().version, version + 1);
    EXPECT_TRUE(c.sections.textField(Text::audience).isEditing());

    c.editor.undo();
    c.settle();
    EXPECT_EQ(c.brief().goal, "");
    EXPECT_EQ(c.sections.textField(Text::goal).text(), QString());
    c.editor.redo();
    c.settle();
    EXPECT_EQ(c.sections.textField(Text::goal).text(), QStringLiteral("Hello you"));

    // Esc drops what was typed since the field took the focus.
    c.clickText(Text::goal);
    QTest::keyClicks(&c.sections.textField(Text::goal).editor(), QStringLiteral("!!"));
    EXPECT_EQ(c.brief().goal, "Hello you!!");
    QTest::keyClick(&c.sections.textField(Text::goal).editor(), Qt::Key_Escape);
    c.settle();
    EXPECT_EQ(c.brief().goal, "Hello you");
    EXPECT_EQ(c.sections.textField(Text::goal).text(), QStringLiteral("Hello you"));
    EXPECT_FALSE(c.editor.isEditing());
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
}

TEST(BriefingSections, TheFieldsFollowChangesMadeByOthers) {
    BriefColumn c;
    const NodeID page = c.openBriefing();
    // An agent's write, as the briefing tool makes it: one step on the page's brief.
    c.editor.perform("Agent: Briefing", [&](Document& d) {
        d.mutate(page, [](Node& n) {
            Briefing brief = **n.briefing;
            brief.success = "Sign-ups double";
            brief.mustNots = {"Dark patterns"};
            brief.feel[3].value = 0.9;
            n.briefing = Cow<Briefing>(brief);
        });
    });
    c.settle();
    EXPECT_EQ(c.sections.textField(Text::success).text(), QStringLiteral("Sign-ups double"));
    ASSERT_EQ(c.sections.listRows(List::mustNots).size(), 1u);
    EXPECT_EQ(c.sections.listRows(List::mustNots)[0]->field().text(), QStringLiteral("Dark patterns"));
    EXPECT_DOUBLE_EQ(c.sections.feelSlider(3).slider().value(), 0.9);
}

TEST(BriefingSections, AMustIsAddedEditedAndRemovedOneStepEach) {
    BriefColumn c;
    c.openBriefing();
    const std::size_t steps = c.editor.undoStack().size();
    InspectorSection& musts = c.sections.listSection(List::musts);
    ASSERT_TRUE(musts.isAddMode()) << "an empty list: the whole header adds";

    c.click(musts.header());
    ASSERT_EQ(c.sections.listRows(List::musts).size(), 1u) << "a row to type the new must in";
    FieldTextField* typed = &c.sections.listRows(List::musts)[0]->field();
    EXPECT_TRUE(typed->hasFocus());
    QTest::keyClicks(typed, QStringLiteral("Readable"));
    QTest::keyClick(typed, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.brief().musts, std::vector<std::string>{"Readable"});
    EXPECT_EQ(c.editor.undoName(), "Add must");
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    ASSERT_EQ(c.sections.listRows(List::musts).size(), 1u);
    EXPECT_EQ(c.sections.listRows(List::musts)[0]->field().text(), QStringLiteral("Readable"));

    FieldTextField& row = c.sections.listRows(List::musts)[0]->field();
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.rect().center());
    QTest::keyClick(&row, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&row, QStringLiteral("Legible"));
    QTest::keyClick(&row, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.brief().musts, std::vector<std::string>{"Legible"});
    EXPECT_EQ(c.editor.undoName(), "Edit must");

    QWidget* remove = c.sections.removeButton(List::musts, 0);
    ASSERT_NE(remove, nullptr);
    c.click(*remove);
    EXPECT_TRUE(c.brief().musts.empty());
    EXPECT_EQ(c.editor.undoName(), "Remove must");
    EXPECT_EQ(c.editor.undoStack().size(), steps + 3);
    EXPECT_TRUE(musts.isAddMode());
    EXPECT_TRUE(c.sections.listRows(List::musts).empty());

    // A must-not that is left empty adds nothing.
    c.click(c.sections.listSection(List::mustNots).header());
    ASSERT_EQ(c.sections.listRows(List::mustNots).size(), 1u);
    c.clickText(Text::goal);
    c.settle();
    EXPECT_TRUE(c.sections.listRows(List::mustNots).empty());
    EXPECT_EQ(c.editor.undoStack().size(), steps + 3);
}

TEST(BriefingSections, AFeelDragIsLiveAndOneStepAtRelease) {
    BriefColumn c;
    c.openBriefing();
    const std::size_t steps = c.editor.undoStack().size();
    const std::int64_t version = c.brief().version;
    MiniSlider& slider = c.sections.feelSlider(1).slider();
    const QPoint from(static_cast<int>(slider.xOf(0.5)), slider.height() / 2);
    const QPoint to(static_cast<int>(slider.xOf(1.0)), slider.height() / 2);

    QTest::mouseMove(&slider, from);
    QTest::mousePress(&slider, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(&slider, from + (to - from) * i / 10);
    }
    EXPECT_GT(c.brief().feel[1].value, 0.9) << "live while dragged";
    EXPECT_TRUE(c.editor.isEditing());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);
    c.settle();
    EXPECT_FALSE(c.editor.isEditing());
    EXPECT_EQ(c.editor.undoStack().size(), steps + 1);
    EXPECT_EQ(c.editor.undoName(), "Briefing feel");
    EXPECT_EQ(c.brief().version, version + 1);
    EXPECT_DOUBLE_EQ(c.brief().feel[1].value, 1.0);
    EXPECT_DOUBLE_EQ(slider.value(), 1.0);

    c.editor.undo();
    c.settle();
    EXPECT_DOUBLE_EQ(c.brief().feel[1].value, 0.5);
    EXPECT_DOUBLE_EQ(slider.value(), 0.5) << "the slider follows the undo";
}

} // namespace inspectortest
