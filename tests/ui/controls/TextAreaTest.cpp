// The multi-line text input: as tall as its wrapped text within its line limits, typed changes and
// the end of the editing reported, Esc handing the focus back, and the owner's text shown without a
// report.

#include "ui/controls/TextArea.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace textareatest {

using namespace pelto;

struct Form {
    QWidget window;
    TextArea* area;
    QLineEdit* other;
    std::vector<QString> changes;
    int ends = 0;
    int cancels = 0;

    Form() {
        window.setGeometry(0, 0, 240, 600);
        auto* column = new QVBoxLayout(&window);
        area = new TextArea;
        other = new QLineEdit;
        column->addWidget(area);
        column->addWidget(other);
        column->addStretch(1);
        area->onChange = [this](const QString& text) { changes.push_back(text); };
        area->onEnd = [this] { ++ends; };
        area->onCancel = [this] { ++cancels; };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    [[nodiscard]] int lineHeight() const { return area->editor().fontMetrics().lineSpacing(); }
};

TEST(TextArea, GrowsWithItsTextBetweenItsLineLimits) {
    Form f;
    const int padding = 2 * TextArea::padding + 2;
    struct Case {
        const char* label;
        QString text;
        int lines;
        bool scrolls;
    };
    const QString many = QStringLiteral("line\n").repeated(12);
    const Case cases[] = {
        {"empty", QString(), TextArea::minimumLines, false},
        {"one short line", QStringLiteral("Hi"), TextArea::minimumLines, false},
        {"four lines", QStringLiteral("a\nb\nc\nd"), 4, false},
        {"a trailing line break opens a line", QStringLiteral("a\nb\nc\n"), 4, false},
        {"more than the most", many, TextArea::maximumLines, true},
    };
    for (const Case& c : cases) {
        f.area->setText(c.text);
        QApplication::processEvents();
        EXPECT_EQ(f.area->height(), c.lines * f.lineHeight() + padding) << c.label;
        EXPECT_EQ(f.area->editor().verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded, c.scrolls) << c.label;
    }
    // A long sentence wraps at the box's width.
    f.area->setText(QStringLiteral("The brief of a small bakery that takes orders online and delivers them"));
    QApplication::processEvents();
    EXPECT_GT(f.area->height(), TextArea::minimumLines * f.lineHeight() + padding);
    EXPECT_TRUE(f.changes.empty()) << "the owner's text is no typed change";
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    f.window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/text-area.png"));
}

TEST(TextArea, ReportsTypingTheEndOfEditingAndEsc) {
    Form f;
    QWidget& viewport = *f.area->editor().viewport();
    QTest::mouseClick(&viewport, Qt::LeftButton, {}, viewport.rect().center());
    EXPECT_TRUE(f.area->isEditing());
    QTest::keyClicks(&f.area->editor(), QStringLiteral("ab"));
    QTest::keyClick(&f.area->editor(), Qt::Key_Return);
    EXPECT_EQ(f.changes,
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab\n")}))
        << "Return starts a new line";
    QTest::mouseClick(f.other, Qt::LeftButton);
    EXPECT_FALSE(f.area->isEditing());
    EXPECT_EQ(f.ends, 1);

    QTest::mouseClick(&viewport, Qt::LeftButton, {}, viewport.rect().center());
    QTest::keyClick(&f.area->editor(), Qt::Key_Escape);
    EXPECT_EQ(f.cancels, 1);
    EXPECT_FALSE(f.area->editor().hasFocus()) << "Esc gives the focus back";
    EXPECT_EQ(f.ends, 2) << "which ends the editing";
}

} // namespace textareatest
