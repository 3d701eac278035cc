// The program's entry. The command line is read before anything else: "--mcp-stdio" anywhere among the
// arguments turns the process into the MCP stdio bridge, and the other one-shot modes do their one
// job and end the process. Otherwise the installation's client number is fixed, the settings of the
// program's former name are migrated once, and the application starts; a process of the same profile
// that runs beside another takes a client number of its own (ClientClaim.h). Without a display the
// program says so in one line and fails, before Qt would abort on its own.
//
// "--selftest [folder]" plays the self-test's scenarios on a new document tab and draws a snapshot
// after each, written into the folder when one follows the switch; "--bench" measures frame times on
// the big document. Both print their lines and quit.
//
// "--pantest" [path] runs the canvas's pan benchmark in a new document tab over the generated big
// document, or over the document at path (a Figma file by its extension, else a document folder),
// prints its lines on standard output and quits.
//
// A plain launch (files and links only) while Pelto runs hands them to the running instance over a
// local socket in the runtime folder and ends (SingleInstance.h): one window, one MCP server.
//
// PELTO_SCREENSHOT=<file.png> grabs the window into that file once its canvas has drawn (or after
// five seconds) and quits: scripts/screenshot.sh uses it to look at the real window under Xvfb.

#include "app/CloudModes.h"
#include "app/EmailServiceChecks.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppLaunch.h"
#include "app/shell/ClientClaim.h"
#include "app/shell/DesktopIntegration.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/Updater.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "mcp/MCPStdioBridge.h"
#include "services/LegacyMigration.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/KitStyle.h"
#include "ui/foundation/AppFonts.h"
#include "ui/foundation/AppLogo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

#ifdef PELTO_RELEASED_BUILD
constexpr std::string_view applicationID = pelto::LegacyMigration::releasedApplicationID;
#else
constexpr std::string_view applicationID = "app.pelto.Pelto.development";
#endif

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

/// The status the screenshot grab ended with, once it has: the grab can come inside an alert's own
/// event loop during the start, before the main loop that its exit would end has begun.
std::optional<int> screenshotStatus;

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
        screenshotStatus = saved ? 0 : 1;
        QCoreApplication::exit(*screenshotStatus);
    });
    poll->start(100);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--mcp-stdio") {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            QCoreApplication app(argc, argv);
            return pelto::MCPStdioBridge::run(std::cin, std::cout, std::cerr,
                                              pelto::MCPStdioBridge::defaults());
        }
    }
    if (const std::optional<int> status =
            pelto::AppLaunch::runOneShot(args, pelto::cloudModes(args), std::cout, std::cerr)) {
        return *status;
    }
    namespace single = pelto::SingleInstance;
    const bool oneInstance = single::handsOver(args) && !pelto::AppDelegate::runsHeadless(args);
    const std::filesystem::path runtime = single::runtimeFolder();
    const std::vector<std::string> handed =
        single::absoluteArguments(pelto::AppLaunch::documentArguments(args));
    // A launch that hands over touches nothing else: no settings, no display.
    if (oneInstance && single::handOver(runtime, handed, 2000)) {
        return 0;
    }
    // The self-test opens files, links boards and fills Home's lists: on throw-away settings, as the
    // other check switches run, never on the person's own. Set before any settings are read.
    std::optional<QTemporaryDir> throwAwayConfig;
    const bool selfTest = pelto::SelfTest::requested(args);
    if (selfTest) {
        throwAwayConfig.emplace();
        if (!throwAwayConfig->isValid()) {
            std::fprintf(stderr, "selftest: FAIL no throw-away settings could be made\n");
            return 1;
        }
        qputenv("XDG_CONFIG_HOME", throwAwayConfig->path().toUtf8());
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Pelto"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelto"));
    pelto::SettingsStore settings;
    pelto::AppLaunch::settleClientNumber(settings);
    pelto::LegacyMigration::runIfNeeded(settings, applicationID, pelto::LegacyMigration::Places::standard());

    // The developer checks draw nowhere, so they run where no display is (CI).
    if (pelto::AppDelegate::runsHeadless(args)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The self-test and the benchmark need no screen either: without a display they run offscreen.
    const bool driverMode = selfTest || std::find(args.begin() + 1, args.end(), "--bench") != args.end();
    if (driverMode && !hasDisplay()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "pelto: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
    // The self-test's snapshots are the window at device ratio 2, its tiles drawn at that ratio too.
    if (selfTest && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    QApplication app(argc, argv);
    std::unique_ptr<single::Primary> primary;
    if (oneInstance) {
        primary = single::Primary::create(runtime);
        // Another launch holds the lock: it is starting and listens in a moment. Should it never
        // answer, this one runs on its own rather than not at all.
        for (int attempt = 0; !primary && attempt < 30; ++attempt) {
            if (single::handOver(runtime, handed, 2000)) {
                return 0;
            }
            QThread::msleep(100);
            primary = single::Primary::create(runtime);
        }
    }
    // Past the hand-over: a launch that ends there claims nothing. Held until the process ends, so
    // that a process of this profile started beside this one makes its layers and batches under
    // another number.
    const pelto::ClientClaim clientClaim =
        pelto::ClientClaim::take(settings, pelto::ClientClaim::defaultFolder());
    pelto::AppFonts::registerFonts();
    // Tool tips and scroll bars in the kit's look over the platform's style.
    QApplication::setStyle(new pelto::KitStyle);
    QApplication::setWindowIcon(pelto::AppLogo::icon());
    // Ties the window to the launcher entry, whose icon Wayland desktops show for it.
    QGuiApplication::setDesktopFileName(QStringLiteral("pelto"));

    pelto::AppDelegate::Options options;
    options.releaseSource = [&settings] { return pelto::cloudReleaseSource(settings); };
    options.firstStartSheet = true;
    options.emailServiceChecks = pelto::emailServiceChecks;
    options.profileFolder = pelto::UserProfile::defaultDirectory();
    options.peopleFolder = pelto::ProfileDirectory::defaultFolder();
    pelto::AppDelegate delegate(args, settings, options);
    if (primary) {
        QObject::connect(primary.get(), &single::Primary::received, &delegate,
                         [&delegate](const std::vector<std::string>& arguments) {
                             bool opened = false;
                             for (const std::string& argument : arguments) {
                                 opened = delegate.open(argument) || opened;
                             }
                             if (!opened) {
                                 // A launch without files (or whose files failed, which said so) only
                                 // brings the window forward.
                                 pelto::TabWindowHost& host = delegate.shell().host();
                                 host.show();
                                 host.raise();
                                 host.activateWindow();
                             }
                         });
    }
    delegate.buildMenuBar();
    if (const std::optional<int> status = delegate.runDeveloperSwitch()) {
        return *status;
    }
    const pelto::AppDelegate::TestMode mode = delegate.startTestMode();
    if (mode == pelto::AppDelegate::TestMode::failed) {
        return 1;
    }
    // Closing the window quits once every tab was asked about; the backups are then not needed.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.willTerminate(); });
    // Armed before the start: a file that fails to open shows its alert inside start(), and the grab
    // must still come.
    const QString screenshot = qEnvironmentVariable("PELTO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        screenshotWhenDrawn(delegate.shell().host(), screenshot, 5000);
    }
    if (mode == pelto::AppDelegate::TestMode::none) {
        pelto::DesktopIntegration::install(pelto::DesktopIntegration::dataHome(),
                                           QCoreApplication::applicationFilePath().toStdString());
        delegate.start();
    }
    if (screenshotStatus) {
        return *screenshotStatus;
    }
    return QApplication::exec();
}
