#pragma once

// The whole application as a benchmark drives it: a home of its own (settings and backups in a
// temporary folder), no MCP server and no signal handlers, the menu bar built and the window shown at
// its first size. Needs the application object of OffscreenBenchMain.h.

#include "app/shell/AppDelegate.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace pelto::bench {

struct QuietApplication {
    QTemporaryDir home;
    SettingsStore settings{(folder() / "settings.ini").string()};
    AppDelegate app{std::vector<std::string>{"pelto"}, settings, options()};
    TabWindowHost& host = app.shell().host();

    QuietApplication() {
        app.buildMenuBar();
        host.resize(TabWindowHost::initialWidth, TabWindowHost::initialHeight);
        host.show();
    }

private:
    [[nodiscard]] std::filesystem::path folder() const { return home.path().toStdString(); }
    [[nodiscard]] AppDelegate::Options options() const {
        AppDelegate::Options options;
        options.backups = folder() / "backups";
        options.mcpServer = false;
        options.signals = false;
        return options;
    }
};

} // namespace pelto::bench
