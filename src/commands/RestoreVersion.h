#pragma once

// Putting an older version of the open document back as one undoable step, without closing it: its
// pages, layers (with their ids), page order, styles and variables come back, images it needs are
// added, and the document's name, comments, ids counter and sync state stay. Collaborators receive
// the restore as changes.

#include <string>

namespace pelto {

class Document;
class Editor;

namespace commands {

/// Replaces the content of the editor's document by `version`'s as the step `name` (the version
/// history names it "Restore version"). Ends text and vector editing first; afterwards the current
/// page is kept when the version has it, else the page at the same position (or the last) is shown.
void restoreVersion(Editor& editor, const Document& version, const std::string& name);

} // namespace commands
} // namespace pelto
