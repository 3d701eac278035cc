// The document tab's file: noting what the file is, reacting to what others do to it, and Save.

#include "app/canvas/CanvasView.h"
#include "app/windows/ConflictVersions.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "cloud/Background.h"
#include "cloud/CloudSharing.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/controls/DialogFolders.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace pelto {

void EditorWindowController::noteDiskState() {
    const auto& path = editor_->filePath();
    diskStamp_ = path ? fileStamp(*path) : std::nullopt;
    if (!path) {
        stopPresenting();
        return;
    }
    if (!presenter_) {
        presenter_ = std::make_unique<DocumentPresenter>(*this, *clock_);
    }
    presenter_->track(*path);
}

void EditorWindowController::stopPresenting() {
    presenter_.reset();
}

void EditorWindowController::resolveConflicts() {
    const auto& path = editor_->filePath();
    if (!path) {
        return;
    }
    const std::filesystem::path file(*path);
    const std::vector<std::filesystem::path> kept =
        keepConflictVersions(file, conflicts ? *conflicts : ConflictStore::local());
    if (kept.empty()) {
        return;
    }
    TabWindowHost* h = host();
    if (!WindowAlert::answerForChecks && !(h && h->active() == this && h->isVisible())) {
        return;
    }
    const auto quoted = [](const std::filesystem::path& p) {
        return "\u201c" + p.stem().string() + "\u201d";
    };
    std::string copies;
    for (const std::filesystem::path& copy : kept) {
        copies += (copies.empty() ? "" : ", ") + quoted(copy);
    }
    const WindowAlert alert{"Saved on Two Computers at Once",
                            quoted(file) +
                                " was changed in two places at the same time. Both versions are kept: " +
                                quoted(file) + " and " + copies + ".",
                            {"OK", kept.size() == 1 ? "Open Copy" : "Show in File Manager"}};
    if (alert.run(root_->window()) != WindowAlert::secondButton) {
        return;
    }
    if (kept.size() == 1) {
        if (openCopy) {
            openCopy(kept.front());
        }
    } else if (revealFolder) {
        revealFolder(file.parent_path());
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    }
}

void EditorWindowController::fileChangedOnDisk() {
    resolveConflicts();
    const auto& path = editor_->filePath();
    if (!path || !diskStamp_) {
        return;
    }
    // A shared document's content arrives through its session: its file's new date is simply taken.
    if (cloud && cloud->isConnectedToProject(*editor_)) {
        noteDiskState();
        return;
    }
    const auto now = fileStamp(*path);
    if (!now || std::abs(now->modified - diskStamp_->modified) <= 0.001) {
        return;
    }
    const bool editingText = interaction_->textEdit().has_value();
    if (!editor_->hasUnsavedChanges() && !editingText) {
        reloadFromDisk();
        return;
    }
    if (presenter_ && presenter_->keepingMine) {
        return;
    }
    // Asked only where the person sees the tab (or a check answers); otherwise the next change of
    // the file asks again.
    TabWindowHost* h = host();
    if (!WindowAlert::answerForChecks && !(h && h->active() == this && h->isVisible())) {
        return;
    }
    const WindowAlert alert{"\u201c" + title() + "\u201d Changed Somewhere Else",
                            "Another computer or app saved it while you have unsaved changes here. Keep "
                            "yours (saving then offers to "
                            "keep both versions), or show the other version and drop your changes?",
                            {"Keep Mine", "Show Other Version"}};
    if (alert.run(root_->window()) == WindowAlert::secondButton) {
        reloadFromDisk();
        return;
    }
    if (presenter_) {
        presenter_->keepingMine = true;
    }
    // What is here now differs from the file, even when the only change is a text still being typed,
    // and the file may no longer be written in place: the title and the tab say so at once.
    if (!editor_->hasUnsavedChanges()) {
        editor_->markUnsaved();
    }
    if (saver) {
        saver->forgetMark(*this);
    }
    updateTitle();
}

void EditorWindowController::reloadFromDisk() {
    const auto path = editor_->filePath();
    if (!path) {
        return;
    }
    const bool wasClean = !editor_->hasUnsavedChanges();
    // Reading and decoding a large file takes seconds: the window goes on meanwhile, and what it does
    // then decides below whether the version is still wanted.
    runInBackground(this, {}, [this, path = *path, wasClean]() -> std::function<void()> {
        std::shared_ptr<Document> document;
        try {
            document =
                std::make_shared<Document>(DocumentFile::document(CoordinatedFile::read(path, nullptr)));
        } catch (const std::exception&) {
            // A version that cannot be read or decoded changes nothing and says nothing.
            return [] {};
        }
        return [this, path, wasClean, document] { showReloaded(path, wasClean, std::move(*document)); };
    });
}

void EditorWindowController::showReloaded(const std::string& path, bool wasClean, Document document) {
    if (editor_->filePath() != path) {
        // The file moved while it was read: this version belongs to a path the tab no longer shows.
        return;
    }
    if (wasClean && (editor_->hasUnsavedChanges() || interaction_->textEdit())) {
        fileChangedOnDisk();
        return;
    }
    const NodeID page = editor_->currentPage();
    const Viewport viewport = editor_->viewport();
    document.name = std::filesystem::path(path).stem().string();
    editor_->load(std::move(document), path);
    const auto& pages = editor_->document().pages();
    if (std::find(pages.begin(), pages.end(), page) != pages.end()) {
        editor_->setCurrentPage(page);
        editor_->setViewport(viewport);
    } else {
        editor_->zoomToFitAll();
    }
    noteDiskState();
    ToastView::show("Updated with the version saved elsewhere", *editor_);
}

