#include "app/shell/AppDelegate.h"

#include "app/shell/AppLaunch.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "mcp/MCPHost.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/OpenTiming.h"
#include "services/Preferences.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace pelto {
namespace {

/// Seconds between the Unix epoch and 2001-01-01, the epoch of the backups' file dates.
constexpr double epoch2001 = 978307200;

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

AppDelegate::AppDelegate(std::vector<std::string> args, SettingsStore& settings, Options options)
    : args_(std::move(args)), settings_(settings), options_(std::move(options)),
      shell_(std::make_unique<WindowShell>(options_.clock, options_.renderer, options_.executor,
                                           options_.backups)) {
    shell_->prepareEditor = [this](Editor& editor) { Preferences(settings_).apply(editor); };
}

AppDelegate::~AppDelegate() {
    if (mcp_)
        mcp_->stop();
    if (signalNotifier_) {
        for (int fd : signalPipe) {
            ::close(fd);
        }
        signalPipe[0] = signalPipe[1] = -1;
    }
}

std::optional<int> AppDelegate::runDeveloperSwitch() {
    if (const std::optional<std::string> path = AppLaunch::value(args_, "--time-open")) {
        OpenTiming::run(*path, std::cout);
        return 0;
    }
    return std::nullopt;
}

void AppDelegate::start() {
    if (options_.mcpServer)
        startMCPServer();
    if (options_.signals)
        catchTerminationSignals();
    openCommandLineFiles(restoreAutosaved());
}

std::vector<EditorWindowController*> AppDelegate::tabs() const {
    std::vector<EditorWindowController*> out;
    for (const auto& tab : shell_->host().tabs()) {
        if (auto* controller = dynamic_cast<EditorWindowController*>(tab.get()))
            out.push_back(controller);
    }
    return out;
}

void AppDelegate::startMCPServer() {
    mcp_ = std::make_unique<MCPHost>(&settings_);
    mcp_->documents = [this] {
        std::vector<Editor*> editors;
        for (EditorWindowController* tab : tabs())
            editors.push_back(&tab->editor());
        return editors;
    };
    mcp_->activeDocument = [this]() -> Editor* {
        TabWindowHost& host = shell_->host();
        if (auto* active = dynamic_cast<EditorWindowController*>(host.active()))
            return &active->editor();
        // While Home shows, agents keep working on the last document.
        const std::vector<EditorWindowController*> all = tabs();
        return all.empty() ? nullptr : &all.back()->editor();
    };
    mcp_->newDocument = [this] { return &shell_->newDocument().editor(); };
    mcp_->showDocument = [this](Editor* editor) {
        for (EditorWindowController* tab : tabs()) {
            if (&tab->editor() == editor)
                shell_->host().activate(tab);
        }
    };
    mcp_->openDocument = [this](const std::string& path) -> Editor* {
        EditorWindowController* tab = shell_->open(path);
        return tab ? &tab->editor() : nullptr;
    };
    mcp_->start();
    if (mcp_->state() == MCPHost::State::failed)
        std::cerr << "Pelto MCP: the server did not start: " << mcp_->failure() << '\n';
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
    shell_->autosave().discardAll();
    shell_->autosave().waitUntilIdle();
    if (mcp_)
        mcp_->stop();
}

bool AppDelegate::backupFollowsFile(const RecoveredBackup& backup, bool alreadyOpen) {
    if (!backup.file || alreadyOpen || !backup.fileDate)
        return false;
    const std::optional<FileStamp> stamp = fileStamp(*backup.file);
    return stamp && std::abs(stamp->modified - epoch2001 - *backup.fileDate) < 0.001;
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
    bool opened = false;
    for (const std::string& file : AppLaunch::documentArguments(args_))
        opened = shell_->open(file) != nullptr || opened;
    if (opened)
        return;
    TabWindowHost& host = shell_->host();
    const std::vector<EditorWindowController*> open = tabs();
    if (restored && !open.empty())
        host.activate(open.back());
    else
        host.showHome();
    host.show();
    host.raise();
    host.activateWindow();
}

} // namespace pelto
