// The wrapping row: where its line breaking puts each child, what it measures, and a real window
// that Qt lays out narrower than one line.

#include "ui/controls/WrapRow.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(WrapRow, Arrange) {
    const std::vector<QSizeF> three(3, QSizeF(30, 30));
    struct Case {
        double width;
        QRectF third;
    };
    const Case cases[] = {{98, QRectF(68, 0, 30, 30)}, {97, QRectF(0, 34, 30, 30)}};
    for (const Case& c : cases) {
        EXPECT_EQ(WrapRow::arrange(three, c.width, 4)[2], c.third) << c.width;
    }
    EXPECT_EQ(WrapRow::measure({}, std::nullopt, 4), QSizeF(0, 0));
    EXPECT_EQ(WrapRow::measure({}, 120.0, 4), QSizeF(120, 0));
    EXPECT_EQ(WrapRow::measure(three, std::nullopt, 4), QSizeF(98, 30));
    // A child wider than the row stays on the first line.
    EXPECT_EQ(WrapRow::arrange({QSizeF(200, 10), QSizeF(10, 20)}, 50, 4)[0], QRectF(0, 0, 200, 10));
    EXPECT_EQ(WrapRow::arrange({QSizeF(200, 10), QSizeF(10, 20)}, 50, 4)[1], QRectF(0, 14, 10, 20));
    // Mixed heights share a line's top; the next starts below the tallest.
    const auto tall = WrapRow::arrange({QSizeF(30, 10), QSizeF(30, 40), QSizeF(30, 10)}, 64, 4);
    EXPECT_EQ(tall[1].top(), 0);
    EXPECT_EQ(tall[2].top(), 44);
}

TEST(WrapRow, AWindowNarrowerThanOneLineWrapsTheChildren) {
    // Laid out by Qt in a window as wide as two chips: the row must let the window be that narrow
    // and put the rest on further lines.
    QWidget window;
    auto* row = new WrapRow(4, &window);
    std::vector<QWidget*> chips;
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QWidget(&window);
        chip->setFixedSize(40, 20);
        row->addWidget(chip);
        chips.push_back(chip);
    }
    EXPECT_EQ(row->minimumSize().width(), 40);
    window.resize(90, 200);
    window.show();
    row->activate();
    EXPECT_EQ(window.width(), 90) << "the row's minimum held the window at one line";
    EXPECT_EQ(chips[1]->geometry().topLeft(), QPoint(44, 0));
    EXPECT_EQ(chips[2]->geometry().topLeft(), QPoint(0, 24));
    EXPECT_EQ(chips[4]->geometry().topLeft(), QPoint(0, 48));
}

} // namespace
} // namespace pelto
