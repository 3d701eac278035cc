// Code blocks, copy chips and compact buttons: what lands on the clipboard, the copied look on a fake
// clock, and the layout rules that keep the copy button and the chip's one line.

#include "ui/controls/CodeBlock.h"
#include "ui/controls/IconButton.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace codeblocktest {

using namespace pelto;

struct Window {
    QWidget window;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Window() {
        window.setGeometry(0, 0, 400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(CodeBlock, CopiesOnlyThePlainCodeAndShowsTheCheckForOneAndAHalfSeconds) {
    Window w;
    auto* previous = new QMimeData;
    previous->setHtml(QStringLiteral("<b>old</b>"));
    QGuiApplication::clipboard()->setMimeData(previous);

    const QString code = QStringLiteral("{\n  \"mcpServers\": {}\n}");
    auto* block = new CodeBlock(QStringLiteral("Config"), code, w.clock, &w.window);
    block->setGeometry(0, 0, 300, block->heightForWidth(300));
    block->show();
    QTest::mouseClick(&block->copyButton(), Qt::LeftButton, {}, QPoint(16, 16));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), code);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")}) << "nothing of the previous owner";
    EXPECT_TRUE(block->isCopied());
    EXPECT_EQ(block->copyButton().options().symbol, QStringLiteral("checkmark-1"));

    // A second click a second later does not extend the first one's copied look.
    w.clock->advance(1.0);
    QTest::mouseClick(&block->copyButton(), Qt::LeftButton, {}, QPoint(16, 16));
    w.clock->advance(0.49);
    EXPECT_TRUE(block->isCopied());
    w.clock->advance(0.02);
    EXPECT_FALSE(block->isCopied()) << "1.5 s after the first click";
    EXPECT_EQ(block->copyButton().options().symbol, QStringLiteral("square-behind-square-1"));
    w.clock->advance(1.0);
    EXPECT_FALSE(block->isCopied());
}

TEST(CodeBlock, LongCodeWrapsAndTheButtonStaysTopRight) {
    Window w;
    auto* bare = new CodeBlock(std::nullopt, QStringLiteral("npx pelto"), w.clock, &w.window);
    bare->setGeometry(0, 0, 300, bare->heightForWidth(300));
    EXPECT_EQ(bare->caption(), nullptr);
    EXPECT_EQ(bare->boxRect().top(), 0);

    auto* titled = new CodeBlock(QStringLiteral("Terminal"), QString(400, u'x'), w.clock, &w.window);
    titled->setGeometry(0, 60, 300, titled->heightForWidth(300));
    titled->show();
    ASSERT_NE(titled->caption(), nullptr);
    EXPECT_EQ(titled->boxRect().top(), titled->caption()->height() + 4) << "the caption sits 4 above the box";
    EXPECT_GT(titled->heightForWidth(300), titled->heightForWidth(600)) << "one long line wraps in the box";
    EXPECT_EQ(titled->boxRect().width(), 300);
    const QRect button = titled->copyButton().geometry();
    EXPECT_EQ(button.top(), titled->boxRect().top() + 2);
    EXPECT_EQ(button.right(), titled->width() - 1 - 2);
}

TEST(CopyChip, ShowsItsWholeLineAndTheCopiedLabel) {
    Window w;
    const QString prompt =
        QStringLiteral("Draw a landing page with a hero and three feature cards for a bakery");
    auto* chip = new CopyChip(prompt, w.clock, &w.window);
    chip->show();
    const int width = chip->width();
    EXPECT_GT(width, QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Draw a landing")))
        << "";
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Copy this prompt"));
    QTest::mouseMove(chip, QPoint(10, 16));
    EXPECT_TRUE(chip->isHovering());
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(10, 16));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), prompt);
    EXPECT_EQ(chip->label(), QStringLiteral("Copied – paste it into your agent"));
    w.clock->advance(1.5);
    EXPECT_EQ(chip->label(), prompt);
    EXPECT_EQ(chip->width(), width);
}

TEST(CompactButton, LeadingViewReplacesTheIconAndDisabledButtonsStayPlain) {
    Window w;
    int runs = 0;
    auto* withBoth = new CompactButton(
        {.title = QStringLiteral("Install"), .symbol = QStringLiteral("plus-large")}, new QWidget, &w.window);
    EXPECT_FALSE(withBoth->showsIcon());
    auto* titleOnly = new CompactButton({.title = QStringLiteral("Sign in")}, nullptr, &w.window);
    EXPECT_FALSE(titleOnly->showsIcon());
    auto* disabled =
        new CompactButton({.title = QStringLiteral("Later"), .isEnabled = false, .action = [&] { ++runs; }},
                          nullptr, &w.window);
    disabled->move(0, 100);
    disabled->show();
    QTest::mouseMove(disabled, QPoint(10, 16));
    EXPECT_TRUE(disabled->isHovering());
    EXPECT_EQ(disabled->fillColor(), DS::Color::panel.light()) << "no hover fill while disabled";
    QTest::mouseClick(disabled, Qt::LeftButton, {}, QPoint(10, 16));
    EXPECT_EQ(runs, 0);
    disabled->setOptions({.title = QStringLiteral("Later"), .action = [&] { ++runs; }});
    EXPECT_EQ(disabled->fillColor(), DS::Color::fieldHover.light());
    QTest::mouseClick(disabled, Qt::LeftButton, {}, QPoint(10, 16));
    EXPECT_EQ(runs, 1);
}

} // namespace codeblocktest
