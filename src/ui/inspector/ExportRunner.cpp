#include "ui/inspector/ExportRunner.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/AppDialog.h"
#include "ui/controls/DialogFolders.h"

#include <QFileDialog>
#include <QSaveFile>
#include <QStringList>

#include <system_error>

namespace pelto {

std::optional<std::filesystem::path> DialogExportChooser::saveFile(const QString& fileName,
                                                                   const QString& extension) {
    QFileDialog dialog(parent_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + QStringLiteral(")"));
    dialog.setDefaultSuffix(extension);
    dialog.setDirectory(DialogFolders::start(DialogFolders::Kind::documents));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    DialogFolders::remember(DialogFolders::Kind::documents, dialog.selectedFiles().front());
    return ExportRunner::withExtension(std::filesystem::path(dialog.selectedFiles().front().toStdString()),
                                       extension.toStdString());
}

std::optional<std::filesystem::path> DialogExportChooser::folder(const QString& message) {
    QFileDialog dialog(parent_, message, DialogFolders::start(DialogFolders::Kind::documents));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    DialogFolders::remember(DialogFolders::Kind::documents, dialog.selectedFiles().front());
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void DialogExportChooser::alert(const QString& message, const QString& informative) {
    AppDialog::run({.title = message, .message = informative, .primary = QStringLiteral("OK")}, false,
                   parent_);
}

namespace ExportRunner {

std::filesystem::path withExtension(std::filesystem::path path, const std::string& extension) {
    const std::string wanted = "." + extension;
    const std::string has = path.extension().string();
    if (QString::fromStdString(has).compare(QString::fromStdString(wanted), Qt::CaseInsensitive) != 0) {
        path += wanted;
    }
    return path;
}

bool writeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // QSaveFile writes through a link to the file it names; a link planted under the name is removed
    // so the new file takes the name itself.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        std::filesystem::remove(target, error);
        if (error) {
            return false;
        }
    }
    QSaveFile out(QString::fromStdString(target.string()));
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (out.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

std::pair<QString, QString> alertTexts(const std::vector<std::string>& failed) {
    if (failed.size() == 1) {
        return {QStringLiteral("\u201C") + QString::fromStdString(failed.front()) +
                    QStringLiteral("\u201D could not be exported."),
                QString()};
    }
    QStringList names;
    for (std::size_t i = 0; i < failed.size() && i < 8; ++i) {
        names << QString::fromStdString(failed[i]);
    }
    return {QString::number(failed.size()) + QStringLiteral(" files could not be exported."),
            names.join(QLatin1Char('\n'))};
}

namespace {

/// The target of `fileName` inside `folder`, when the name stays there: one plain component.
std::optional<std::filesystem::path> inside(const std::filesystem::path& folder,
                                            const std::string& fileName) {
    const std::filesystem::path name(fileName);
    if (fileName.empty() || fileName == "." || fileName == ".." || name.has_parent_path() ||
        name.filename() != name) {
        return std::nullopt;
    }
    std::filesystem::path target = folder / name;
    // The parent of every target is the chosen folder itself, whatever the name held.
    if (target.lexically_normal().parent_path() != (folder / "x").lexically_normal().parent_path()) {
        return std::nullopt;
    }
    return target;
}

} // namespace

Outcome run(const Document& doc, std::span<const NodeID> ids, ExportChooser& chooser) {
    Outcome outcome;
    const std::vector<ExportEdits::Job> jobs = ExportEdits::jobs(doc, ids);
    if (jobs.empty()) {
        return outcome;
    }
    if (jobs.size() == 1) {
        const ExportEdits::Job& job = jobs.front();
        const std::optional<std::filesystem::path> target =
            chooser.saveFile(QString::fromStdString(job.fileName),
                             QString::fromStdString(ExportEdits::extension(job.setting.format)));
        if (!target || target->empty()) {
            outcome.cancelled = true;
            return outcome;
        }
        const auto bytes = ExportEdits::data(doc, job);
        if (bytes && writeFile(*target, *bytes)) {
            outcome.written.push_back(*target);
        } else {
            outcome.failed.push_back(job.fileName);
        }
    } else {
        const std::optional<std::filesystem::path> folder = chooser.folder(
            QStringLiteral("Choose a folder for ") + QString::number(jobs.size()) + QStringLiteral(" files"));
        if (!folder || folder->empty()) {
            outcome.cancelled = true;
            return outcome;
        }
        for (const ExportEdits::Job& job : jobs) {
            const std::optional<std::filesystem::path> target = inside(*folder, job.fileName);
            const auto bytes = target ? ExportEdits::data(doc, job) : std::nullopt;
            if (bytes && writeFile(*target, *bytes)) {
                outcome.written.push_back(*target);
            } else {
                outcome.failed.push_back(job.fileName);
            }
        }
    }
    if (!outcome.failed.empty()) {
        const auto [message, informative] = alertTexts(outcome.failed);
        chooser.alert(message, informative);
    }
    return outcome;
}

Outcome run(Editor& editor, std::span<const NodeID> ids, ExportChooser& chooser) {
    const Document copy = editor.document();
    return run(copy, ids, chooser);
}

} // namespace ExportRunner
} // namespace pelto
