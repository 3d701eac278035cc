#include "app/windows/WindowShell.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileRenderer.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/DownloadThenOpen.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "core/document/file/DocumentFile.h"
#include "core/model/Date.h"
#include "editor/Editor.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/DocumentCache.h"
#include "services/FileStorage.h"
#include "ui/controls/DialogFolders.h"
#include "ui/home/HomeStore.h"

#include <QAction>
#include <QFileDialog>

namespace pelto {

WindowShell::WindowShell(std::shared_ptr<EditorClock> clock, std::shared_ptr<TileRenderer> renderer,
                         TileExecutor* executor, std::optional<std::filesystem::path> backups)
    : clock_(clock ? std::move(clock) : EditorClock::system()),
      renderer_(renderer ? std::move(renderer)
                         : std::shared_ptr<TileRenderer>(makeApplicationTileRenderer())),
      executor_(executor ? *executor : threadExecutor()), saver_(std::make_unique<InPlaceSaver>(clock_)),
      autosave_(std::make_unique<Autosave>(backups ? *backups : BackupFolder::defaultDirectory(),
                                           autosaveDelay, autosaveMaxDelay, clock_)) {
    const auto controllerOf = [this](const Editor& editor) -> EditorWindowController* {
        if (!host_) {
            return nullptr;
        }
        for (const auto& tab : host_->tabs()) {
            auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
            if (controller && &controller->editor() == &editor) {
                return controller;
            }
        }
        return nullptr;
    };
    autosave_->saveInPlace = [this, controllerOf](Editor& editor) {
        EditorWindowController* controller = controllerOf(editor);
        return controller && saver_->saveInPlace(*controller, *autosave_);
    };
    autosave_->fileDate = [controllerOf](Editor& editor) -> std::optional<double> {
        const EditorWindowController* controller = controllerOf(editor);
        if (!controller || !controller->diskStamp()) {
            return std::nullopt;
        }
        return controller->diskStamp()->modified - Date::referenceDateSinceUnixEpoch;
    };
}

WindowShell::~WindowShell() {
    // Tabs first: their closing steps reach the autosave service and the in-place saving.
    host_.reset();
    saver_->waitForAutomaticSaves();
}

TabWindowHost& WindowShell::host() {
    if (host_) {
        return *host_;
    }
    host_ = std::make_unique<TabWindowHost>();
    host_->homeStore = homeStore;
    host_->homeThumbnails = homeThumbnails;
    host_->homeDocumentCache = documentCache;
    host_->homeInbox = inbox;
    host_->newDocument = [this] { newDocument(); };
    host_->openDocument = [this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            host_.get(), QStringLiteral("Open"), DialogFolders::start(DialogFolders::Kind::documents),
            openDialogFilter);
        if (!files.isEmpty())
            DialogFolders::remember(DialogFolders::Kind::documents, files.front());
        for (const QString& file : files) {
            open(file.toStdString());
        }
    };
    host_->openFromHome = [this](const std::string& path, bool keepHome) {
        const bool wasHome = host_->active() == nullptr;
        if (open(path) && keepHome && wasHome) {
            host_->showHome();
        }
    };
    host_->setFileName = [this](TabController& tab, const std::string& name) {
        if (auto* controller = dynamic_cast<EditorWindowController*>(&tab)) {
            setFileName(*controller, name);
        }
    };
    // Save on its usual keys for a window without the menu bar; the bar's "Save" takes the keys over
    // when it is built. Save As has no key of its own: Ctrl+Shift+S saves a local copy.
    auto* save = new QAction(host_.get());
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(save, &QAction::triggered, host_.get(), [this] {
        if (auto* controller = dynamic_cast<EditorWindowController*>(host_->active())) {
            controller->saveDocument(false);
        }
    });
    host_->addAction(save);
    host_->showHome();
    return *host_;
}

EditorWindowController* WindowShell::tabForFile(const std::filesystem::path& path) const {
    if (!host_) {
        return nullptr;
    }
    const auto wanted = standardizedPath(path);
    for (const auto& tab : host_->tabs()) {
        auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
        if (controller && controller->editor().filePath() &&
            (standardizedPath(*controller->editor().filePath()) == wanted ||
             FileStorage::sameFile(*controller->editor().filePath(), wanted))) {
            return controller;
        }
    }
    return nullptr;
}

