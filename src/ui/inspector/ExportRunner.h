#pragma once

// Exporting the selection's layers to files from the inspector: plan the files, ask where they go (a
// save panel for one file, a folder for several), render and write each, and report failures in one
// alert. The panels and the alert sit behind `ExportChooser`, so tests answer them without a window.
//
// Names come from documents and are cleaned by the plan; the runner also checks that every target's
// parent is the folder the person chose, and writes through QSaveFile, so a half-written file never
// takes a name and a link planted under a name is replaced, not followed.

#include "core/model/NodeID.h"
#include "ui/inspector/ExportEdits.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class Document;
class Editor;

class ExportChooser {
public:
    virtual ~ExportChooser() = default;
    /// Where one file goes; nothing when cancelled. `extension` is the format's, without the dot.
    virtual std::optional<std::filesystem::path> saveFile(const QString& fileName,
                                                          const QString& extension) = 0;
    /// The folder several files go into; nothing when cancelled.
    virtual std::optional<std::filesystem::path> folder(const QString& message) = 0;
    virtual void alert(const QString& message, const QString& informative) = 0;
};

/// The real panels: non-native file dialogs (a save panel filtered by the format, whose typed name
/// gets the format's extension when it has another) and the application's own alert.
class DialogExportChooser final : public ExportChooser {
public:
    explicit DialogExportChooser(QWidget* parent) : parent_(parent) {}
    std::optional<std::filesystem::path> saveFile(const QString& fileName, const QString& extension) override;
    std::optional<std::filesystem::path> folder(const QString& message) override;
    void alert(const QString& message, const QString& informative) override;

private:
    QWidget* parent_;
};

namespace ExportRunner {

/// A path the save panel gave, with the format's extension added when it has another.
[[nodiscard]] std::filesystem::path withExtension(std::filesystem::path path, const std::string& extension);

/// Writes `bytes` to `target` whole or not at all; a symbolic link at `target` is replaced by the
/// file. False when the file could not be written.
bool writeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

/// The alert's texts for the failed file names, in failure order: the one name quoted, or the count
/// with the first eight names below.
[[nodiscard]] std::pair<QString, QString> alertTexts(const std::vector<std::string>& failed);

struct Outcome {
    std::vector<std::filesystem::path> written;
    std::vector<std::string> failed;
    bool cancelled = false;
};

/// Plans, asks, writes and reports, all from `doc` (a copy taken before any panel opens).
Outcome run(const Document& doc, std::span<const NodeID> ids, ExportChooser& chooser);
/// The export button's run: a copy of the editor's document.
Outcome run(Editor& editor, std::span<const NodeID> ids, ExportChooser& chooser);

} // namespace ExportRunner
} // namespace pelto
