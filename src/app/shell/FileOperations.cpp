#include "app/shell/FileOperations.h"

#include "app/shell/BuildInfo.h"
#include "app/shell/FramesPdf.h"
#include "app/shell/NamedVersions.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "base/Error.h"
#include "commands/RestoreVersion.h"
#include "commands/ViewCommands.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "services/FileStorage.h"
#include "services/SettingsStore.h"
#include "services/Trash.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/PlatformAlert.h"
#include "ui/controls/PromptSheet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

namespace pelto {
namespace {

namespace fs = std::filesystem;

const std::string documentFilter = "Documents (*." + std::string(DocumentFile::fileExtension) + ")";

std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string inQuotes(const std::string& name) {
    return "\u201c" + name + "\u201d";
}

/// Whether `from` and the folder `to` will be in lie on one file system, where a rename can move it.
bool sameFileSystem(const fs::path& from, const fs::path& to) {
    const auto source = FileStorage::identity(from);
    const auto folder = FileStorage::identity(to.parent_path().empty() ? fs::path(".") : to.parent_path());
    return source && folder && source->device == folder->device;
}

/// Moves the file `from` to `to` without ever replacing what is at `to`; false when the name is taken.
/// Between file systems the file is copied beside the destination first and then renamed into place
/// without replacing, so neither a half-copied file nor a replaced one can appear at `to`. Throws
/// `Error` with the reason.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (sameFileSystem(from, to))
        return FileStorage::renameNoReplace(from, to);
    const fs::path staging =
        to.parent_path() / ("." + to.filename().string() + ".moving-" + std::to_string(::getpid()));
    std::error_code error;
    fs::copy_file(from, staging, fs::copy_options::none, error);
    if (error)
        throw Error("The file could not be copied to " + to.parent_path().string() + ": " + error.message() +
                    ".");
    bool moved = false;
    try {
        moved = FileStorage::renameNoReplace(staging, to);
    } catch (...) {
        fs::remove(staging, error);
        throw;
    }
    if (!moved) {
        fs::remove(staging, error);
        return false;
    }
    fs::remove(from, error);
    return true;
}

// ---- The default dialogs

std::optional<std::string> runPrompt(QWidget* parent, const FileOperations::Prompt& p) {
    const std::optional<PromptSheet::Result> answer =
        PromptSheet::ask(parent, QString::fromStdString(p.title), QString::fromStdString(p.message),
                         {{QString::fromStdString(p.label), QString::fromStdString(p.value)}},
                         {QString::fromStdString(p.button)});
    if (!answer || answer->values.empty())
        return std::nullopt;
    return answer->values.front().toStdString();
}

std::optional<fs::path> runSaveDialog(QWidget* parent, const FileOperations::SaveChoice& c) {
    QFileDialog dialog(parent, QString::fromStdString(c.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromStdString(c.filter));
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(c.button));
    // A document with no file yet proposes a bare name: the dialog opens where the last document
    // dialog was answered, else in the Documents folder, not in the process's working folder.
    dialog.setDirectory(c.proposed.has_parent_path()
                            ? QString::fromStdString(c.proposed.parent_path().string())
                            : DialogFolders::start(DialogFolders::Kind::documents));
    dialog.selectFile(QString::fromStdString(c.proposed.filename().string()));
    // A name typed without an extension gets the proposed one, and the dialog's question about
    // replacing an existing file covers the name with it.
    if (const std::string extension = c.proposed.extension().string(); extension.size() > 1)
        dialog.setDefaultSuffix(QString::fromStdString(extension.substr(1)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    DialogFolders::remember(DialogFolders::Kind::documents, dialog.selectedFiles().front());
    return fs::path(dialog.selectedFiles().front().toStdString());
}

std::optional<FileOperations::Picked> runPicker(QWidget* parent, const FileOperations::Pick& p) {
    QStringList rows;
    for (const std::string& row : p.rows)
        rows.push_back(QString::fromStdString(row));
    QStringList buttons;
    for (const std::string& button : p.buttons)
        buttons.push_back(QString::fromStdString(button));
    std::optional<FileOperations::Picked> picked;
    QEventLoop wait;
    QPointer<PromptSheet> sheet = PromptSheet::pick(
        parent, QString::fromStdString(p.title), QString::fromStdString(p.message), rows, buttons,
        [&](int button, int row) {
            picked = FileOperations::Picked{static_cast<std::size_t>(row), static_cast<std::size_t>(button)};
        });
    // The pick's completion runs only for a chosen row: the sheet going away ends the wait.
    QObject::connect(sheet, &QObject::destroyed, &wait, &QEventLoop::quit);
    if (sheet && sheet->isVisible())
        wait.exec();
    return picked;
}

/// Asks the desktop's file manager to show the file selected; without one that answers, opens the
/// folder. Arguments go to the programs as they are, never through a shell.
void revealInFileManager(const fs::path& file) {
    const QString url =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    const bool asked = QProcess::startDetached(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.FileManager1"),
         QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
         QStringLiteral("org.freedesktop.FileManager1.ShowItems"), QStringLiteral("array:string:") + url,
         QStringLiteral("string:")});
    if (!asked)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

} // namespace

FileOperations::FileOperations(WindowShell& shell, SettingsStore& settings)
    : shell_(shell), settings_(settings) {
    prompt = [this](const Prompt& p) { return runPrompt(&shell_.host(), p); };
    chooseSavePath = [this](const SaveChoice& c) { return runSaveDialog(&shell_.host(), c); };
    pick = [this](const Pick& p) { return runPicker(&shell_.host(), p); };
    reveal = revealInFileManager;
    beep = [] { QApplication::beep(); };
    now = [] { return std::chrono::system_clock::now(); };
}

void FileOperations::alert(const std::string& message, const std::string& informative) {
    (void)WindowAlert{message, informative, {"OK"}}.run(&shell_.host());
}

void FileOperations::waitForWrites(EditorWindowController& tab) {
    shell_.saver().waitForAutomaticSaves();
    shell_.saver().settleFinishedWrite(tab);
}

std::string FileOperations::baseName(const EditorWindowController& tab) {
    if (const std::optional<std::string>& file = tab.editor().filePath())
        return fs::path(*file).stem().string();
    return tab.editor().document().name;
}

// ---- Renaming

void FileOperations::renameFile(EditorWindowController& tab) {
    const std::optional<std::string> typed = prompt({"Rename file", "", "Name", baseName(tab), "Rename"});
    if (typed)
        setFileName(tab, *typed);
}

void FileOperations::setFileName(EditorWindowController& tab, const std::string& typed) {
    Editor& editor = tab.editor();
    std::string name = trimmedSpacesAndTabs(typed);
    const std::optional<fs::path> file =
        editor.filePath() ? std::optional<fs::path>(*editor.filePath()) : std::nullopt;
    if (file && !file->extension().empty()) {
        // "Plan.pelt" or "Plan.PELT" typed for a ".pelt" file means the name Plan.
        const std::string extension = lowered(file->extension().string());
        if (lowered(name).ends_with(extension))
            name = trimmedSpacesAndTabs(name.substr(0, name.size() - extension.size()));
    }
    if (name.empty() || name == baseName(tab))
        return;
    if (!file) {
        editor.perform("Rename file", [&](Document& document) { document.name = name; });
        tab.updateTitle();
        return;
    }
    std::string base = name;
    std::replace(base.begin(), base.end(), '/', '-');
    const fs::path destination = file->parent_path() / (base + file->extension().string());
    waitForWrites(tab);
    std::string reason;
    try {
        if (moveWithoutReplacing(*file, destination)) {
            NamedVersions::moveFolder(*file, destination);
            relocate(tab, destination);
            return;
        }
        reason = "A file named " + inQuotes(destination.filename().string()) +
                 " already exists in this folder. Choose another name.";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    alert("The file couldn\u2019t be renamed to " + inQuotes(name) + ".", reason);
}

// ---- Moving

void FileOperations::moveFile(EditorWindowController& tab) {
    const std::optional<std::string>& file = tab.editor().filePath();
    if (!file)
        return;
    if (const std::optional<fs::path> chosen = chooseSavePath({"Move file", *file, documentFilter, "Move"}))
        moveFile(tab, *chosen);
}

bool FileOperations::moveFile(EditorWindowController& tab, const fs::path& chosen) {
    if (!tab.editor().filePath())
        return false;
    const fs::path from = *tab.editor().filePath();
    // The chosen name as written: a link there is itself what gets replaced, not the file it names.
    std::error_code error;
    const fs::path destination = fs::absolute(chosen, error).lexically_normal();
    if (FileStorage::sameFile(from, destination))
        return false;
    if (EditorWindowController* other = shell_.tabForFile(destination); other && other != &tab) {
        // That tab would keep saving its own document over the moved one.
        alert(inQuotes(destination.filename().string()) + " is open in another tab.",
              "Close that tab first, or choose another name.");
        return false;
    }
    if (fs::exists(fs::symlink_status(destination, error))) {
        // The save dialog asked whether to replace it; replacing means the trash, never deleting.
        try {
            Trash::moveToTrash(destination);
        } catch (const std::exception& failure) {
            alert("The file couldn\u2019t be moved.", failure.what());
            return false;
        }
    }
    waitForWrites(tab);
    std::string reason;
    try {
        if (moveWithoutReplacing(from, destination)) {
            NamedVersions::moveFolder(from, destination);
            relocate(tab, destination);
            return true;
        }
        reason = "Another file took the name " + inQuotes(destination.filename().string()) + " meanwhile.";
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    alert("The file couldn\u2019t be moved.", reason);
    return false;
}

void FileOperations::relocate(EditorWindowController& tab, const fs::path& to) {
    Editor& editor = tab.editor();
    if (const std::optional<std::string>& old = editor.filePath()) {
        FileStorage::followMoveInList(settings_, starredKey, starKey(*old), starKey(to));
        // Before the next save reads it: a shared file keeps its project and its unsent changes.
        if (tab.cloud)
            tab.cloud->fileMoved(*old, to);
    }
    if (editor.hasUnsavedChanges())
        editor.setFilePath(to.string());
    else
        editor.markSaved(to.string());
    tab.noteDiskState();
    tab.updateTitle();
}

bool FileOperations::moveToTrash(EditorWindowController& tab) {
    if (!tab.editor().filePath())
        return false;
    const fs::path file = *tab.editor().filePath();
    const WindowAlert question{"Move " + inQuotes(baseName(tab)) + " to the Trash?",
                               "The file is closed and moved to the Trash.",
                               {"Move to Trash", "Cancel"}};
    if (question.run(&shell_.host()) != WindowAlert::firstButton)
        return false;
    if (isStarred(file))
        toggleStar(file);
    // The tab goes first, without a question: what it had not written yet is given up with the file.
    shell_.host().remove(&tab);
    shell_.saver().waitForAutomaticSaves();
    try {
        Trash::moveToTrash(file);
        return true;
    } catch (const std::exception& failure) {
        alert("The file couldn\u2019t be moved to the Trash.", failure.what());
        return false;
    }
}

void FileOperations::goToFolder(EditorWindowController& tab) {
    if (const std::optional<std::string>& file = tab.editor().filePath())
        reveal(*file);
}

EditorWindowController& FileOperations::duplicate(EditorWindowController& tab) {
    Document copy = tab.editor().document();
    copy.name = baseName(tab) + " (Copy)";
    EditorWindowController& added = shell_.addDocument(std::move(copy), std::nullopt);
    added.editor().zoomToFitAll();
    return added;
}

// ---- Stars

std::string FileOperations::starKey(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(standardizedPath(file).string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

bool FileOperations::isStarred(const fs::path& file) const {
    const std::optional<SettingArray> list = settings_.array(starredKey);
    return list && std::find(list->begin(), list->end(), SettingValue(starKey(file))) != list->end();
}

void FileOperations::toggleStar(const fs::path& file) {
    SettingArray list = settings_.array(starredKey).value_or(SettingArray{});
    const SettingValue key(starKey(file));
    if (const auto found = std::find(list.begin(), list.end(), key); found != list.end())
        list.erase(found);
    else
        list.push_back(key);
    settings_.set(starredKey, SettingValue(std::move(list)));
}

// ---- Named versions

void FileOperations::saveVersion(EditorWindowController& tab) {
    if (!tab.editor().filePath() && !tab.saveDocument(false))
        return;
    const std::optional<std::string> typed = prompt(
        {"Save to version history", "Saves a named snapshot of the file next to it.", "Title", "", "Save"});
    if (!typed || !tab.editor().filePath())
        return;
    try {
        NamedVersions::save(tab.editor().savableDocument(), *tab.editor().filePath(),
                            NamedVersions::title(*typed), now());
    } catch (const std::exception& failure) {
        alert("The version couldn\u2019t be saved.", failure.what());
    }
}

void FileOperations::showVersionHistory(EditorWindowController& tab) {
    const std::optional<std::string>& file = tab.editor().filePath();
    if (!file) {
        alert("No version history yet",
              "Save the file, then use File \u25b8 Save to version history\u2026 to keep named versions.");
        return;
    }
    const std::vector<fs::path> versions = NamedVersions::list(*file);
    if (versions.empty()) {
        alert("No saved versions", "Use File \u25b8 Save to version history\u2026 (Ctrl+Alt+S) to save one.");
        return;
    }
    std::vector<std::string> rows;
    rows.reserve(versions.size());
    for (const fs::path& version : versions)
        rows.push_back(NamedVersions::rowText(version));
    const std::optional<Picked> picked =
        pick({"Version history", baseName(tab), rows, {"Restore", "Open as copy"}});
    if (!picked || picked->row >= versions.size())
        return;
    Document version;
    try {
        version = NamedVersions::read(versions[picked->row]);
    } catch (const std::exception& failure) {
        alert("The version couldn\u2019t be opened.", failure.what());
        return;
    }
    if (picked->button == 0) {
        commands::restoreVersion(tab.editor(), version, "Restore version");
        return;
    }
    version.name = baseName(tab) + " (" + rows[picked->row] + ")";
    shell_.addDocument(std::move(version), std::nullopt).editor().zoomToFitAll();
}

// ---- Copies

void FileOperations::saveLocalCopy(EditorWindowController& tab) {
    const fs::path proposed = [&] {
        const std::string name = baseName(tab) + " copy." + std::string(DocumentFile::fileExtension);
        const std::optional<std::string>& file = tab.editor().filePath();
        return file ? fs::path(*file).parent_path() / name : fs::path(name);
    }();
    const std::optional<fs::path> chosen =
        chooseSavePath({"Save local copy", proposed, documentFilter, "Save"});
    if (!chosen)
        return;
    try {
        CoordinatedFile::write(DocumentFile::containerData(tab.editor().savableDocument()), *chosen, nullptr);
    } catch (const std::exception& failure) {
        alert("The copy couldn\u2019t be saved.", failure.what());
    }
}

void FileOperations::exportFramesToPDF(EditorWindowController& tab) {
    // What the PDF shows is fixed now: changes made while the dialog is open are not in it.
    const Document document = tab.editor().document();
    const std::vector<NodeID> frames = commands::topLevelFrames(tab.editor());
    const std::vector<NodeID> order = FramesPdf::readingOrder(document, frames);
    const fs::path proposed = [&] {
        const std::string name = baseName(tab) + ".pdf";
        const std::optional<std::string>& file = tab.editor().filePath();
        return file ? fs::path(*file).parent_path() / name : fs::path(name);
    }();
    const std::optional<fs::path> chosen =
        chooseSavePath({"Export frames to PDF", proposed, "PDF documents (*.pdf)", "Export"});
    if (!chosen)
        return;
    const std::optional<std::vector<std::uint8_t>> pdf = FramesPdf::framesPDF(document, order);
    if (!pdf) {
        beep();
        return;
    }
    try {
        CoordinatedFile::write(*pdf, *chosen, nullptr);
    } catch (const std::exception&) {
        beep();
        return;
    }
    reveal(*chosen);
}

// ---- The application

std::string FileOperations::openDialogFilter() {
    std::string documents = "*." + std::string(DocumentFile::fileExtension);
    for (const std::string& legacy : DocumentFile::legacyExtensions())
        documents += " *." + legacy;
    std::string figma;
    for (const std::string& extension : FigImport::fileExtensions())
        figma += (figma.empty() ? "*." : " *.") + extension;
    return "Documents (" + documents + ");;Figma files (" + figma + ")";
}

void FileOperations::showAbout(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("About Pelto"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Pelto"));
    box.setInformativeText(QString::fromStdString(BuildInfo::current().description()));
    box.setStandardButtons(QMessageBox::Ok);
    PlatformAlert::dress(box);
    box.exec();
}

} // namespace pelto