EditorWindowController& WindowShell::addDocument(Document document, std::optional<std::filesystem::path> path,
                                                 bool track) {
    if (path) {
        document.name = path->stem().string();
    }
    auto editor = std::make_unique<Editor>(std::move(document), clock_);
    if (path) {
        editor->setFilePath(path->string());
    }
    if (prepareEditor) {
        prepareEditor(*editor);
    }
    auto controller = std::make_unique<EditorWindowController>(std::move(editor), renderer_, executor_,
                                                               clock_, interactions);
    EditorWindowController& tab = *controller;
    tab.saver = saver_.get();
    // A saved file counts as opened now: Home lists it first among the recents.
    Editor* saved = &tab.editor();
    QObject::connect(saved, &Editor::hasUnsavedChangesPublished, this, [this, saved](bool unsaved) {
        if (!unsaved && homeStore && saved->filePath()) {
            homeStore->noteOpened(*saved->filePath());
        }
    });
    // A file that moved on disk (renamed elsewhere, trashed, saved under a new name) is listed afresh.
    QObject::connect(saved, &Editor::filePathPublished, this, [this](const std::optional<std::string>&) {
        if (homeStore) {
            homeStore->reload();
        }
    });
    tab.chooseSavePath = [this](const EditorWindowController& c) -> std::optional<std::filesystem::path> {
        if (chooseSavePath) {
            return chooseSavePath(c);
        }
        // Home's Drafts for a document never saved, else the last folder chosen for documents.
        const std::filesystem::path proposedPath = proposedSavePath(c);
        const QString proposed =
            proposedPath.is_absolute()
                ? QString::fromStdString(proposedPath.string())
                : DialogFolders::proposed(DialogFolders::Kind::documents, QString::fromStdString(proposedPath.string()));
        const QString chosen = QFileDialog::getSaveFileName(host_.get(), QStringLiteral("Save"), proposed,
                                                            QStringLiteral("Documents (*.pelt)"));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        DialogFolders::remember(DialogFolders::Kind::documents, chosen);
        return std::filesystem::path(chosen.toStdString());
    };
    // Figma files dropped or pasted on the canvas open as documents of their own, as from Open.
    tab.canvas().placeHooks.importFigma = [this](const QString& path) {
        if (importer) {
            (void)importer(std::filesystem::path(path.toStdU16String()));
        }
    };
    // Moved or renamed by another program: stored paths (Home's recents and stars among them) follow.
    tab.fileMovedElsewhere = [this](const std::filesystem::path& from, const std::filesystem::path& to) {
        if (homeStore)
            homeStore->itemMovedElsewhere(from.string(), to.string());
    };
    tab.closed = [this](EditorWindowController& c) {
        autosave_->discard(c.editor());
        saver_->closed(c);
    };
    tab.openCopy = [this](const std::filesystem::path& copy) { open(copy); };
    tab.cloud = cloud;
    if (prepareTab) {
        prepareTab(tab);
    }
    host().addTab(std::move(controller));
    tab.noteDiskState();
    tab.resolveConflicts();
    if (track) {
        autosave_->track(tab.editor());
    }
    return tab;
}

EditorWindowController& WindowShell::showDocument(Document document,
                                                  std::optional<std::filesystem::path> path) {
    EditorWindowController* tab = emptyUntitledTab();
    if (tab) {
        std::optional<std::string> file;
        if (path) {
            file = path->string();
        }
        tab->editor().load(std::move(document), file);
        tab->noteDiskState();
        host().activate(tab);
        tab->resolveConflicts();
    } else {
        tab = &addDocument(std::move(document), std::move(path));
    }
    tab->editor().zoomToFitAll();
    return *tab;
}

EditorWindowController* WindowShell::emptyUntitledTab() const {
    if (!host_) {
        return nullptr;
    }
    for (const auto& tab : host_->tabs()) {
        auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
        // A new document holds its one page and nothing else.
        if (controller && !controller->editor().filePath() && !controller->editor().hasUnsavedChanges() &&
            controller->editor().document().nodeCount() < 2) {
            return controller;
        }
    }
    return nullptr;
}

EditorWindowController& WindowShell::newDocument() {
    return addDocument(Document(), std::nullopt);
}

