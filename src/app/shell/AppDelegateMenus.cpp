#include "app/shell/AppDelegate.h"

#include "app/canvas/PanTest.h"
#include "app/canvas/RendererSwitch.h"
#include "app/prototype/PrototypeHub.h"
#include "app/shell/AppLaunch.h"
#include "app/shell/AppUpdaterDialogs.h"
#include "app/shell/CommandItem.h"
#include "app/shell/FileNameMenu.h"
#include "app/shell/FileOperations.h"
#include "app/shell/HomeMoveChecks.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuWalker.h"
#include "app/shell/OnboardingHost.h"
#include "app/shell/PaletteEntries.h"
#include "app/shell/PreferencesMenu.h"
#include "app/shell/Prompts.h"
#include "app/shell/SharingHost.h"
#include "app/shell/StrayTransactionGuard.h"
#include "app/shell/TabPreferences.h"
#include "app/shell/TypingObserver.h"
#include "app/shell/Updater.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/OverlayCheck.h"
#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "base/RegularFile.h"
#include "commands/FindReplace.h"
#include "core/document/file/DocumentFile.h"
#include "core/model/Date.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "interaction/Interaction.h"
#include "mcp/MCPHost.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/DocumentCache.h"
#include "services/Inbox.h"
#include "services/OpenTiming.h"
#include "services/Preferences.h"
#include "services/UserProfile.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/MenuPanel.h"
#include "ui/home/HomeSnapshot.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeThumbnails.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/palette/ActionsPalette.h"
#include "ui/palette/SearchCatalog.h"
#include "ui/palette/SearchPalette.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/InteractionPanel.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pelto {

