#include "app/shell/AppDelegate.h"

#include "app/canvas/PanTest.h"
#include "app/canvas/RendererSwitch.h"
#include "app/canvas/TileCacheMemoryWatch.h"
#include "app/prototype/PrototypeHub.h"
#include "app/shell/AppLaunch.h"
#include "app/shell/AppUpdaterDialogs.h"
#include "app/shell/CloudServices.h"
#include "app/shell/CommandItem.h"
#include "app/shell/FileNameMenu.h"
#include "app/shell/FileOperations.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuWalker.h"
#include "app/shell/OnboardingHost.h"
#include "app/shell/PaletteEntries.h"
#include "app/shell/PreferencesMenu.h"
#include "app/shell/Prompts.h"
#include "app/shell/SharingAccountSettings.h"
#include "app/shell/SharingHost.h"
#include "app/shell/StrayTransactionGuard.h"
#include "app/shell/TabPreferences.h"
#include "app/shell/TypingObserver.h"
#include "app/shell/Updater.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "base/RegularFile.h"
#include "cloud/CloudSharing.h"
#include "commands/FindReplace.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "interaction/Interaction.h"
#include "mcp/AgentRunner.h"
#include "mcp/MCPHost.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/DocumentCache.h"
#include "services/Inbox.h"
#include "services/Preferences.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/SheetPlacement.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeThumbnails.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/palette/ActionsPalette.h"
#include "ui/palette/SearchCatalog.h"
#include "ui/palette/SearchPalette.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/InteractionPanel.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <stdexcept>

namespace pelto {
namespace {

bool isFigmaFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.empty())
        return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return FigImport::fileExtensions().contains(extension);
}

/// The whole regular file at `path`; throws with the system's reason when it cannot be read.
std::string wholeFile(const std::filesystem::path& path) {
    RegularFile::Contents contents = RegularFile::read(path, RegularFile::Links::follow);
    if (!contents.bytes)
        throw std::runtime_error(std::strerror(contents.error));
    return std::move(*contents.bytes);
}

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The strip's update button for the updater's badge: none when it has nothing to say.
std::optional<TabStripView::UpdateButton> updateButtonFor(const Updater& updater) {
    using Kind = Updater::Badge::Kind;
    TabStripView::UpdateButton button;
    switch (updater.badge().kind) {
    case Kind::none:
        return std::nullopt;
    case Kind::available:
        button = {QStringLiteral("Update"), true, {}};
        break;
    case Kind::ready:
        button = {QStringLiteral("Restart to Update"), true, {}};
        break;
    case Kind::updated:
        button = {QStringLiteral("What's New"), false, {}};
        break;
    case Kind::downloading:
        button = {QStringLiteral("Updating…"), false, {}};
        break;
    }
    button.toolTip = QString::fromStdString(updater.badgeHelp());
    return button;
}

} // namespace

