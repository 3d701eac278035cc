// The document tab's commands on layers and files beside saving: placing images, exporting layers,
// copying one layer as PNG or SVG, and renaming layers.

#include "app/windows/EditorWindowController.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/ExportFiles.h"
#include "app/windows/RenameSheet.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "commands/PlaceContent.h"
#include "commands/Renaming.h"
#include "editor/Editor.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"
#include "ui/controls/DialogFolders.h"
#include "ui/toolbar/ImageFiles.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace pelto {
namespace {

/// Whether the bytes are an image our codec reads: a small thumbnail decodes.
bool decodesAsImage(std::span<const std::uint8_t> bytes) {
    return ImageCodec::thumbnail(bytes, 16) != nullptr;
}

/// The last layer of the top-level selection in the order it was selected, if any.
std::optional<NodeID> lastTopLevelSelected(const Editor& editor) {
    const std::vector<NodeID> top = editor.topLevelSelection();
    const std::vector<NodeID>& selected = editor.selection();
    const auto last = std::find_if(selected.rbegin(), selected.rend(), [&](NodeID id) {
        return std::find(top.begin(), top.end(), id) != top.end();
    });
    return last == selected.rend() ? std::nullopt : std::optional<NodeID>(*last);
}

} // namespace

void EditorWindowController::placeImage() {
    std::vector<std::filesystem::path> files;
    if (chooseImageFiles) {
        files = chooseImageFiles();
    } else {
        const QStringList chosen =
            QFileDialog::getOpenFileNames(root_->window(), QStringLiteral("Place Image"),
                                          DialogFolders::start(DialogFolders::Kind::pictures),
                                          QStringLiteral("Images (%1 *.svg);;All files (*)")
                                              .arg(QString::fromStdString(ImageCodec::fileNamePatterns())));
        if (!chosen.isEmpty())
            DialogFolders::remember(DialogFolders::Kind::pictures, chosen.front());
        for (const QString& name : chosen)
            files.emplace_back(name.toStdString());
    }
    // Regular files only, up to the size cap: a FIFO or a link to a device is not read. What cannot
    // be read as an image or an SVG is named to the person rather than dropped without a word.
    QList<QUrl> readable;
    QStringList unread;
    for (const std::filesystem::path& file : files) {
        const std::optional<std::vector<std::uint8_t>> bytes = ImageFiles::read(file);
        const bool svg =
            QString::fromStdString(file.extension().string()).toLower() == QStringLiteral(".svg");
        if (!bytes || (!svg && !decodesAsImage(*bytes))) {
            unread.push_back(QString::fromStdString(file.filename().string()));
            continue;
        }
        readable.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    // Side by side from the middle of the view, SVG files imported as Paste SVG does, in one step.
    // What read but placed nothing (an SVG too large, not UTF-8 or that imports nothing, a picture
    // the codec refuses) is named too, in the order chosen.
    if (!readable.isEmpty())
        (void)canvas_->placeFiles(readable, std::nullopt, &unread);
    if (unread.isEmpty())
        return;
    const auto chosenAt = [&files](const QString& name) {
        return std::find_if(files.begin(), files.end(),
                            [&name](const std::filesystem::path& file) {
                                return QString::fromStdString(file.filename().string()) == name;
                            }) -
               files.begin();
    };
    std::stable_sort(unread.begin(), unread.end(),
                     [&](const QString& a, const QString& b) { return chosenAt(a) < chosenAt(b); });
    Q_EMIT ToastCenter::instance().posted(editor_.get(), CanvasView::unplacedMessage(unread));
}

std::vector<std::filesystem::path> EditorWindowController::exportSelection() {
    const Document& doc = editor_->document();
    const std::vector<NodeID> layers =
        editor_->selection().empty() ? doc.children(editor_->currentPage()) : editor_->topLevelSelection();
    if (layers.empty())
        return {};
    std::optional<std::filesystem::path> folder;
    if (chooseExportFolder) {
        folder = chooseExportFolder();
    } else {
        QFileDialog dialog(root_->window(), QStringLiteral("Export"),
                           DialogFolders::start(DialogFolders::Kind::documents));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            DialogFolders::remember(DialogFolders::Kind::documents, dialog.selectedFiles().front());
            folder = std::filesystem::path(dialog.selectedFiles().front().toStdString());
        }
    }
    if (!folder || folder->empty())
        return {};
    const std::vector<ExportFiles::File> files = ExportFiles::plan(doc, layers);
    std::vector<std::filesystem::path> written = ExportFiles::write(doc, files, *folder);
    if (revealFolder)
        revealFolder(*folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder->string())));
    return written;
}

void EditorWindowController::copyAsPNG() {
    const std::optional<NodeID> layer = lastTopLevelSelected(*editor_);
    if (!layer)
        return;
    const std::optional<std::vector<std::uint8_t>> png =
        Exporter::bitmap(editor_->document(), *layer, 2, ExportFormat::png, std::nullopt);
    if (!png)
        return;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png->data()),
                                                          static_cast<qsizetype>(png->size())));
    QGuiApplication::clipboard()->setMimeData(data);
    ToastView::show("Copied as PNG", *editor_);
}

void EditorWindowController::copyAsSVG() {
    const std::optional<NodeID> layer = lastTopLevelSelected(*editor_);
    if (!layer)
        return;
    const std::optional<std::string> svg = Exporter::svg(
        editor_->document(), *layer, SVGExportOptions{.outlineText = true, .includeIDs = false});
    if (!svg || svg->empty())
        return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*svg));
    ToastView::show("Copied as SVG", *editor_);
}

void EditorWindowController::rename() {
    const std::size_t selected = editor_->selection().size();
    if (selected == 1) {
        commands::RenameRequests::shared().request(*editor_);
        return;
    }
    if (selected < 2 || renameSheet_)
        return;
    QWidget* window = root_ ? root_->window() : nullptr;
    if (window == nullptr)
        return;
    auto* sheet = new RenameSheet(*editor_, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    renameSheet_ = sheet;
    sheet->open();
}

RenameSheet* EditorWindowController::renameSheet() const {
    return renameSheet_.data();
}

} // namespace pelto
