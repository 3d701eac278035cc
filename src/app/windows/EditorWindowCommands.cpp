// The document tab's commands on layers and files beside saving: placing images, exporting layers,
// copying one layer as PNG or SVG, and renaming layers.

#include "app/windows/EditorWindowController.h"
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
        const QStringList chosen = QFileDialog::getOpenFileNames(
            root_->window(), QStringLiteral("Place Image"),
            DialogFolders::start(DialogFolders::Kind::pictures),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp);;All files (*)"));
        if (!chosen.isEmpty())
            DialogFolders::remember(DialogFolders::Kind::pictures, chosen.front());
        for (const QString& name : chosen)
            files.emplace_back(name.toStdString());
    }
    // One undo step: every image after the first joins the step the first one made.
    std::optional<std::int64_t> step;
    std::string skipped;
    for (const std::filesystem::path& file : files) {
        // Regular files only, up to the size cap: a FIFO or a link to a device is skipped, not read.
        std::optional<std::vector<std::uint8_t>> bytes = ImageFiles::read(file);
        const bool placed = bytes && commands::placeImage(*editor_, std::move(*bytes), file.stem().string(),
                                                          decodesAsImage, std::nullopt, step)
                                         .has_value();
        if (!placed) {
            skipped += (skipped.empty() ? "" : "\n") + file.filename().string();
            continue;
        }
        if (!step && !editor_->undoStack().empty())
            step = editor_->undoStack().back().serial;
    }
    // The person chose them: say which of them are not on the canvas.
    if (!skipped.empty())
        (void)WindowAlert{"Some files weren\u2019t placed",
                          "They aren\u2019t pictures that can be read:\n" + skipped,
                          {"OK"}}
            .run(root_->window());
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