AppDelegate::AppDelegate(std::vector<std::string> args, SettingsStore& settings, Options options)
    : args_(std::move(args)), settings_(settings), options_(std::move(options)),
      profile_(std::make_unique<UserProfile>(settings_, options_.profileFolder)),
      people_(std::make_unique<ProfileDirectory>(options_.peopleFolder)),
      preferences_(std::make_unique<Preferences>(settings_)),
      shell_(std::make_unique<WindowShell>(options_.clock, options_.renderer, options_.executor,
                                           options_.backups)),
      documentCache_(
          std::make_unique<DocumentCache>(options_.clock ? options_.clock : EditorClock::system())),
      files_(std::make_unique<FileOperations>(*shell_, settings_)) {
    SheetPlacement::install(*this);
    // Number fields without a unit step by the person's nudge, as the arrow keys on the canvas do.
    NumberField::setNudgeSource([prefs = preferences_.get()] {
        return NumberField::Nudges{prefs->smallNudge(), prefs->bigNudge()};
    });
    // The cache only saves time: under memory pressure it lets go of everything (from the watch's own
    // thread, which the cache allows).
    memoryWatch_ = MemoryPressureWatch::start(options_.pressureFile ? options_.pressureFile() : openSystemPressureFile(),
                                              [cache = documentCache_.get()] { cache->removeAll(); });
    interactionState_ = std::make_unique<InteractionPanelState>();
    shell_->interactions = interactionState_.get();
    shell_->prepareEditor = [this](Editor& editor) { preferences_->apply(editor); };
    shell_->prepareTab = [this](EditorWindowController& tab) {
        TabPreferences::follow(tab, *preferences_);
        tab.setProfileName([this] { return profile_->name(); });
        tab.setProfile(profile_.get());
        tab.setPeople(people_.get());
        tab.setAgents(mcp_.get(), mcp_ ? &AgentRunner::shared() : nullptr);
    };
    PreferenceCommands::App app;
    app.editors = [this] {
        std::vector<Editor*> editors;
        for (EditorWindowController* tab : tabs())
            editors.push_back(&tab->editor());
        return editors;
    };
    app.window = [this] { return static_cast<QWidget*>(&shell_->host()); };
    app.promptWindow = app.window;
    app.updater = [this] { return updater_.get(); };
    app.profileName = [this] { return profile_->name(); };
    app.showsEmailUpdates = [this] { return cloud_ && cloud_->showsEmailUpdates(); };
    app.subscribedAddress = [this] { return cloud_ ? cloud_->subscribedAddress() : std::nullopt; };
    app.sharingAccount = [this](QWidget& window) {
        if (presentSharingAccount)
            presentSharingAccount(window);
    };
    app.presentOnboarding = [this](OnboardingMode mode, QWidget& window) {
        if (onboarding_)
            onboarding_->present(mode == OnboardingMode::profile   ? OnboardingModel::Mode::profile
                                 : mode == OnboardingMode::storage ? OnboardingModel::Mode::storage
                                                                   : OnboardingModel::Mode::email,
                                 window);
    };
    presentSharingAccount = [this](QWidget& window) {
        if (sharing_)
            sharing_->presentAccount(window);
        else
            SharingAccountSettings::present(
                window, settings_,
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
    };
    preferenceCommands_ = new PreferenceCommands(*preferences_, settings_, std::move(app), this);
    shell_->documentCache = documentCache_.get();
    homeThumbnails_ = std::make_unique<HomeThumbnails>();
    home_ = std::make_unique<HomeStore>(settings_, std::nullopt, options_.clock);
    shell_->homeStore = home_.get();
    home_->profile = profile_.get();
    home_->people = people_.get();
    shell_->homeThumbnails = homeThumbnails_.get();
    // The bell lists invitations; answering them comes with the sharing controller.
    inbox_ = std::make_unique<Inbox>(settings_);
    shell_->inbox = inbox_.get();
    home_->willMove = [this](const std::string& path) { shell_->settleSavesUnder(path); };
    home_->fileMoved = [this](const std::string& from, const std::string& to) {
        shell_->filesMoved(from, to);
    };
    onboarding_ = std::make_unique<OnboardingHost>(settings_, *home_, *shell_, nullptr, profile_.get(),
                                                   options_.fileWork);
    // "PeltoEditProfile" from the Home profile row, the inspector's own avatar or the empty bell panel.
    connect(&ProfileEditRequests::instance(), &ProfileEditRequests::requested, this, [this] {
        TabWindowHost& window = shell_->host();
        window.show();
        window.raise();
        window.activateWindow();
        if (onboarding_)
            onboarding_->present(OnboardingModel::Mode::profile, window);
    });
    shell_->openDialogFilter = QString::fromStdString(FileOperations::openDialogFilter());
    // The strip's inline rename is the same rename as the menus': the versions and the star follow.
    shell_->renamer = [this](EditorWindowController& tab, const std::string& name) {
        files_->setFileName(tab, name);
    };
    shell_->importer = [this](const std::filesystem::path& path) {
        if (!isFigmaFile(path))
            return false;
        importFigma(path);
        return true;
    };
}

AppDelegate::~AppDelegate() {
    NumberField::setNudgeSource({});
    if (prototypes_)
        PrototypeHooks::present = PrototypeHooks::togglePreview = nullptr;
    if (menuBar_)
        CommandItem::setFrontSource({});
    if (mcp_)
        mcp_->stop();
    releaseSignalPipe();
}

AppDelegate::TestMode AppDelegate::startTestMode() {
    if (startPrototypeCheck()) {
        testMode_ = true;
        return TestMode::running;
    }
    const std::vector<std::string> arguments(args_.begin() + (args_.empty() ? 0 : 1), args_.end());
    if (!PanTest::requested(arguments))
        return startBenchOrSelfTest();
    std::optional<Document> document;
    if (const std::optional<std::string> path = PanTest::file(arguments)) {
        try {
            if (std::filesystem::is_directory(*path)) {
                document = DocumentFile::read(*path);
            } else {
                const std::string file = wholeFile(*path);
                const std::span bytes = asBytes(file);
                document =
                    isFigmaFile(*path)
                        ? FigImport::importFile(bytes, std::filesystem::path(*path).filename().string())
                              .document
                        : DocumentFile::document(bytes);
            }
        } catch (const std::exception& error) {
            std::cout << "pantest: cannot open " << *path << ": " << error.what() << std::endl;
            return TestMode::failed;
        }
    }
    testMode_ = true;
    TabWindowHost& host = shell_->host();
    host.show();
    EditorWindowController& tab = shell_->newDocument();
    // The benchmark's document is no work of the user's: it gets no backup.
    shell_->autosave().discard(tab.editor());
    std::cout << std::unitbuf;
    PanTest::run({tab.editor(), tab.canvas(), host, std::move(document), std::cout,
                  [] { QCoreApplication::exit(0); }});
    return TestMode::running;
}

void AppDelegate::start() {
    applyTheme();
    {
        // Before any tab draws: the renderer the user chose, or the default kept for this machine's
        // drivers; without one, Vulkan is asked only after the window has painted.
        QSettings settings;
        RendererSwitch::load(settings, std::nullopt, RendererSwitch::Devices::later);
        if (RendererSwitch::waitsForDevices(settings))
            RendererSwitch::shared().askAfterFirstPaint(shell_->host());
    }
    auto* guard = new StrayTransactionGuard(
        [this] {
            std::vector<Editor*> editors;
            for (EditorWindowController* tab : tabs())
                editors.push_back(&tab->editor());
            return editors;
        },
        this);
    qApp->installEventFilter(guard);
    if (options_.mcpServer)
        startMCPServer();
    startPrototypes();
    if (options_.signals)
        catchTerminationSignals();
    // Shown before recovered and named documents load, so each tab lays out and fits its content at
    // the window's real size (nothing paints before the event loop runs).
    // Quitting while files move would leave one half moved: the window stays until they are.
    shell_->host().busy = [this] { return onboarding_ && onboarding_->moving(); };
    shell_->host().closing = [this] { quitBegan_ = quitClock().now(); };
    shell_->host().explainBusy = [this] {
        (void)WindowAlert{"Files Are Being Moved",
                          "Pelto is moving your files to their new place. Quit when it has finished.",
                          {"OK"}}
            .run(&shell_->host());
    };
    if (startsInBackground()) {
        shell_->host().setAttribute(Qt::WA_ShowWithoutActivating);
        shell_->host().showMinimized();
    } else {
        shell_->host().show();
    }
    sharing_ = std::make_unique<SharingHost>(
        settings_, *profile_, *people_, *shell_,
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
    onboarding_->useProjects(
        [this]() -> const CloudProjectStore* { return sharing_ ? &sharing_->projects() : nullptr; });
    // Links wait for the welcome sheet, which comes after the command line's files and links.
    const bool welcome = options_.firstStartSheet && !AppLaunch::isTestRun(args_) &&
                         std::find(args_.begin(), args_.end(), "--no-onboarding") == args_.end();
    sharing_->holdLinksWhile(
        [this, welcome] { return onboarding_->sheet() || (welcome && !profile_->onboardingDone()); });
    connect(onboarding_.get(), &OnboardingHost::sheetClosed, sharing_.get(),
            [this] { sharing_->openHeldLinks(); });
    const bool restored = restoreAutosaved();
    sharing_->connectOpenTabs();
    startCloudServices();
    startUpdater();
    openCommandLineFiles(restored);
    // Not over a test run, nor when asked to leave it out.
    if (welcome) {
        onboarding_->presentAtFirstStart(shell_->host());
        onboarding_->offerEmailUpdatesOnce(shell_->host());
    }
}

void AppDelegate::startCloudServices() {
    CloudServices::Backing backing = options_.cloudBacking
                                         ? options_.cloudBacking()
                                         : CloudServices::storeBacking(sharing_->sharing(), settings_);
    cloud_ = std::make_unique<CloudServices>(*profile_, *people_, settings_, std::move(backing));
    sharing_->useProfileSync(cloud_->profileSync());
    connect(&sharing_->sharing(), &CloudSharing::accountChanged, cloud_.get(),
            &CloudServices::accountChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, cloud_.get(),
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && cloud_)
                    cloud_->activated();
            });
    cloud_->serve(onboarding_->account(), [this] {
        if (presentSharingAccount)
            presentSharingAccount(shell_->host());
    });
    cloud_->start();
}

