// Renaming in place: the field pinned over drawn text meets the drawn ink, follows later pins and fits
// its text; the list rename field reports exactly one end per rename; the shared field look (side
// inset, placeholder colour).

#include "ui/controls/InlineTextFields.h"
#include "ui/controls/TextFieldCell.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace inlinetextfieldstest {

using namespace pelto;

QFont inter(int size) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(size);
    return font;
}

// A widget that draws a name itself, as the canvas draws a frame's label.
class DrawnName final : public QWidget {
public:
    QString text;
    QFont font;
    QPointF topLeft;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(font);
        painter.setPen(DS::Color::text.light());
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
    }
};

// Bounds of the dark pixels (text ink; the field's blue border and white fill are not dark).
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) < 128) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

QImage render(QWidget& widget, double scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(InlineEditTextField, PinnedOverDrawnTextMeetsItsInkWithinAPixel) {
    for (const int size : {11, 12, 13}) {
        for (const double scale : {1.0, 2.0}) {
            // Drawn text sits at any fraction of a pixel; the field only at whole pixels.
            for (const QPointF at : {QPointF(41.3, 27.6), QPointF(40, 30), QPointF(40.5, 30.25),
                                     QPointF(40.75, 30.5), QPointF(40.2, 30.75)}) {
                SCOPED_TRACE(testing::Message()
                             << size << " px at scale " << scale << " at " << at.x() << ", " << at.y());
                DrawnName canvas;
                canvas.resize(320, 100);
                canvas.text = QStringLiteral("Hero Frame 1 (qj)");
                canvas.font = inter(size);
                canvas.topLeft = at;
                canvas.setFocusPolicy(Qt::StrongFocus);
                showActive(canvas);
                const QRect drawn = inkBounds(render(canvas, scale));
                ASSERT_FALSE(drawn.isEmpty());

                auto* field = new InlineEditTextField(canvas.text, canvas.font, &canvas);
                field->move(QPointF(canvas.topLeft.x() - InlineEditTextField::padding, canvas.topLeft.y() - 4)
                                .toPoint());
                field->show();
                field->setFocus();
                field->selectAll();
                field->pin(canvas.topLeft);
                field->fitWidth(260);
                QTest::qWait(0);
                // The caret and the selection are not ink of the text.
                field->deselect();
                canvas.setFocus();
                const QRect typed = inkBounds(render(canvas, scale));
                const int tolerance = static_cast<int>(scale); // one pixel of the interface
                EXPECT_LE(std::abs(typed.left() - drawn.left()), tolerance) << "left";
                EXPECT_LE(std::abs(typed.top() - drawn.top()), tolerance) << "top";
                EXPECT_LE(std::abs(typed.right() - drawn.right()), tolerance) << "right";
                EXPECT_LE(std::abs(typed.bottom() - drawn.bottom()), tolerance) << "bottom";
                // The field covers the drawn text, with room for it.
                EXPECT_TRUE(field->geometry().contains(QRectF(canvas.topLeft, QSizeF(1, 1)).toRect()));
                EXPECT_GE(field->width(), InlineEditTextField::textWidth(canvas.text, canvas.font));
                if (size == 12 && scale == 2.0) {
                    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
                    field->setFocus();
                    render(canvas, scale).save(QStringLiteral(PELTO_UI_PICTURES "/inline-edit@2x.png"));
                }
            }
        }
    }
}

TEST(InlineEditTextField, AnEmptyFieldIsEightWideAndOneLinePlusTwiceTheTextTopHigh) {
    const QFont font = inter(12);
    const InlineEditTextField field(QString(), font);
    const QFontMetricsF metrics(font);
    const double line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    EXPECT_EQ(field.width(), 8);
    EXPECT_EQ(field.height(), std::lround(line + 2 * InlineEditTextField::textTop(font)));
    EXPECT_GE(InlineEditTextField::textTop(font), 0);
}

TEST(InlineEditTextField, PinningFollowsTheTargetWhileEditingAndAfter) {
    QWidget window;
    window.resize(300, 100);
    window.setFocusPolicy(Qt::StrongFocus);
    showActive(window);
    auto* field = new InlineEditTextField(QStringLiteral("Frame"), inter(12), &window);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    field->pin({50, 30});
    const QPoint pinned = field->pos();
    // Whole-pixel positions: the text lies within half a pixel of the target.
    const QPointF text = QPointF(field->pos()) + field->textTopLeft();
    EXPECT_LE(std::abs(text.x() - 50), 0.5);
    EXPECT_LE(std::abs(text.y() - 30), 0.5);
    field->pin({50, 30});
    EXPECT_EQ(field->pos(), pinned) << "the same point twice";
    field->pin({60, 30});
    EXPECT_EQ(field->pos(), pinned + QPoint(10, 0)) << "while editing";
    EXPECT_DOUBLE_EQ(field->textInset(), 60 - field->x());

    window.setFocus();
    ASSERT_FALSE(field->hasFocus());
    field->pin({70, 35});
    EXPECT_EQ(field->pos(), pinned + QPoint(20, 5)) << "without focus, by the previous target";
}

TEST(InlineEditTextField, PinningWithoutAParentOrEarlierTargetOnlyRecordsTheTarget) {
    InlineEditTextField field(QStringLiteral("Frame"), inter(12));
    const QPoint before = field.pos();
    field.pin({25, 40});
    EXPECT_EQ(field.pos(), before);
    EXPECT_EQ(field.lastTarget(), QPointF(25, 40));
}

TEST(InlineEditTextField, FittingWidthKeepsToTheMaximumAndFollowsTyping) {
    QWidget window;
    window.resize(400, 100);
    showActive(window);
    auto* field = new InlineEditTextField(QStringLiteral("A rather long frame name"), inter(12), &window);
    field->show();
    EXPECT_EQ(field->fittingWidth(50), 50);
    field->setFocus();
    EXPECT_EQ(field->fittingWidth(50), 50) << "while editing";

    std::vector<QString> changes;
    field->onTextChange = [&](const QString& t) { changes.push_back(t); };
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Ab"));
    EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("Ab")}));
    field->fitWidth(300);
    const int narrow = field->width();
    QTest::keyClicks(field, QStringLiteral("cdefgh"));
    field->fitWidth(300);
    EXPECT_GT(field->width(), narrow);
    EXPECT_GE(field->width(), InlineEditTextField::textWidth(field->text(), field->font()));
}

