#pragma once

// Carries the user's preferences into a document tab: the editor's own snap switches, what the
// canvas view follows (nudges, wheel and click behaviour, the size label, shader animation) and what
// the gestures follow (renamed copies, keeping the tool, layout-grid snapping, flipping while
// resizing, hover outlines, the default look of new layers). The canvas and the gestures keep
// following every later change for as long as both the tab and the preferences live; the editor's
// snap switches are the editor's own and change with it only when the application carries them in
// again (`Preferences::apply`).
//
//     TabPreferences::follow(tab, preferences);   // once, when the tab opens
//
// Main thread only.

namespace pelto {

class EditorWindowController;
class Preferences;

namespace TabPreferences {

void follow(EditorWindowController& tab, Preferences& preferences);

} // namespace TabPreferences
} // namespace pelto
