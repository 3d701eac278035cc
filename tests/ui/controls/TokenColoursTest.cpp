// Token colours given to a widget's palette follow the appearance it is shown in: a panel made in
// the light keeps neither its light background nor its light text when the application turns dark,
// and a subtree drawn dark (a sample of the dark look) resolves dark whatever the application shows.

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include <gtest/gtest.h>

namespace pelto {
namespace {

QRgb shown(const QWidget& widget, QPalette::ColorRole role) {
    return widget.palette().color(role).rgba();
}

QPalette paletteWithWindow(QColor window) {
    QPalette colours = QApplication::palette();
    colours.setColor(QPalette::Window, window);
    return colours;
}

struct RestoreApplicationPalette {
    QPalette saved = QApplication::palette();
    ~RestoreApplicationPalette() { QApplication::setPalette(saved); }
};

TEST(TokenColours, FollowTheApplicationBetweenLightAndDark) {
    RestoreApplicationPalette restore;
    QApplication::setPalette(paletteWithWindow(Qt::white));
    QWidget panel;
    followToken(panel, QPalette::Window, DS::Color::panel);
    auto* label = new QLabel(QStringLiteral("Fill"), &panel);
    followToken(*label, QPalette::WindowText, DS::Color::textSecondary);
    followToken(*label, QPalette::Window, DS::Color::panel, 0.5);
    panel.show();
    EXPECT_EQ(shown(panel, QPalette::Window), (DS::Color::panel.light()).rgba());
    EXPECT_EQ(shown(*label, QPalette::WindowText), (DS::Color::textSecondary.light()).rgba());

    for (const bool dark : {true, false, true}) {
        QApplication::setPalette(paletteWithWindow(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white)));
        QApplication::processEvents();
        const auto expect = [dark](const DSColor& token) { return dark ? token.dark() : token.light(); };
        EXPECT_EQ(shown(panel, QPalette::Window), (expect(DS::Color::panel)).rgba()) << dark;
        EXPECT_EQ(shown(*label, QPalette::WindowText), (expect(DS::Color::textSecondary)).rgba()) << dark;
        QColor halfPanel = expect(DS::Color::panel);
        halfPanel.setAlphaF(halfPanel.alphaF() * 0.5f);
        EXPECT_EQ(shown(*label, QPalette::Window), (halfPanel).rgba()) << "the opacity stays";
    }
}

TEST(TokenColours, ASubtreeShownDarkResolvesDark) {
    RestoreApplicationPalette restore;
    QApplication::setPalette(paletteWithWindow(Qt::white));
    QWidget sample;
    sample.setPalette(paletteWithWindow(QColor(0x22, 0x22, 0x22)));
    QWidget panel(&sample);
    followToken(panel, QPalette::Window, DS::Color::panel);
    auto* label = new QLabel(QStringLiteral("Fill"), &panel);
    followToken(*label, QPalette::WindowText, DS::Color::text);
    EXPECT_EQ(shown(panel, QPalette::Window), (DS::Color::panel.dark()).rgba());
    EXPECT_EQ(shown(*label, QPalette::WindowText), (DS::Color::text.dark()).rgba());
    // The sample turns light: its subtree follows.
    sample.setPalette(paletteWithWindow(Qt::white));
    QApplication::processEvents();
    EXPECT_EQ(shown(panel, QPalette::Window), (DS::Color::panel.light()).rgba());
    EXPECT_EQ(shown(*label, QPalette::WindowText), (DS::Color::text.light()).rgba());
}

} // namespace
} // namespace pelto
