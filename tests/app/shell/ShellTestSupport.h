#pragma once

// The application delegate as the shell tests make it: no MCP server, no signal handlers, the
// tests' own clock, and tiles that draw nothing on an executor the test controls.

#include "../windows/WindowTestSupport.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MenuBar.h"
#include "app/shell/SharingHost.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/DeferredBackend.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelto::shelltest {

inline AppDelegate::Options quietOptions(const std::filesystem::path& backups,
                                         std::shared_ptr<EditorClock> clock, TileExecutor& executor) {
    AppDelegate::Options options;
    options.backups = backups;
    options.mcpServer = false;
    options.signals = false;
    options.clock = std::move(clock);
    options.renderer = std::make_shared<windowtest::NullRenderer>();
    options.executor = &executor;
    return options;
}

/// Waits for the store the sharing began opening on its worker as it started, and says whether it
/// opened: a test that then reads or writes it from its own thread stands in for another program.
inline bool storeOpened(const SharingHost& sharing) {
    const auto* store = dynamic_cast<const cloud::DeferredBackend*>(sharing.sharing().sharedBackend().get());
    return store && QTest::qWaitFor([store] { return store->isOpen(); }, 30000);
}

/// What every shell test stands on: a folder and settings of its own, the tests' clock and an
/// executor that drops tiles. Alerts take their first button unless a test answers them itself.
struct ShellBase : ::testing::Test {
    QTemporaryDir folder;
    std::filesystem::path root = folder.path().toStdString();
    std::filesystem::path backups = root / "backups";
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    windowtest::DroppingExecutor executor;
    SettingsStore settings{(root / "settings.ini").string()};

    ShellBase() {
        WindowAlert::answerForChecks = [](const WindowAlert&) { return WindowAlert::firstButton; };
    }
    ~ShellBase() override { WindowAlert::answerForChecks = nullptr; }

    std::unique_ptr<AppDelegate> delegate(std::vector<std::string> args = {"pelto"}) {
        return std::make_unique<AppDelegate>(std::move(args), settings,
                                             quietOptions(backups, clock, executor));
    }

    static void activate(QWidget& window) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
};

/// One running application: its menu bar built, its window shown and active. A test hooks what it
/// watches into the delegate in `beforeMenus`, since the menus take the delegate's hooks as they
/// are when built.
struct ShellApp : ShellBase {
    std::unique_ptr<AppDelegate> app;
    MenuBar* bar = nullptr;

    void start(const std::function<void(AppDelegate&)>& beforeMenus = {}) {
        app = delegate();
        if (beforeMenus)
            beforeMenus(*app);
        bar = &app->buildMenuBar();
        host().show();
        activate(host());
    }
    // Before the base lets go of the alert answer and the folder the application writes into.
    ~ShellApp() override { app.reset(); }

    TabWindowHost& host() const { return app->shell().host(); }
};

} // namespace pelto::shelltest
