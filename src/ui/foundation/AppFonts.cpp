#include "ui/foundation/AppFonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QString>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

namespace pelto::AppFonts {

namespace fs = std::filesystem;

std::vector<fs::path> searchFolders() {
    std::vector<fs::path> folders;
    if (QCoreApplication::instance() != nullptr) {
        folders.push_back(fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
                          "pelto" / "fonts");
    }
    folders.push_back(fs::path(PELTO_SOURCE_DIR) / "resources" / "fonts");
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    if (!error) {
        folders.push_back(cwd / "Resources" / "Fonts");
    }
    folders.emplace_back("/usr/share/fonts/opentype/inter");
    return folders;
}

namespace {

bool isFontFile(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

} // namespace

std::vector<fs::path> fontFiles(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error) && isFontFile(it->path())) {
                files.push_back(it->path());
            }
        }
        if (!files.empty()) {
            std::sort(files.begin(), files.end());
            return files;
        }
    }
    return {};
}

bool registerFonts() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        const std::vector<fs::path> files = fontFiles(searchFolders());
        for (const fs::path& file : files) {
            // A file the database refuses is skipped; the text styles fall back to the system font.
            QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
        }
        registered = !files.empty();
    });
    return registered;
}

} // namespace pelto::AppFonts
