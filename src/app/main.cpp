// The program's entry. The command line is read before anything else: "--mcp-stdio" anywhere among the
// arguments turns the process into the MCP stdio bridge. Otherwise the main window opens with the
// document files named on the command line, or with a new document when none is named. Without a
// display the program says so in one line and fails, before Qt would abort on its own.
//
// "--pantest" [path] runs the canvas's pan benchmark in a new document tab over the generated big
// document, or over the document at path (a Figma file by its extension, else a document folder),
// prints its lines on standard output and quits; arguments are not opened as documents then.
//
// PELTO_SCREENSHOT=<file.png> grabs the window into that file once its canvas has drawn (or after
// five seconds) and quits: scripts/screenshot.sh uses it to look at the real window under Xvfb.

#include "app/canvas/CanvasView.h"
#include "app/canvas/PanTest.h"
#include "app/canvas/TileCache.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "figimport/FigImport.h"
#include "mcp/MCPStdioBridge.h"
#include "ui/foundation/AppFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool hasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform chosen explicitly (offscreen, vnc, …) needs no display of ours to check.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0) {
        return true;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

/// Saves a grab of `host` to `path` once the active canvas is idle (at most after `deadline` ms), then
/// quits with 0, or 1 when the file could not be written.
void screenshotWhenDrawn(pelto::TabWindowHost& host, const QString& path, int deadline) {
    auto* poll = new QTimer(&host);
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, &host, [&host, path, poll, waited, deadline] {
        *waited += poll->interval();
        auto* tab = dynamic_cast<pelto::EditorWindowController*>(host.active());
        const bool drawn = !tab || tab->canvas().tiles().isIdle();
        // A few turns past the first idle moment, so the last tiles reach the screen.
        if ((!drawn || *waited < 600) && *waited < deadline) {
            return;
        }
        poll->stop();
        const bool saved = host.grab().save(path, "PNG");
        std::fprintf(stderr, "pelto: screenshot %s %s\n", saved ? "saved to" : "FAILED for",
                     qPrintable(path));
        delete waited;
        QCoreApplication::exit(saved ? 0 : 1);
    });
    poll->start(100);
}

/// The pan benchmark's document at `path`: imported when its extension is a Figma one in any letter
/// case, else read as a document folder. Throws on any failure.
pelto::Document panTestDocument(const std::string& path) {
    const std::filesystem::path file(path);
    std::string extension = file.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    for (char& ch : extension) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    if (pelto::FigImport::fileExtensions().contains(extension)) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            throw std::runtime_error("the file cannot be read");
        }
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        return pelto::FigImport::importFile(bytes, file.filename().string()).document;
    }
    return pelto::DocumentFile::read(file);
}

/// "--pantest": the benchmark in a new document tab; 1 when the named document cannot be opened.
int panTest(const std::vector<std::string>& arguments) {
    std::optional<pelto::Document> document;
    if (const auto path = pelto::PanTest::file(arguments)) {
        try {
            document = panTestDocument(*path);
        } catch (const std::exception& e) {
            std::printf("pantest: cannot open %s: %s\n", path->c_str(), e.what());
            return 1;
        }
    }
    pelto::WindowShell shell;
    pelto::TabWindowHost& host = shell.host();
    host.show();
    pelto::EditorWindowController& tab = shell.newDocument();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Quits without asking about the unsaved benchmark document.
    pelto::PanTest::run({tab.editor(), tab.canvas(), host, std::move(document), std::cout,
                         [] { QCoreApplication::exit(0); }});
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mcp-stdio") == 0) {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            QCoreApplication app(argc, argv);
            return pelto::MCPStdioBridge::run(std::cin, std::cout, std::cerr,
                                              pelto::MCPStdioBridge::defaults());
        }
    }
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "pelto: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelto"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelto"));
    pelto::AppFonts::registerFonts();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (pelto::PanTest::requested(arguments)) {
        return panTest(arguments);
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            files.emplace_back(argv[i]);
        }
    }
    pelto::WindowShell shell;
    pelto::TabWindowHost& host = shell.host();
    host.show();
    bool opened = false;
    for (const std::string& file : files) {
        opened = shell.open(file) != nullptr || opened;
    }
    if (!opened) {
        shell.newDocument();
    }
    const QString screenshot = qEnvironmentVariable("PELTO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        screenshotWhenDrawn(host, screenshot, 5000);
    }
    return QApplication::exec();
}
