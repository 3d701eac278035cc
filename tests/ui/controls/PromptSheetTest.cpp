// The prompt sheet's text fields, as a person sees them: each sits in a visible box.

#include "ui/controls/PromptSheet.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace promptsheettest {

using namespace pelto;

// The field's own base is clear, so what shows just inside its left edge is the box under it; without
// a box it is the sheet's background.
TEST(PromptSheet, EveryFieldShowsABox) {
    struct Case {
        const char* name;
        std::vector<PromptSheet::Field> fields;
    };
    const Case cases[] = {
        {"two fields with numbers", {{"Small nudge", "1"}, {"Big nudge", "10"}}},
        {"an empty field and one with text", {{"Find", ""}, {"Replace with", "Other words"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<PromptSheet> sheet = PromptSheet::run(nullptr, "Prompt", "A line of help.", c.fields, {},
                                                       {QStringLiteral("Save")}, {});
        ASSERT_TRUE(sheet);
        const QImage picture = sheet->grab().toImage();
        QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
        picture.save(QStringLiteral(PELTO_UI_PICTURES "/prompt-sheet-") + QString::number(&c - cases) +
                     QStringLiteral(".png"));
        const QColor background = picture.pixelColor(2, 2);
        for (int i = 0; i < int(c.fields.size()); ++i) {
            const FormTextField& field = sheet->field(i);
            const QPoint inside = field.mapTo(sheet.data(), QPoint(1, 2)) * picture.devicePixelRatio();
            EXPECT_NE(picture.pixelColor(inside), background) << "field " << i;
        }
        sheet->close();
    }
}

// How each way of ending a prompt is reported: the caller's buttons by position, "Cancel", Escape and
// Return as none when the caller gave no button, the texts as typed and the check boxes as left.
TEST(PromptSheet, RunReportsTheButtonAndTheValues) {
    struct Case {
        const char* name;
        std::vector<PromptSheet::Field> fields;
        std::vector<PromptSheet::Check> checks;
        QStringList buttons;
        std::function<void(PromptSheet&)> act;
        std::optional<int> button;
        std::vector<QString> values;
        std::vector<bool> checked;
    };
    const auto press = [](int index) {
        return [index](PromptSheet& sheet) { QTest::mouseClick(&sheet.button(index), Qt::LeftButton); };
    };
    const auto key = [](Qt::Key k) { return [k](PromptSheet& sheet) { QTest::keyClick(&sheet, k); }; };
    const Case cases[] = {
        {"no buttons: Return is Cancel", {{"Name", "a"}}, {}, {}, key(Qt::Key_Return), std::nullopt, {}, {}},
        {"no buttons: Return in the field is Cancel too",
         {{"Name", "a"}},
         {},
         {},
         [](PromptSheet& sheet) { QTest::keyClick(&sheet.field(0), Qt::Key_Return); },
         std::nullopt,
         {},
         {}},
        {"no fields, first button", {}, {}, {"OK"}, press(0), 0, {}, {}},
        {"second of two buttons",
         {{"Name", "x"}},
         {{"Keep", true}},
         {"One", "Two"},
         press(1),
         1,
         {"x"},
         {true}},
        {"Cancel", {{"Name", "x"}}, {}, {"One", "Two"}, press(2), std::nullopt, {}, {}},
        {"Escape", {{"Name", "x"}}, {}, {"One"}, key(Qt::Key_Escape), std::nullopt, {}, {}},
        {"Return presses the first",
         {},
         {{"Off", false}, {"On", true}},
         {"One", "Two"},
         key(Qt::Key_Return),
         0,
         {},
         {false, true}},
        {"typed text kept as typed",
         {{"Find", "old"}},
         {},
         {"Go"},
         [](PromptSheet& sheet) {
             QTest::keyClicks(&sheet.field(0), QStringLiteral("  two words "));
             QTest::mouseClick(&sheet.button(0), Qt::LeftButton);
         },
         0,
         {"  two words "},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        std::optional<PromptSheet::Result> got;
        PromptSheet* sheet = PromptSheet::run(nullptr, "Prompt", "", c.fields, c.checks, c.buttons,
                                              [&](std::optional<PromptSheet::Result> r) {
                                                  ++calls;
                                                  got = std::move(r);
                                              });
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->buttonCount(), c.buttons.size() + 1);
        c.act(*sheet);
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(got.has_value(), c.button.has_value());
        if (got) {
            EXPECT_EQ(got->button, *c.button);
            EXPECT_EQ(got->values, c.values);
            EXPECT_EQ(got->checks, c.checked);
        }
    }
}

TEST(PromptSheet, PickNeedsASelectedRow) {
    const QStringList rows{QStringLiteral("First"), QStringLiteral("Second"),
                           QStringLiteral("A very long version name ") + QString(80, QLatin1Char('x')) +
                               QStringLiteral(" that ends here")};
    {
        std::vector<std::pair<int, int>> got;
        PromptSheet* sheet = PromptSheet::pick(nullptr, "Pick", "", rows, {"Open", "Compare"},
                                               [&](int b, int r) { got.emplace_back(b, r); });
        ASSERT_NE(sheet->list(), nullptr);
        EXPECT_EQ(sheet->list()->size(), QSize(400, 224));
        EXPECT_EQ(sheet->list()->textElideMode(), Qt::ElideMiddle);
        QTest::mouseClick(&sheet->button(1), Qt::LeftButton);
        EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 0}}));
    }
    {
        int calls = 0;
        PromptSheet* sheet =
            PromptSheet::pick(nullptr, "Pick", "", rows, {"Open"}, [&](int, int) { ++calls; });
        sheet->list()->clearSelection();
        QTest::mouseClick(&sheet->button(0), Qt::LeftButton);
        EXPECT_EQ(calls, 0) << "no row selected: the button does nothing";
    }
    {
        int calls = 0;
        PromptSheet* sheet = PromptSheet::pick(nullptr, "Pick", "", {}, {"Open"}, [&](int, int) { ++calls; });
        QTest::keyClick(sheet, Qt::Key_Return);
        EXPECT_EQ(calls, 0) << "an empty list has nothing to pick";
    }
}

} // namespace promptsheettest