std::shared_ptr<const MenuHooks> AppDelegate::menuHooks() {
    auto hooks = std::make_shared<MenuHooks>();
    const QPointer<AppDelegate> self(this);
    // Every hook does nothing once the application object is gone.
    const auto withHost = [self](auto body) {
        return [self, body](auto&&... args) {
            if (self)
                body(self->shell_->host(), args...);
        };
    };
    hooks->newDocument = [self] {
        if (self)
            self->shell_->newDocument();
    };
    hooks->openDocument = withHost([](TabWindowHost& host) {
        if (host.openDocument)
            host.openDocument();
    });
    hooks->importFigma = [self] {
        if (!self)
            return;
        const QString path = QFileDialog::getOpenFileName(
            &self->shell_->host(), QString(), DialogFolders::start(DialogFolders::Kind::documents),
            QStringLiteral("Figma files (*.fig *.jam *.deck)"));
        DialogFolders::remember(DialogFolders::Kind::documents, path);
        if (self && !path.isEmpty())
            self->importFigma(path.toStdString());
    };
    hooks->showNewDocument = [self](Document document) -> EditorWindowController* {
        if (!self)
            return nullptr;
        return &self->shell_->addDocument(std::move(document), std::nullopt);
    };
    // The file commands: the same operations serve the File menu, the file name menu and the strip.
    const auto onFiles = [self](auto body) {
        return [self, body](auto&&... args) {
            if (self)
                body(*self->files_, args...);
        };
    };
    hooks->renameFile =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.renameFile(tab); });
    hooks->moveFile =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.moveFile(tab); });
    hooks->moveToTrash =
        onFiles([](FileOperations& files, EditorWindowController& tab) { (void)files.moveToTrash(tab); });
    hooks->showInFolder =
        onFiles([](FileOperations& files, const std::filesystem::path& file) { files.reveal(file); });
    hooks->isStarred = [self](const std::filesystem::path& file) {
        return self && self->files_->isStarred(file);
    };
    hooks->toggleStar =
        onFiles([](FileOperations& files, const std::filesystem::path& file) { files.toggleStar(file); });
    hooks->saveLocalCopy =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.saveLocalCopy(tab); });
    hooks->saveVersion =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.saveVersion(tab); });
    hooks->showVersionHistory =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.showVersionHistory(tab); });
    hooks->exportFramesToPDF =
        onFiles([](FileOperations& files, EditorWindowController& tab) { files.exportFramesToPDF(tab); });
    hooks->closeTab = withHost([](TabWindowHost& host) { host.closeTab(); });
    hooks->openSharedLink = [self] {
        if (self && self->sharing_)
            self->sharing_->openSharedLink();
    };
    hooks->copyLink = [self](EditorWindowController& tab) {
        if (self && self->sharing_)
            self->sharing_->copyLink(tab);
    };
    hooks->pickColor = [self](EditorWindowController& tab,
                              std::function<void(double, double, double, double)> done) {
        if (!self)
            return;
        // The eyedropper picks from anywhere on the screen; a display that allows no screen grab
        // (offscreen, some compositors) falls back to the colour dialog so the command still works.
        if (ScreenColorSampler* sampler = ScreenColorSampler::platform()) {
            sampler->sample(tab.rootWidget(), [done = std::move(done)](std::optional<RGBA> color) {
                if (color)
                    done(color->r, color->g, color->b, color->a);
            });
            return;
        }
        const QColor color = QColorDialog::getColor(
            Qt::white, &self->shell_->host(), QStringLiteral("Pick color"), QColorDialog::ShowAlphaChannel);
        if (!color.isValid())
            return;
        const QColor rgb = color.toRgb();
        done(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    };
    hooks->about = withHost([](TabWindowHost& host) { FileOperations::showAbout(&host); });
    const auto beep = [] { QApplication::beep(); };
    hooks->placeImage = [](EditorWindowController& tab) { tab.placeImage(); };
    hooks->exportSelection = [](EditorWindowController& tab) { (void)tab.exportSelection(); };
    hooks->copyAsPNG = [](EditorWindowController& tab) { tab.copyAsPNG(); };
    hooks->copyAsSVG = [](EditorWindowController& tab) { tab.copyAsSVG(); };
    hooks->renameLayers = [](EditorWindowController& tab) { tab.rename(); };
    hooks->findNext = [](EditorWindowController& tab, int step) { commands::findNext(tab.editor(), step); };
    hooks->findAndReplace = [beep](EditorWindowController& tab) { prompts::findAndReplace(tab, beep); };
    hooks->createLink = [](EditorWindowController& tab) { prompts::createLink(tab); };
    hooks->offsetVector = [](EditorWindowController& tab) { prompts::offsetVector(tab); };
    hooks->checkForUpdates = [self] {
        if (self && self->updater_)
            self->updater_->check(true);
    };
    hooks->showSearch = [self] {
        if (self)
            self->showSearch(SearchTab::all);
    };
    hooks->preferencesMenu = [self]() -> QAction* {
        return self ? self->preferenceCommands_->menu() : nullptr;
    };
    hooks->preferences = preferences_.get();
    hooks->showShortcuts = [self] {
        if (self)
            self->showShortcuts();
    };
    hooks->beep = beep;
    hooks->quit = withHost([](TabWindowHost& host) { host.close(); });
    hooks->home = withHost([](TabWindowHost& host) {
        host.showHome();
        host.show();
        host.raise();
        host.activateWindow();
    });
    hooks->nextTab = withHost([](TabWindowHost& host) { host.cycle(1); });
    hooks->previousTab = withHost([](TabWindowHost& host) { host.cycle(-1); });
    hooks->settings = &settings_;
    return hooks;
}

void AppDelegate::applyTheme() const {
    preferenceCommands_->applyTheme();
}

PaletteEntries AppDelegate::paletteEntries() {
    return pelto::paletteEntries(MenuBar::buildPopupMenu(menuHooks()));
}

std::vector<SearchItem> AppDelegate::searchItems() {
    std::vector<SearchItem> items = actionSearchItems(paletteEntries());
    std::vector<SearchItem> settings = preferenceCommands_->settingsSearchItems();
    // With a document in front the palette also lists its pages, components and moodboard pictures.
    if (auto* tab = dynamic_cast<EditorWindowController*>(shell_->host().active()))
        return SearchCatalog::items(tab->editor(), std::move(items), std::move(settings));
    items.insert(items.end(), std::make_move_iterator(settings.begin()),
                 std::make_move_iterator(settings.end()));
    return items;
}

void AppDelegate::showSearch(SearchTab tab) {
    const QPointer<AppDelegate> self(this);
    auto items = [self] { return self ? self->searchItems() : std::vector<SearchItem>{}; };
    QWidget* over = &shell_->host();
    if (presentSearch) {
        presentSearch(std::move(items), over, tab);
        return;
    }
    SearchPalette::show(std::move(items), over, tab);
}