void EditorWindowController::fileMovedOnDisk(const std::optional<std::filesystem::path>& from,
                                             const std::filesystem::path& to) {
    if (isInTrash(to)) {
        editor_->setFilePath(std::nullopt);
        stopPresenting();
        diskStamp_.reset();
        editor_->markUnsaved();
        updateTitle();
        ToastView::show("The file was moved to the Trash. Save to keep it.", *editor_);
        return;
    }
    if (from && cloud)
        cloud->fileMoved(*from, to);
    if (from && fileMovedElsewhere)
        fileMovedElsewhere(*from, to);
    editor_->setFilePath(to.string());
    noteDiskState();
    updateTitle();
}

void EditorWindowController::fileDeletedOnDisk() {
    const auto& path = editor_->filePath();
    std::error_code error;
    if (!path || std::filesystem::exists(*path, error)) {
        return;
    }
    editor_->markUnsaved();
    ToastView::show("The file was deleted elsewhere. Save to keep it.", *editor_);
    updateTitle();
}

bool EditorWindowController::saveDocument(bool saveAs) {
    detach();
    if (saver) {
        saver->waitForAutomaticSaves();
        saver->settleFinishedWrite(*this);
    }
    // A move of the person's files between storage places may carry this very file.
    if (TabWindowHost* h = host(); h != nullptr && h->busy && h->busy()) {
        (void)WindowAlert{"Files Are Being Moved",
                          "Wait a moment until Pelto has moved your files, then save again.",
                          {"OK"}}
            .run(root_->window());
        return false;
    }
    std::optional<std::filesystem::path> target;
    if (!saveAs && editor_->filePath()) {
        target = *editor_->filePath();
    } else {
        // The question takes the window: the share popover whose Copy link asked for the save (or any
        // other) does not stay open under it.
        closePopovers();
        target = chooseSavePath ? chooseSavePath(*this) : [&]() -> std::optional<std::filesystem::path> {
            const QString name = QString::fromStdString(title()) + QStringLiteral(".pelt");
            const QString chosen =
                QFileDialog::getSaveFileName(root_->window(), QStringLiteral("Save"),
                                             DialogFolders::proposed(DialogFolders::Kind::documents, name),
                                             QStringLiteral("Documents (*.pelt)"));
            if (chosen.isEmpty()) {
                return std::nullopt;
            }
            DialogFolders::remember(DialogFolders::Kind::documents, chosen);
            return std::filesystem::path(chosen.toStdString());
        }();
        if (!target) {
            return false;
        }
        if (target->extension().empty()) {
            target->replace_extension(std::string(".") + std::string(DocumentFile::fileExtension));
        }
    }
    const bool ownFile =
        editor_->filePath() && standardizedPath(*target) == standardizedPath(*editor_->filePath());
    if (!saveAs && ownFile && diskStamp_ && !(cloud && cloud->isConnectedToProject(*editor_))) {
        const auto now = fileStamp(*target);
        if (now && std::abs(now->modified - diskStamp_->modified) > 0.001) {
            const WindowAlert alert{"\u201c" + target->stem().string() + "\u201d Was Changed Somewhere Else",
                                    "Another computer or app saved this file after you opened it. Keep both "
                                    "versions, or replace the other one with yours?",
                                    {"Keep Both", "Replace", "Cancel"}};
            switch (alert.run(root_->window())) {
            case WindowAlert::firstButton:
                target = CoordinatedFile::freeSibling(*target, CoordinatedFile::computerName());
                break;
            case WindowAlert::secondButton:
                break;
            default:
                return false;
            }
        }
    }
    bool keepsUnsent = false;
    WindowCloud::SaveEntries extras;
    try {
        if (cloud)
            extras = cloud->extras(*editor_, *target);
        keepsUnsent = extras.awaitStore;
        const std::vector<std::uint8_t> bytes =
            DocumentFile::containerData(editor_->savableDocument(), extras.entries);
        CoordinatedFile::write(bytes, *target, presenter_.get());
        if (cloud)
            cloud->saveEnded(extras.identity, true);
    } catch (const std::exception& error) {
        if (cloud)
            cloud->saveEnded(extras.identity, false);
        const WindowAlert alert{"The document \u201c" + target->stem().string() +
                                    "\u201d could not be saved.",
                                error.what(),
                                {"OK"}};
        (void)alert.run(root_->window());
        return false;
    }
    editor_->markSaved(target->string());
    noteDiskState();
    updateTitle();
    // The unsaved dot may not have shown; the toast says the keys did something. Saved changes that
    // the sharing store has not taken are not with the others yet, whatever the file says.
    const QString name = QString::fromStdString(target->stem().string());
    QString said = QStringLiteral("Saved \u201c%1\u201d").arg(name);
    if (keepsUnsent && cloud->sharing().isRefused())
        said = QStringLiteral("Saved \u201c%1\u201d. The sharing service refused this program; the others get "
                              "your changes once it lets it in.")
                   .arg(name);
    else if (keepsUnsent)
        said = QStringLiteral("Saved \u201c%1\u201d. The sharing service can\u2019t be reached; the others get "
                              "your changes once it answers.")
                   .arg(name);
    Q_EMIT ToastCenter::instance().posted(editor_.get(), said);
    return true;
}

} // namespace pelto
