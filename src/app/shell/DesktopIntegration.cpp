#include "app/shell/DesktopIntegration.h"

#include "base/RegularFile.h"
#include "core/document/file/DocumentFile.h"
#include "ui/foundation/AppLogo.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace pelto::DesktopIntegration {
namespace {

namespace fs = std::filesystem;

/// Writes `bytes` at `path` unless it holds them already; true when it wrote.
bool writeIfDifferent(const fs::path& path, const QByteArray& bytes) {
    const RegularFile::Contents old = RegularFile::read(path, RegularFile::Links::refuse, 1 << 24);
    if (old.bytes && old.bytes->size() == static_cast<std::size_t>(bytes.size()) &&
        std::equal(old.bytes->begin(), old.bytes->end(), bytes.begin()))
        return false;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

/// The Exec value of a path: as it stands when it holds none of the characters the desktop-entry
/// format reserves, else quoted with those that are special inside quotes escaped. Quotes only where
/// needed, because simple openers (xdg-open's generic one in xdg-utils 1.1) take the first word of
/// Exec literally and cannot run a quoted path. The file's own string escapes apply first, so each
/// escaping backslash is written twice: "$" becomes \\$ and a backslash becomes four. "%" is doubled
/// either way, so it is never read as a field code.
std::string quotedForExec(const std::string& path) {
    const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f ||
               std::string_view(" \"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
    });
    if (plain) {
        std::string out;
        for (const char c : path)
            out += c == '%' ? std::string("%%") : std::string(1, c);
        return out;
    }
    std::string out = "\"";
    for (const char c : path) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            out += std::string("\\\\") + c;
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

void refresh(const QString& tool, const fs::path& folder) {
    const QString found = QStandardPaths::findExecutable(tool);
    if (!found.isEmpty())
        QProcess::startDetached(found, {QString::fromStdString(folder.string())});
}

} // namespace

fs::path dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && fs::path(data).is_absolute())
        return data;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".local" / "share";
}

std::string desktopEntry(const fs::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pelto\n"
           "GenericName=Interface Design\n"
           "Comment=Draw user interfaces and clickable prototypes\n"
           "Exec=" +
           quotedForExec(executable.string()) +
           " %U\n"
           "Icon=pelto\n"
           "Terminal=false\n"
           "Categories=Graphics;VectorGraphics;Development;\n"
           "MimeType=" +
           std::string(DocumentFile::mimeType) +
           ";x-scheme-handler/pelto;\n"
           "StartupWMClass=pelto\n";
}

std::string mimeDescription() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           std::string(DocumentFile::mimeType) +
           "\">\n"
           "    <comment>Pelto document</comment>\n"
           "    <icon name=\"pelto\"/>\n"
           "    <sub-class-of type=\"application/zip\"/>\n"
           "    <glob pattern=\"*.pelt\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

bool install(const fs::path& home, const fs::path& executable) {
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    // A path with a line break cannot stand in a desktop entry; such a program gets no launcher.
    const std::string path = executable.string();
    const bool entry =
        path.find_first_of("\r\n") == std::string::npos &&
        writeIfDifferent(home / "applications" / "pelto.desktop", bytes(desktopEntry(executable)));
    const bool type = writeIfDifferent(home / "mime" / "packages" / "pelto.xml", bytes(mimeDescription()));
    bool icons = false;
    for (const int side : {48, 128, 256}) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        AppLogo::image(side).save(&buffer, "PNG");
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        icons |= writeIfDifferent(home / "icons" / "hicolor" / size / "apps" / "pelto.png", png);
    }
    if (type)
        refresh(QStringLiteral("update-mime-database"), home / "mime");
    if (entry)
        refresh(QStringLiteral("update-desktop-database"), home / "applications");
    return entry || type || icons;
}

} // namespace pelto::DesktopIntegration
