// The text-link button: its size is its text's, a click runs its action, a new title resizes it.

#include "ui/controls/LinkButton.h"
#include "ui/foundation/DSTokens.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

TEST(LinkButtonTest, SizeAndClick) {
    int runs = 0;
    LinkButton link(QStringLiteral("See results on other pages (3)"), [&] { ++runs; });
    const QFontMetrics metrics(DS::Font::body().font());
    EXPECT_EQ(link.sizeHint(), QSize(metrics.horizontalAdvance(link.title()), metrics.height()));
    link.resize(link.sizeHint());
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(runs, 1);
    link.setTitle(QStringLiteral("Only this page"));
    EXPECT_EQ(link.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Only this page")));
}

} // namespace
} // namespace pelto::test