void AppDelegate::showShortcuts() {
    std::vector<SearchItem> items = actionSearchItems(paletteEntries());
    std::erase_if(items, [](const SearchItem& item) { return item.shortcut.empty(); });
    ActionsPalette::show(std::move(items), &shell_->host(), QStringLiteral("Search keyboard shortcuts…"));
}

void AppDelegate::showFileMenu(QWidget& anchor) {
    showFileMenu(anchor, anchor.rect());
}

void AppDelegate::showFileMenu(QWidget& view, const QRect& anchor) {
    if (!mainMenus_)
        mainMenus_ =
            std::make_unique<MenuPanel::Session>(options_.clock ? options_.clock : EditorClock::system());
    mainMenus_->closeAll(); // before the menu it may show goes
    mainMenu_ = buildFileNameMenu(menuHooks());
    showFileNameMenu(*mainMenus_, *mainMenu_, view, anchor);
}

void AppDelegate::showMainMenu(QWidget& anchor) {
    if (!mainMenus_)
        mainMenus_ =
            std::make_unique<MenuPanel::Session>(options_.clock ? options_.clock : EditorClock::system());
    mainMenus_->closeAll(); // before the menu it may show goes
    mainMenu_ = MenuBar::buildPopupMenu(menuHooks());
    mainMenus_->popUp(*mainMenu_, nullptr, QPoint(0, anchor.height() + 4), &anchor, 0);
}

MenuBar& AppDelegate::buildMenuBar() {
    if (menuBar_)
        return *menuBar_;
    TabWindowHost& host = shell_->host();
    menuBar_ = new MenuBar(host, menuHooks());
    const QPointer<AppDelegate> self(this);
    CommandItem::setFrontSource([self]() -> EditorWindowController* {
        if (!self)
            return nullptr;
        return dynamic_cast<EditorWindowController*>(self->shell_->host().active());
    });
    TypingObserver::install(options_.clock ? options_.clock : EditorClock::system());
    // A click on the name of the tab in front opens its file name menu under the tab.
    host.showFileMenu = [self](QWidget& view, const QRect& anchor) {
        if (self)
            self->showFileMenu(view, anchor);
    };
    host.showMainMenu = [self](QWidget& anchor) {
        if (self)
            self->showMainMenu(anchor);
    };
    return *menuBar_;
}

int AppDelegate::dumpMenus(std::ostream& out) {
    MenuBar& bar = buildMenuBar();
    TabWindowHost& host = shell_->host();
    host.show();
    const auto shown = [](EditorWindowController& tab) { return tab.rootWidget()->isVisible(); };
    EditorWindowController& a = shell_->newDocument();
    EditorWindowController& b = shell_->newDocument();
    std::vector<bool> checks;
    checks.push_back(host.active() == &b && shown(b) && !shown(a));
    host.activate(&a);
    checks.push_back(host.active() == &a && shown(a) && !shown(b) && host.tabs().size() == 2);
    host.showHome();
    checks.push_back(host.active() == nullptr && !shown(a));
    host.activate(&b);
    host.remove(&b);
    checks.push_back(host.active() == &a && host.tabs().size() == 1 && host.isVisible());
    if (std::all_of(checks.begin(), checks.end(), [](bool ok) { return ok; })) {
        out << "tabs: OK\n";
    } else {
        out << "tabs: FAIL [";
        for (std::size_t i = 0; i < checks.size(); ++i)
            out << (i ? ", " : "") << (checks[i] ? "true" : "false");
        out << "]\n";
    }
    out << "=== Menu bar ===\n" << bar.dumpText() << '\n';
    const std::unique_ptr<QMenu> popup = MenuBar::buildPopupMenu(menuHooks());
    out << "=== ☰ main menu ===\n" << MenuWalker::dump(*popup, 0) << '\n';
    const std::unique_ptr<QMenu> fileNameMenu = buildFileNameMenu(menuHooks());
    out << "=== File name menu ===\n" << MenuWalker::dump(*fileNameMenu, 0) << '\n';
    out.flush();
    return 0;
}

} // namespace pelto
