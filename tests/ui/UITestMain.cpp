// The main of the interface tests: a headless Qt application in a home, runtime folder and font
// configuration of its own, so results depend neither on the person's desktop nor on the fonts the
// machine happens to have. Only the shipped interface typeface is visible, and in the font tests a few
// named folders of Debian's font packages.

#include "ui/foundation/AppFonts.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

/// The first font folder the program itself would register from.
QString shippedFontFolder() {
    for (const std::filesystem::path& folder : pelto::AppFonts::searchFolders()) {
        if (!pelto::AppFonts::fontFiles({folder}).empty()) {
            return QString::fromStdString(folder.string());
        }
    }
    return {};
}

void writeFontConfig(const QString& path, const QStringList& folders, const QString& cache) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    QString dirs;
    for (const QString& folder : folders) {
        dirs += QStringLiteral("  <dir>%1</dir>\n").arg(folder.toHtmlEscaped());
    }
    const QString text =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                       "<fontconfig>\n%1  <cachedir>%2</cachedir>\n"
                       "</fontconfig>\n")
            .arg(dirs, cache.toHtmlEscaped());
    file.write(text.toUtf8());
}

/// The shipped folder, and for the executables that test against installed families (the font
/// picker's), the system folders their build names in PELTO_UI_FONT_FOLDERS, separated by ':'.
QStringList fontFolders() {
    QStringList folders{shippedFontFolder()};
#ifdef PELTO_UI_FONT_FOLDERS
    folders += QStringLiteral(PELTO_UI_FONT_FOLDERS).split(u':', Qt::SkipEmptyParts);
#endif
    return folders;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    if (!root.isValid()) {
        return 2;
    }
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString fontConfig = root.filePath(QStringLiteral("fonts.conf"));
    writeFontConfig(fontConfig, fontFolders(), root.filePath(QStringLiteral("fontcache")));

    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("FONTCONFIG_FILE", fontConfig.toUtf8());
#ifdef PELTO_UI_PLATFORM
    qputenv("QT_QPA_PLATFORM", PELTO_UI_PLATFORM);
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Widgets stay at one device pixel per point unless the test's command asks for more.
    const QByteArray scale = qgetenv("PELTO_UI_TEST_SCALE");
    qputenv("QT_SCALE_FACTOR", scale.isEmpty() ? QByteArray("1") : scale);
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    // Tile caches trim when the kernel reports memory stalls; on a machine busy with other work that
    // would decide what a test's tiles show.
    qputenv("PELTO_MEMORY_PRESSURE_FILE", "");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
