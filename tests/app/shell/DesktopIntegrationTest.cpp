#include "app/shell/DesktopIntegration.h"

#include "ui/foundation/AppLogo.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A plain path stands unquoted, since xdg-open's generic opener (Debian 12's xdg-utils) runs the first
// word of Exec as it is written; a path with a reserved character is quoted and escaped.
TEST(DesktopIntegration, TheLauncherQuotesAProgramPathThatNeedsItSoItRunsThatProgram) {
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/opt/Pelto.app/bin/pelto", "Exec=/opt/Pelto.app/bin/pelto %U\n"},
        {"/usr/lib/pelto-1.2+b/pelto_x,y@z:w", "Exec=/usr/lib/pelto-1.2+b/pelto_x,y@z:w %U\n"},
        {"/x/100%/pelto", "Exec=/x/100%%/pelto %U\n"},
        {"/home/a b/pelto", "Exec=\"/home/a b/pelto\" %U\n"},
        {"/home/it's/pelto", "Exec=\"/home/it's/pelto\" %U\n"},
        {"/home/a;b/pelto", "Exec=\"/home/a;b/pelto\" %U\n"},
        {"/x/$HOME/`id`/\"q\"/pelto", "Exec=\"/x/\\\\$HOME/\\\\`id\\\\`/\\\\\"q\\\\\"/pelto\" %U\n"},
        {"/x/back\\slash/100%/pelto", "Exec=\"/x/back\\\\\\\\slash/100%%/pelto\" %U\n"},
    };
    for (const auto& c : cases) {
        const std::string entry = DesktopIntegration::desktopEntry(c.path);
        EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
        EXPECT_NE(entry.find("MimeType=application/vnd.pelto;x-scheme-handler/pelto;\n"), std::string::npos);
    }
}

TEST(DesktopIntegration, InstallWritesOnlyWhatChanged) {
    QTemporaryDir temp;
    const fs::path home = temp.path().toStdString();
    EXPECT_TRUE(DesktopIntegration::install(home, "/opt/Pelto.app/bin/pelto"));
    EXPECT_EQ(contents(home / "applications" / "pelto.desktop"),
              DesktopIntegration::desktopEntry("/opt/Pelto.app/bin/pelto"));
    EXPECT_NE(contents(home / "mime" / "packages" / "pelto.xml").find("<glob pattern=\"*.pelt\"/>"),
              std::string::npos);
    const QImage icon(QString::fromStdString((home / "icons/hicolor/256x256/apps/pelto.png").string()));
    ASSERT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "rounded corners are transparent";
    EXPECT_EQ(icon.pixel(128, 128), AppLogo::image(256).pixel(128, 128));

    EXPECT_FALSE(DesktopIntegration::install(home, "/opt/Pelto.app/bin/pelto")) << "nothing changed";
    EXPECT_TRUE(DesktopIntegration::install(home, "/elsewhere/bin/pelto"))
        << "a moved program fixes its launcher";
    EXPECT_NE(contents(home / "applications" / "pelto.desktop").find("/elsewhere/bin/pelto"),
              std::string::npos);
    EXPECT_FALSE(DesktopIntegration::install(home, "/bad\nExec=evil"))
        << "no launcher for a path with a line break";
    EXPECT_EQ(contents(home / "applications" / "pelto.desktop").find("evil"), std::string::npos);
}

} // namespace
} // namespace pelto
