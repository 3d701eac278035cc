#include "app/shell/AppDelegate.h"

#include "app/shell/AppLaunch.h"
#include "app/shell/AppUpdaterDialogs.h"
#include "app/shell/HomeMoveChecks.h"
#include "app/shell/OnboardingChecks.h"
#include "app/shell/PanelGallerySwitch.h"
#include "app/shell/Updater.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/OverlayCheck.h"
#include "app/windows/WindowAlert.h"
#include "services/OpenTiming.h"
#include "ui/home/HomeSnapshot.h"
#include "ui/home/HomeStore.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <iostream>

// The command line's one-shot modes for developers: each prints what it found and ends the program.

namespace pelto {

std::optional<int> AppDelegate::runDeveloperSwitch() {
    if (const std::optional<std::string> path = AppLaunch::value(args_, "--time-open")) {
        OpenTiming::run(*path, std::cout);
        return 0;
    }
    if (const std::optional<std::string> path = AppLaunch::value(args_, "--update-dialog-snapshot")) {
        if (const std::optional<std::string> icon = AppLaunch::value(args_, "--icon")) {
            if (const QIcon image(QString::fromStdString(*icon)); !image.isNull())
                QApplication::setWindowIcon(image);
        }
        writeUpdateQuestionSnapshots(*path, UpdaterEnvironment::system().appName);
        return 0;
    }
    if (const std::optional<std::string> folder = AppLaunch::value(args_, "--home-snapshot")) {
        const std::vector<std::string> failures = HomeSnapshot::render(*folder);
        for (const std::string& failure : failures)
            std::cout << "FAIL  home: " << failure << '\n';
        if (failures.empty())
            std::cout << "home: 16 pictures written to " << *folder << std::endl;
        return failures.empty() ? 0 : 1;
    }
    if (std::find(args_.begin(), args_.end(), "--agent-snapshot") != args_.end()) {
        // Agents connect through the MCP server; there is no window of their own to draw.
        std::cout << "FAIL  agent-snapshot: the agent-connect window is not part of this program; agents "
                     "connect through its MCP server"
                  << std::endl;
        return 1;
    }
    if (const auto at = std::find(args_.begin(), args_.end(), "--overlay-checks"); at != args_.end()) {
        // An optional folder for the pictures follows the switch.
        std::optional<std::filesystem::path> folder;
        if (at + 1 != args_.end() && !(at + 1)->starts_with("--"))
            folder = std::filesystem::path(*(at + 1));
        const OverlayCheck::Result result = OverlayCheck::run(folder);
        for (const std::string& failure : result.failures)
            std::cout << "FAIL  overlays: " << failure << '\n';
        std::cout << "overlays: " << result.run << " checks run, " << result.failures.size() << " failed"
                  << std::endl;
        return result.failures.empty() ? 0 : 1;
    }
    if (const auto at = std::find(args_.begin(), args_.end(), "--panel-gallery"); at != args_.end())
        return PanelGallerySwitch::run(std::vector<std::string>(at + 1, args_.end()), std::cout);
    if (std::find(args_.begin(), args_.end(), "--autosave-checks") != args_.end()) {
        const std::vector<std::string> failures = EditorWindowController::autosaveChecks(backupFollowsFile);
        for (const std::string& failure : failures)
            std::cout << "FAIL  " << failure << '\n';
        if (failures.empty())
            std::cout << "autosave: all checks passed" << std::endl;
        else
            std::cout << "autosave: " << failures.size() << " checks failed" << std::endl;
        return failures.empty() ? 0 : 1;
    }
    if (AppLaunch::value(args_, "--onboarding-snapshot")) {
        // The sheets' pictures, then the keyboard (when asked for), file, Home move and e-mail checks.
        const bool keys = std::find(args_.begin(), args_.end(), "--key-checks") != args_.end();
        std::vector<std::string> asked;
        const auto previous = WindowAlert::answerForChecks;
        WindowAlert::answerForChecks = [&asked](const WindowAlert& alert) {
            asked.push_back(alert.message);
            return WindowAlert::thirdButton;
        };
        int pictures = 0;
        std::vector<std::string> failures =
            OnboardingChecks::writeSnapshots(*AppLaunch::value(args_, "--onboarding-snapshot"), &pictures);
        if (keys)
            for (std::string& failure : OnboardingChecks::keyChecks())
                failures.push_back(std::move(failure));
        for (std::string& failure : DocumentPresenter::fileChecks())
            failures.push_back(std::move(failure));
        for (std::string& failure : homeMoveChecks(*home_))
            failures.push_back(std::move(failure));
        for (std::string& failure : OnboardingChecks::emailChecks(options_.emailServiceChecks))
            failures.push_back(std::move(failure));
        WindowAlert::answerForChecks = previous;
        for (const std::string& message : asked)
            failures.push_back("a question came up during the checks: " + message);
        for (const std::string& failure : failures)
            std::cout << "FAIL  onboarding: " << failure << '\n';
        std::cout << "onboarding: " << pictures << " pictures written" << std::endl;
        if (failures.empty())
            std::cout << "onboarding: snapshots written, checks passed"
                      << (keys ? " (with keyboard checks)" : " (keyboard checks: add --key-checks)")
                      << std::endl;
        else
            std::cout << "onboarding: " << failures.size() << " checks failed" << std::endl;
        return failures.empty() ? 0 : 1;
    }
    if (std::find(args_.begin() + (args_.empty() ? 0 : 1), args_.end(), "--dump-menus") != args_.end())
        return dumpMenus(std::cout);
    return std::nullopt;
}

bool AppDelegate::runsHeadless(const std::vector<std::string>& args) {
    // The menu dump and the dialog snapshot draw nothing on a screen either.
    if (std::find(args.begin(), args.end(), "--dump-menus") != args.end() ||
        std::find(args.begin(), args.end(), "--panel-gallery") != args.end() ||
        std::find(args.begin(), args.end(), "--agent-snapshot") != args.end() ||
        AppLaunch::value(args, "--update-dialog-snapshot") || AppLaunch::value(args, "--home-snapshot"))
        return true;
    const bool checks = std::find(args.begin(), args.end(), "--autosave-checks") != args.end() ||
                        AppLaunch::value(args, "--onboarding-snapshot").has_value();
    return checks && std::find(args.begin(), args.end(), "--key-checks") == args.end();
}

} // namespace pelto