TEST(InlineEditTextField, TextThatFitsAgainShowsFromItsStart) {
    QWidget window;
    window.resize(400, 100);
    showActive(window);
    auto* field = new InlineEditTextField(QStringLiteral("Name"), inter(12), &window);
    field->move(20, 20);
    field->show();
    field->setFocus();
    field->fitWidth(300);
    field->deselect();
    field->setCursorPosition(field->text().size());
    const int start = inkBounds(render(window, 1)).left();
    // Typing past the width scrolls the text left; deleting back and fitting shows its start.
    QTest::keyClicks(field, QStringLiteral("WWWWWWWWWW"));
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    field->fitWidth(300);
    EXPECT_LE(std::abs(inkBounds(render(window, 1)).left() - start), 0);
}

struct RenameFixture {
    QWidget window;
    std::vector<std::optional<QString>> ends;
    InlineRenameField* field = nullptr;

    RenameFixture() {
        window.resize(300, 200);
        window.setFocusPolicy(Qt::StrongFocus);
        field = new InlineRenameField(QStringLiteral("Page 1"), inter(12), Qt::AlignLeft, &window);
        field->setGeometry(10, 10, 150, 24);
        field->onEnd = [this](std::optional<QString> value) { ends.push_back(std::move(value)); };
        showActive(window);
        QTest::qWait(0); // focus and the watch come on the next turn
    }
};

TEST(InlineRenameField, TakesFocusWithItsTextSelectedOnTheNextTurn) {
    RenameFixture f;
    EXPECT_TRUE(f.field->hasFocus());
    EXPECT_EQ(f.field->selectedText(), QStringLiteral("Page 1"));
    EXPECT_TRUE(f.field->isWatching());
}

