#include "app/shell/AppTheme.h"

#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QPalette>

namespace pelto::AppTheme {

QPalette palette(Appearance appearance) {
    const auto c = [appearance](const DSColor& token) { return token.resolve(appearance); };
    QPalette out;
    out.setColor(QPalette::Window, c(DS::Color::panel));
    out.setColor(QPalette::WindowText, c(DS::Color::text));
    out.setColor(QPalette::Base, c(DS::Color::panel));
    out.setColor(QPalette::AlternateBase, c(DS::Color::field));
    out.setColor(QPalette::Text, c(DS::Color::text));
    out.setColor(QPalette::PlaceholderText, c(DS::Color::textTertiary));
    out.setColor(QPalette::Button, c(DS::Color::field));
    out.setColor(QPalette::ButtonText, c(DS::Color::text));
    out.setColor(QPalette::BrightText, c(DS::Color::textOnAccent));
    out.setColor(QPalette::Highlight, c(DS::Color::accent));
    out.setColor(QPalette::HighlightedText, c(DS::Color::textOnAccent));
    out.setColor(QPalette::Link, c(DS::Color::accent));
    out.setColor(QPalette::LinkVisited, c(DS::Color::accentHover));
    out.setColor(QPalette::ToolTipBase, c(DS::Color::toast));
    out.setColor(QPalette::ToolTipText, c(DS::Color::menuText));
    out.setColor(QPalette::Light, c(DS::Color::fieldHover));
    out.setColor(QPalette::Midlight, c(DS::Color::field));
    out.setColor(QPalette::Mid, c(DS::Color::border));
    out.setColor(QPalette::Dark, c(DS::Color::textTertiary));
    out.setColor(QPalette::Shadow, c(DS::Color::titlebar).darker(200));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        out.setColor(QPalette::Disabled, role, c(DS::Color::textTertiary));
    return out;
}

void apply(Preferences::Theme theme) {
    QApplication::setFont(DS::Font::body().font());
    switch (theme) {
    case Preferences::Theme::light:
        QApplication::setPalette(palette(Appearance::light));
        return;
    case Preferences::Theme::dark:
        QApplication::setPalette(palette(Appearance::dark));
        return;
    case Preferences::Theme::system:
        // A palette that sets no colour leaves the application without one of its own: Qt then takes
        // the platform theme's palette, now and whenever the desktop changes it.
        QApplication::setPalette(QPalette());
        return;
    }
}

} // namespace pelto::AppTheme
