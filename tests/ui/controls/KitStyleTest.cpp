// The application's style: tool tips shown by a real help event are the kit's dark bubble in both
// appearances and at ratio 1 and 2 (square and filled to the corners where nothing composites, as on
// the offscreen platform), and every scroll bar is the panels' capsule knob with no arrow buttons.

#include "ui/controls/KitStyle.h"
#include "ui/controls/ClickOutside.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kitstyletest {

using namespace pelto;

/// Puts the kit's style and `appearance`'s window colour on the application for one test.
class StyleScope {
public:
    explicit StyleScope(Appearance appearance)
        : name_(QApplication::style()->name()), palette_(QApplication::palette()) {
        QApplication::setStyle(new KitStyle(QStyleFactory::create(name_)));
        QPalette palette = palette_;
        palette.setColor(QPalette::Window, DS::Color::panel.resolve(appearance));
        palette.setColor(QPalette::Base, DS::Color::panel.resolve(appearance));
        QApplication::setPalette(palette);
    }
    ~StyleScope() {
        QToolTip::hideText();
        QApplication::setPalette(palette_);
        QApplication::setStyle(QStyleFactory::create(name_));
    }
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    QString name_;
    QPalette palette_;
};

QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

QImage picture(QWidget& widget, double scale,
               QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren) {
    QImage out(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    widget.render(&out, QPoint(), QRegion(), flags);
    return out;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST(KitToolTips, AHelpEventShowsTheKitsBubbleInBothAppearances) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* name = appearance == Appearance::light ? "light" : "dark";
        const StyleScope scope(appearance);
        QWidget host;
        host.setGeometry(100, 100, 300, 200);
        host.setToolTip(QStringLiteral("Align left"));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QPoint at(40, 40);
        QHelpEvent help(QEvent::ToolTip, at, host.mapToGlobal(at));
        QApplication::sendEvent(&host, &help);
        QWidget* tip = shownToolTip();
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_FALSE(tip->testAttribute(Qt::WA_TranslucentBackground))
            << name << ": nothing composites offscreen, so the bubble fills its corners";
        const QColor fill = DS::Color::toast.resolve(appearance);
        const QColor edge = over(DS::Color::menuBorder.resolve(appearance), fill);
        for (const double scale : {1.0, 2.0}) {
            const QImage image = picture(*tip, scale);
            const int w = image.width() - 1;
            const int h = image.height() - 1;
            for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
                EXPECT_EQ(image.pixelColor(corner).alpha(), 255) << name << " @" << scale;
                EXPECT_TRUE(near(image.pixelColor(corner), edge))
                    << name << " @" << scale << " corner " << corner.x() << "," << corner.y() << " is "
                    << image.pixelColor(corner).name().toStdString();
            }
            const QPoint inside(static_cast<int>(3 * scale), image.height() / 2);
            EXPECT_TRUE(near(image.pixelColor(inside), fill))
                << name << " @" << scale << ": " << image.pixelColor(inside).name().toStdString();
            int lightest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    lightest = std::max(lightest, image.pixelColor(x, y).lightness());
                }
            }
            EXPECT_GT(lightest, 200) << name << ": the text is light on the dark bubble";
            image.save(
                QStringLiteral(PELTO_UI_PICTURES "/tooltip-%1@%2x.png").arg(QLatin1String(name)).arg(scale));
        }
        EXPECT_GE(tip->height(), 2 * KitStyle::toolTipPadding + tip->fontMetrics().height()) << name;
    }
}

TEST(KitScrollBars, EveryScrollBarIsTheCapsuleWithoutArrows) {
    const StyleScope scope(Appearance::light);
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(200, 2000);
    area.setWidget(content);
    area.setGeometry(100, 100, 240, 300);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Where a classic bar has its down arrow, a click pages instead of stepping: there is no arrow.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    EXPECT_EQ(bar->value(), bar->pageStep());

    const QImage image = picture(*bar, 1, QWidget::DrawChildren);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect knob =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRectF capsule = PanelScroller::capsule(knob);
    ASSERT_FALSE(capsule.isEmpty());
    const QColor knobColour = over(DS::Color::scrollKnob.light(), DS::Color::panel.light());
    const QPointF middle = capsule.center();
    EXPECT_TRUE(near(over(image.pixelColor(middle.toPoint()), DS::Color::panel.light()), knobColour))
        << image.pixelColor(middle.toPoint()).name(QColor::HexArgb).toStdString();
    // No slot: the bar's pixels outside the capsule are clear, over the panel as the scroll area shows them.
    EXPECT_EQ(image.pixelColor(bar->width() / 2, bar->height() - 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, middle.toPoint().y()).alpha(), 0);
}

} // namespace kitstyletest
