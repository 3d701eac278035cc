#include "app/shell/AppDelegate.h"

#include "app/shell/AppLaunch.h"
#include "app/shell/CloudServices.h"
#include "app/shell/SharingHost.h"
#include "app/shell/Updater.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowShell.h"
#include "core/model/Date.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "mcp/MCPHost.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

// How the program ends (a termination signal, quitting) and how it comes back: crash backups
// restored, the command line's files opened, a background start brought forward.

namespace pelto {
namespace {

/// Both ends of the pipe through which a signal handler, which may do next to nothing, wakes the
/// event loop.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

std::string displayName(const EditorWindowController& tab) {
    if (const std::optional<std::string>& file = tab.editor().filePath())
        return std::filesystem::path(*file).stem().string();
    return tab.editor().document().name;
}

} // namespace

void AppDelegate::releaseSignalPipe() {
    if (!signalNotifier_)
        return;
    for (int fd : signalPipe)
        ::close(fd);
    signalPipe[0] = signalPipe[1] = -1;
}

void AppDelegate::catchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::cerr << "Pelto: termination signals end the program without writing backups\n";
        return;
    }
    signalNotifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        prepareForSignalExit();
        // A desktop's logout ends the program this way: peers would otherwise see a ghost of this
        // copy until its presence expired.
        endSharing();
        std::cout.flush();
        std::cerr.flush();
        // Quitting normally would discard the backups that were just written.
        std::_Exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void AppDelegate::prepareForSignalExit() {
    const std::vector<EditorWindowController*> open = tabs();
    for (EditorWindowController* tab : open)
        tab->interaction().endTextEditing(true);
    shell_->saver().waitForAutomaticSaves();
    for (EditorWindowController* tab : open)
        shell_->saver().settleFinishedWrite(*tab);
    shell_->autosave().flush();
    shell_->autosave().waitUntilIdle();
}

void AppDelegate::willTerminate() {
    if (testMode_)
        return;
    // The backups go only once every in-place write has reached its file.
    shell_->saver().waitForAutomaticSaves();
    endSharing();
    if (updater_)
        updater_->applicationWillTerminate();
    shell_->autosave().discardAll();
    shell_->autosave().waitUntilIdle();
    if (mcp_)
        mcp_->stop();
}

void AppDelegate::endSharing() {
    // One time limit for everything that asks the sharing store on the way out, counted from when the
    // window was allowed to close (closing its tabs took part of it), or from now for a termination
    // signal or a close that did not end the program then.
    // The part already spent is measured on the tabs' clock, the deadline handed on is the system's.
    const double limit = SharingHost::quitTimeout();
    const double spent = quitBegan_ ? quitClock().now() - *quitBegan_ : 0;
    const double left = spent >= 0 && spent < limit ? limit - spent : limit;
    const std::chrono::steady_clock::time_point by =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(left));
    if (cloud_)
        cloud_->quitting(left);
    if (sharing_)
        sharing_->applicationWillTerminate(by);
}

EditorClock& AppDelegate::quitClock() {
    if (options_.clock)
        return *options_.clock;
    if (!systemClock_)
        systemClock_ = EditorClock::system();
    return *systemClock_;
}

bool AppDelegate::backupFollowsFile(const RecoveredBackup& backup, bool alreadyOpen) {
    if (!backup.file || alreadyOpen || !backup.fileDate)
        return false;
    const std::optional<FileStamp> stamp = fileStamp(*backup.file);
    return stamp && std::abs(stamp->modified - Date::referenceDateSinceUnixEpoch - *backup.fileDate) < 0.001;
}

std::string AppDelegate::recoveryMessage(std::size_t count, const std::string& name) {
    if (count == 1)
        return "Recovered unsaved changes to \u201c" + name + "\u201d";
    return "Recovered unsaved changes to " + std::to_string(count) + " documents";
}

bool AppDelegate::restoreAutosaved() {
    std::vector<RecoveredBackup> backups = shell_->autosave().recover();
    for (RecoveredBackup& backup : backups) {
        const bool alreadyOpen = backup.file && shell_->tabForFile(*backup.file);
        const bool follows = backupFollowsFile(backup, alreadyOpen);
        Document document = backup.document;
        if (backup.file && !follows) {
            // A copy that saving can never write over the newer file with.
            document.name = std::filesystem::path(*backup.file).stem().string() + " (Recovered)";
        }
        const std::optional<NodeID> page = backup.page;
        std::optional<std::filesystem::path> file;
        if (follows)
            file = *backup.file;
        EditorWindowController& tab = shell_->addDocument(std::move(document), file, false);
        Editor& editor = tab.editor();
        const auto& pages = editor.document().pages();
        if (page && std::find(pages.begin(), pages.end(), *page) != pages.end())
            editor.setCurrentPage(*page);
        editor.markUnsaved();
        shell_->autosave().track(editor, std::move(backup));
        editor.zoomToFitAll();
    }
    const std::vector<EditorWindowController*> open = tabs();
    if (!backups.empty() && !open.empty())
        ToastView::show(recoveryMessage(backups.size(), displayName(*open.back())), open.back()->editor());
    return !backups.empty();
}

void AppDelegate::openCommandLineFiles(bool restored) {
    const bool background = startsInBackground();
    if (background)
        comeForwardWhenActive();
    bool opened = false;
    for (const std::string& file : AppLaunch::documentArguments(args_))
        opened = open(file) || opened;
    if (opened)
        return;
    TabWindowHost& host = shell_->host();
    const std::vector<EditorWindowController*> open = tabs();
    if (restored && !open.empty())
        host.activate(open.back());
    else
        host.showHome();
    if (background)
        return;
    host.show();
    host.raise();
    host.activateWindow();
}

bool AppDelegate::startsInBackground() const {
    return std::find(args_.begin(), args_.end(), "--background") != args_.end();
}

void AppDelegate::comeForwardWhenActive() {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this, once](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        disconnect(*once);
        TabWindowHost& host = shell_->host();
        host.setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (host.isVisible() && !host.isMinimized())
            return;
        host.showNormal();
        host.raise();
        host.activateWindow();
    });
}

} // namespace pelto
