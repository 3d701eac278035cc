#pragma once

// Where the program's file dialogs open. Without a folder a Qt file dialog opens in the process's
// working folder, which means nothing to the person; instead each kind of dialog opens where the last
// one of its kind was answered in this run, else in the desktop's standard folder of the kind.
//
//     const QString file = QFileDialog::getOpenFileName(window, title, DialogFolders::start(Kind::pictures));
//     DialogFolders::remember(Kind::pictures, file);

#include <QString>

namespace pelto::DialogFolders {

enum class Kind {
    /// Pictures to place or choose: the Pictures folder.
    pictures,
    /// Documents to open or save, and export folders: the Documents folder.
    documents,
    /// Folders chosen for the program's own use (the cloud folder): the home folder.
    places,
};

/// The folder a dialog of `kind` opens in: the last one remembered for the kind, else the standard
/// folder of the kind when it exists, else the home folder.
[[nodiscard]] QString start(Kind kind);
/// `start(kind)` with `name` in it, for a save dialog's proposed file.
[[nodiscard]] QString proposed(Kind kind, const QString& name);
/// Remembers the folder of `chosen` (a file: its folder; a folder: itself) for the next dialog of
/// `kind`. An empty text (a cancelled dialog) changes nothing.
void remember(Kind kind, const QString& chosen);

} // namespace pelto::DialogFolders
