// The two developer test modes that drive a real document tab: the frame-time benchmark ("--bench")
// and the self-test ("--selftest", with a folder for its snapshots or without one). Either replaces the
// normal road of start-up: no MCP server, no backups or their recovery, no updater, no files from the command
// line; quitting asks nothing.

#include "app/shell/AppDelegate.h"

#include "app/canvas/RendererSwitch.h"
#include "app/shell/AppLaunch.h"
#include "app/shell/AppTheme.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SelfTestBench.h"
#include "app/shell/SelfTestRun.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "services/Autosave.h"

#include <QCoreApplication>
#include <QSettings>

#include <iostream>

namespace pelto {

namespace {

/// The strip's button for an update badge, as the running updater shows it (a test run has no
/// updater); no tooltip, which no snapshot shows.
std::optional<TabStripView::UpdateButton> selfTestBadgeButton(const Updater::Badge& badge) {
    using Kind = Updater::Badge::Kind;
    switch (badge.kind) {
    case Kind::available:
        return TabStripView::UpdateButton{QStringLiteral("Update"), true, {}};
    case Kind::ready:
        return TabStripView::UpdateButton{QStringLiteral("Restart to Update"), true, {}};
    case Kind::updated:
        return TabStripView::UpdateButton{QStringLiteral("What's New"), false, {}};
    case Kind::downloading:
        return TabStripView::UpdateButton{QStringLiteral("Updating…"), false, {}};
    case Kind::none:
        break;
    }
    return std::nullopt;
}

} // namespace

AppDelegate::TestMode AppDelegate::startBenchOrSelfTest() {
    const std::vector<std::string> arguments(args_.begin() + (args_.empty() ? 0 : 1), args_.end());
    const bool bench = SelfTest::has(arguments, "--bench");
    if (!bench && !SelfTest::requested(args_))
        return TestMode::none;
    testMode_ = true;
    TabWindowHost& host = shell_->host();
    host.show();
    EditorWindowController& tab = shell_->newDocument();
    // The test document is no work of the user's: it gets no backup.
    shell_->autosave().discard(tab.editor());
    std::cout << std::unitbuf;
    const auto quit = [] { QCoreApplication::exit(0); };
    if (bench) {
        // Measured on the renderer the user chose ("GPU renderer" in the View menu): the GPU
        // canvas on Vulkan when there is a device, else on the processor; Cairo otherwise.
        QSettings settings;
        (void)RendererSwitch::load(settings);
        SelfTest::bench({tab, host, SelfTest::has(arguments, "--bench-select"), std::cout, quit});
        return TestMode::running;
    }
    SelfTest::Setup setup;
    setup.args = arguments;
    setup.folder = SelfTest::directory(args_);
    setup.tab = &tab;
    setup.host = &host;
    setup.out = &std::cout;
    setup.setAppearance = [](bool dark) {
        AppTheme::apply(dark ? Preferences::Theme::dark : Preferences::Theme::light);
    };
    setup.home = home_.get();
    setup.setUpdateBadge = [this](const Updater::Badge& badge) {
        shell_->host().strip().setUpdateButton(selfTestBadgeButton(badge));
    };
    setup.quit = quit;
    SelfTest::run(std::move(setup));
    return TestMode::running;
}

} // namespace pelto