void AppDelegate::startUpdater() {
    releases_ = options_.releaseSource ? options_.releaseSource() : nullptr;
    if (!releases_)
        releases_ = std::make_unique<NoReleaseSource>();
    updaterDialogs_ = std::make_unique<AppUpdaterDialogs>(
        [this] { return static_cast<QWidget*>(&shell_->host()); }, [this] { return shell_->host().close(); });
    updater_ =
        std::make_unique<Updater>(settings_, UpdaterEnvironment::system(), *releases_, *updaterDialogs_);
    updater_->isUserBusy = [this] {
        const auto* tab = dynamic_cast<const EditorWindowController*>(shell_->host().active());
        return tab && (tab->interaction().textEdit() || tab->interaction().vectorEdit());
    };
    updater_->openDocuments = [this] {
        std::vector<std::filesystem::path> files;
        for (EditorWindowController* tab : tabs())
            if (const std::optional<std::string>& path = tab->editor().filePath())
                files.emplace_back(*path);
        return files;
    };
    // The strip's update button follows the badge; a click on it is the badge's click.
    TabStripView& strip = shell_->host().strip();
    const auto showBadge = [this] { shell_->host().strip().setUpdateButton(updateButtonFor(*updater_)); };
    connect(updater_.get(), &Updater::badgeChanged, &strip, showBadge);
    strip.updateClicked = [this] {
        if (updater_)
            updater_->badgeClicked();
    };
    showBadge();
    if (std::find(args_.begin(), args_.end(), "--update-now") == args_.end()) {
        updater_->start();
        return;
    }
    updater_->install(Updater::InstallMode::relaunch, [](std::optional<UpdateError> error) {
        if (!error) {
            std::cout << "update: installed, restarting" << std::endl;
            return;
        }
        std::cout << "update: failed: " << error->what() << std::endl;
        std::exit(1);
    });
}