TEST(InlineRenameField, EachEndingReportsOnceEvenWhenFocusLossFollows) {
    struct Case {
        const char* name;
        std::function<void(RenameFixture&)> act;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"Return", [](RenameFixture& f) { QTest::keyClick(f.field, Qt::Key_Return); },
         QStringLiteral("Home")},
        {"Enter", [](RenameFixture& f) { QTest::keyClick(f.field, Qt::Key_Enter); }, QStringLiteral("Home")},
        {"Esc", [](RenameFixture& f) { QTest::keyClick(f.field, Qt::Key_Escape); }, std::nullopt},
        {"Tab", [](RenameFixture& f) { QTest::keyClick(f.field, Qt::Key_Tab); }, QStringLiteral("Home")},
        {"focus elsewhere", [](RenameFixture& f) { f.window.setFocus(); }, QStringLiteral("Home")},
        {"left click outside",
         [](RenameFixture& f) { QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(200, 150)); },
         QStringLiteral("Home")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenameFixture f;
        QTest::keyClicks(f.field, QStringLiteral("Home"));
        c.act(f);
        // Whatever follows (a focus change, another click) reports nothing more.
        f.window.setFocus();
        QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(250, 150));
        EXPECT_EQ(f.ends, std::vector<std::optional<QString>>{c.expected});
        EXPECT_FALSE(f.field->hasFocus());
        EXPECT_FALSE(f.field->isWatching());
    }
}

TEST(InlineRenameField, ARightClickElsewhereEndsTheRenameAndStillReachesItsTarget) {
    RenameFixture f;
    struct Target final : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent* e) override { presses += e->button() == Qt::RightButton ? 1 : 0; }
    };
    auto* target = new Target(&f.window);
    target->setGeometry(100, 100, 80, 40);
    target->show();
    QTest::keyClicks(f.field, QStringLiteral("Cover"));
    QTest::mouseClick(&f.window, Qt::RightButton, {}, QPoint(120, 120));
    EXPECT_EQ(f.ends, std::vector<std::optional<QString>>{QStringLiteral("Cover")});
    EXPECT_EQ(target->presses, 1);
}

TEST(InlineRenameField, AClickInsideKeepsEditing) {
    RenameFixture f;
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(f.ends.empty());
    EXPECT_TRUE(f.field->hasFocus());
}

TEST(InlineRenameField, RemovedWhileEditingReportsNothing) {
    RenameFixture f;
    delete f.field;
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(f.ends.empty());
}

TEST(InlineRenameField, AFontChangeWhileEditingKeepsTheTypedText) {
    RenameFixture f;
    QTest::keyClicks(f.field, QStringLiteral("Draft"));
    f.field->setFont(inter(14));
    EXPECT_EQ(f.field->font().pixelSize(), 14);
    EXPECT_EQ(f.field->text(), QStringLiteral("Draft"));
    EXPECT_TRUE(f.ends.empty());
}

TEST(TextKitFieldCell, TheSideInsetMovesTheTextInAndPlaceholdersAreTertiary) {
    QWidget window;
    window.resize(300, 120);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto make = [&](double inset, int y, const QString& text, const QString& placeholder) {
        auto* field = new QLineEdit(text, &window);
        field->setFrame(false);
        field->setFont(inter(12));
        field->setPlaceholderText(placeholder);
        field->setGeometry(10, y, 200, 24);
        TextKitFieldCell::apply(*field, inset);
        return field;
    };
    QLineEdit* plain = make(0, 0, QStringLiteral("Name"), {});
    QLineEdit* inset = make(4, 30, QStringLiteral("Name"), {});
    QLineEdit* hint = make(0, 60, {}, QStringLiteral("Search"));
    make(0, 90, {}, {});
    EXPECT_EQ(TextKitFieldCell::sideInset(*inset), 4);
    window.show();
    const QImage image = render(window, 1);
    const QRect a = inkBounds(image.copy(plain->geometry()));
    const QRect b = inkBounds(image.copy(inset->geometry()));
    EXPECT_EQ(b.left() - a.left(), 4);
    EXPECT_EQ(b.top(), a.top());
    // The placeholder's darkest pixel is the tertiary text colour (its antialiased edges are lighter).
    const auto darkest = [&](QRect r) {
        int gray = 255;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                gray = std::min(gray, qGray(image.pixel(x, y)));
            }
        }
        return gray;
    };
    EXPECT_NEAR(darkest(hint->geometry()), qGray(DS::Color::textTertiary.light().rgb()), 3);
    EXPECT_EQ(darkest(QRect(10, 90, 200, 24)), 255) << "an empty placeholder draws nothing";
}

} // namespace inlinetextfieldstest
