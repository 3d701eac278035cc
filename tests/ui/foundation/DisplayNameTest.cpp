// Names from files and peers shown on one line, controls visible, isolated from the text around them.

#include "ui/foundation/DisplayName.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace pelto {
namespace {

QString isolated(const QString& inner) {
    return QChar(DisplayName::isolateOpen) + inner + QChar(DisplayName::isolateClose);
}

TEST(DisplayName, ControlsShowAndTheNameIsIsolated) {
    struct Case {
        const char* label;
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Button/Primary"), QStringLiteral("Button/Primary")},
        {"override", QStringLiteral("rtl") + QChar(0x202E) + QStringLiteral("txt.exe.pelt"),
         QStringLiteral("rtl<U+202E>txt.exe.pelt")},
        {"line break", QStringLiteral("two\nlines"),
         QStringLiteral("two") + QChar(0x240A) + QStringLiteral("lines")},
        {"tab and nul", QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c"),
         QStringLiteral("a") + QChar(0x2409) + QStringLiteral("b") + QChar(0x2400) + QStringLiteral("c")},
        {"delete and next line", QStringLiteral("x") + QChar(0x7F) + QChar(0x85),
         QStringLiteral("x") + QChar(0x2421) + QStringLiteral("<U+0085>")},
        {"separators and isolates", QChar(0x2028) + QStringLiteral("a") + QChar(0x2067) + QChar(0x200F),
         QStringLiteral("<U+2028>a<U+2067><U+200F>")},
        {"right-to-left letters stay", QStringLiteral("שלום"), QStringLiteral("שלום")},
        {"emoji stay", QStringLiteral("Icon 😀"), QStringLiteral("Icon 😀")},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DisplayName::shown(QStringView(k.name)), isolated(k.shown)) << k.label;
        EXPECT_EQ(DisplayName::shown(std::string_view(k.name.toStdString())), isolated(k.shown)) << k.label;
    }
}

TEST(DisplayName, ElisionKeepsTheIsolationWhole) {
    const QFontMetrics metrics(QFont(QStringLiteral("Inter"), 12));
    const QString name = QStringLiteral("A very long layer name\nwith a second line that goes on");
    const QString cut = DisplayName::elided(QStringView(name), metrics, Qt::ElideRight, 80);
    ASSERT_GE(cut.size(), 3);
    EXPECT_EQ(cut.front(), QChar(DisplayName::isolateOpen));
    EXPECT_EQ(cut.back(), QChar(DisplayName::isolateClose));
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    EXPECT_FALSE(cut.contains(QChar(u'\n')));
}

} // namespace
} // namespace pelto