std::vector<EditorWindowController*> AppDelegate::tabs() const {
    std::vector<EditorWindowController*> out;
    for (const auto& tab : shell_->host().tabs()) {
        if (auto* controller = dynamic_cast<EditorWindowController*>(tab.get()))
            out.push_back(controller);
    }
    return out;
}

bool AppDelegate::open(const std::filesystem::path& path) {
    // Links reach us from other programs (a second launch, the desktop's URL handler): only the
    // sharing's own links are taken, never read as files.
    if (SharingHost::isLink(path.string())) {
        // The launcher entry takes URLs (%U): a file manager hands its files as file:// URLs.
        const QUrl url(QString::fromStdString(path.string()));
        if (!url.isLocalFile())
            return sharing_ && sharing_->openLink(path.string());
        return open(std::filesystem::path(url.toLocalFile().toStdString()));
    }
    if (isFigmaFile(path)) {
        importFigma(path);
        return true;
    }
    return shell_->open(path) != nullptr;
}

std::vector<std::string> AppDelegate::figmaImportNotes(const FigImport::Report& report) {
    std::vector<std::string> notes;
    if (report.missingImages > 0)
        notes.push_back(std::to_string(report.missingImages) +
                        " image fill(s) were not included in the file and are left out.");
    if (!report.unsupportedTypes.empty()) {
        std::string line = "Layers of these types were imported as frames: ";
        bool first = true;
        for (const auto& [type, count] : report.unsupportedTypes) {
            std::string shown = type;
            for (char& c : shown)
                c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            line += (first ? "" : ", ") + shown;
            first = false;
        }
        notes.push_back(line + ".");
    }
    return notes;
}

void AppDelegate::importFigma(const std::filesystem::path& path) {
    const std::string name = path.stem().string();
    QPointer<AppDelegate> self(this);
    QThreadPool::globalInstance()->start([self, path, name] {
        std::optional<FigImport::Result> result;
        std::string failure;
        try {
            result = FigImport::importFile(asBytes(wholeFile(path)), name);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, path, name, result = std::move(result), failure]() mutable {
                if (!self)
                    return;
                if (!result) {
                    const WindowAlert alert{"\u201c" + path.filename().string() +
                                                "\u201d could not be imported.",
                                            failure,
                                            {"OK"}};
                    (void)alert.run(&self->shell_->host());
                    Q_EMIT self->figmaImportHandled();
                    return;
                }
                EditorWindowController& tab =
                    self->shell_->showDocument(std::move(result->document), std::nullopt);
                tab.editor().markUnsaved();
                tab.editor().zoomToFitAll();
                const std::vector<std::string> notes = figmaImportNotes(result->report);
                if (!notes.empty()) {
                    std::string text;
                    for (const std::string& note : notes)
                        text += (text.empty() ? "" : "\n") + note;
                    const WindowAlert alert{
                        "\u201c" + name + "\u201d was imported with changes", text, {"OK"}};
                    (void)alert.run(&self->shell_->host());
                }
                Q_EMIT self->figmaImportHandled();
            },
            Qt::QueuedConnection);
    });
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
        if (!open(path))
            return nullptr;
        EditorWindowController* tab = shell_->tabForFile(path);
        return tab ? &tab->editor() : nullptr;
    };
    mcp_->start();
    // Tabs opened before the server started show it from now on.
    for (EditorWindowController* tab : tabs())
        tab->setAgents(mcp_.get(), &AgentRunner::shared());
    if (mcp_->state() == MCPHost::State::failed)
        std::cerr << "Pelto MCP: the server did not start: " << mcp_->failure() << '\n';
}

} // namespace pelto