EditorWindowController* WindowShell::open(const std::filesystem::path& path) {
    if (importer && importer(path)) {
        return nullptr;
    }
    if (EditorWindowController* open = tabForFile(path)) {
        // Opened again: its tab comes to the front in a raised window, and Home notes it as opened.
        TabWindowHost& window = host();
        window.activate(open);
        window.show();
        window.raise();
        window.activateWindow();
        if (homeStore && open->editor().filePath())
            homeStore->noteOpened(*open->editor().filePath());
        return open;
    }
    const std::filesystem::path absolute = standardizedPath(path);
    CloudDrive& drive = cloudDrive ? *cloudDrive : CloudDrive::local();
    if (drive.isOnlyInCloud(absolute)) {
        TabWindowHost& window = host();
        window.show();
        window.raise();
        DownloadThenOpen* flow = DownloadThenOpen::start(
            absolute, drive, *clock_, &window, [this](const std::filesystem::path& file) { open(file); });
        flow->setParent(this);
        return nullptr;
    }
    try {
        const std::vector<std::uint8_t> bytes = CoordinatedFile::read(absolute, nullptr);
        Document document =
            documentCache ? documentCache->document(absolute, bytes) : DocumentFile::document(bytes);
        document.name = absolute.stem().string();
        EditorWindowController& shown = showDocument(std::move(document), absolute);
        shown.cloud = cloud;
        if (cloud) {
            cloud->documentDidOpen(shown, absolute, bytes);
        }
        if (homeStore) {
            homeStore->noteOpened(absolute.string());
        }
        return &shown;
    } catch (const std::exception& error) {
        const WindowAlert alert{"The document \u201c" + absolute.filename().string() +
                                    "\u201d could not be opened.",
                                error.what(),
                                {"OK"}};
        (void)alert.run(host_.get());
        return nullptr;
    }
}

void WindowShell::setFileName(EditorWindowController& tab, const std::string& typed) {
    if (renamer) {
        renamer(tab, typed);
        return;
    }
    std::string name = typed;
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    if (name.empty() || name == tab.title() || name.find('/') != std::string::npos || name == "." ||
        name == "..") {
        return;
    }
    Editor& editor = tab.editor();
    if (!editor.filePath()) {
        editor.perform("Rename Document", [&](Document& document) { document.name = name; });
        tab.updateTitle();
        return;
    }
    const std::filesystem::path from = *editor.filePath();
    const std::filesystem::path to = from.parent_path() / (name + from.extension().string());
    saver_->waitForAutomaticSaves();
    saver_->settleFinishedWrite(tab);
    std::string reason = "A file with that name exists already.";
    bool renamed = false;
    try {
        renamed = FileStorage::renameNoReplace(from, to);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (!renamed) {
        const WindowAlert alert{
            "The document couldn\u2019t be renamed to \u201c" + name + "\u201d.", reason, {"OK"}};
        (void)alert.run(host_.get());
        return;
    }
    tab.fileMovedOnDisk(from, to);
}

namespace {

/// Whether `path` is `folder` or lies inside it, compared by their normal forms.
std::optional<std::filesystem::path> movedPath(const std::filesystem::path& path,
                                               const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    const std::string p = path.lexically_normal().string();
    const std::string f = from.lexically_normal().string();
    if (p == f) {
        return to;
    }
    if (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/') {
        return std::filesystem::path(to.string() + p.substr(f.size()));
    }
    return std::nullopt;
}

} // namespace

void WindowShell::settleSavesUnder(const std::filesystem::path& path) {
    saver_->waitForAutomaticSaves();
    if (!host_) {
        return;
    }
    for (const auto& tab : host_->tabs()) {
        auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
        if (!controller) {
            continue;
        }
        const std::optional<std::string>& file = controller->editor().filePath();
        if (file && movedPath(*file, path, path)) {
            saver_->settleFinishedWrite(*controller);
        }
    }
}

void WindowShell::holdSavesUnder(const std::filesystem::path& path) {
    settleSavesUnder(path);
    saver_->hold(path);
}

void WindowShell::releaseSavesUnder(const std::filesystem::path& path) {
    saver_->release(path);
}

void WindowShell::filesMoved(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!host_) {
        return;
    }
    for (const auto& tab : host_->tabs()) {
        auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
        if (!controller || !controller->editor().filePath()) {
            continue;
        }
        const std::string file = *controller->editor().filePath();
        if (auto moved = movedPath(file, from, to)) {
            controller->fileMovedOnDisk(std::filesystem::path(file), *moved);
        }
    }
}

std::filesystem::path WindowShell::proposedSavePath(const EditorWindowController& tab) const {
    const std::filesystem::path name = tab.title() + ".pelt";
    if (tab.editor().filePath() || homeStore == nullptr || homeStore->draftsPath().empty())
        return name;
    // A document never saved starts in Home's Drafts folder; a failure to make it is left to the
    // dialog, which then opens where it can.
    std::error_code ignored;
    std::filesystem::create_directories(homeStore->draftsPath(), ignored);
    return std::filesystem::path(homeStore->draftsPath()) / name;
}

} // namespace pelto
