// The prompt sheet's text fields, as a person sees them: each sits in a visible box.

#include "ui/controls/PromptSheet.h"
#include "ui/controls/FormTextField.h"

#include <QDir>
#include <QImage>
#include <QPointer>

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

} // namespace promptsheettest
