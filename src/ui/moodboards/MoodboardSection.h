#pragma once

// The inspector's section of a moodboard, shown while the selection is one moodboard frame or items of
// one: the board with its icon (a click opens it) and the Sync button, the status (loading, failed with
// the offer that sets it right, "Reading colors…", or the count of pictures), the hue, shape and tone
// filters, the live search, the order, another folder or album for local boards, and Stop syncing.
//
// Every change goes through the moodboard commands, so each filter, order and finished search is one
// undo step; the search's keystrokes collect in the editor's open transaction until Return or leaving
// the field finishes it, and Esc rolls it back. The section reads the editor and the syncer through
// its own observer and redraws only for a different record.

#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardHue.h"
#include "core/model/MoodboardShape.h"
#include "ui/moodboards/MoodboardRecord.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace pelto {

class Editor;
class IconButton;
class InspectorSection;
class MoodboardHueRow;
class MoodboardIcon;
class MoodboardSyncer;
class PhotosAlbumMenu;
class PushButton;
class SegmentStrip;

namespace MenuPanel {
class Session;
}
class TextInput;
template <typename V> class Derived;
template <typename T> class SegmentedText;

struct MoodboardSectionOptions {
    /// Asks for a folder; none when the person cancels. The default shows the folder dialog.
    std::function<std::optional<std::string>(QWidget*)> chooseFolder = {};
    /// Opens a page or folder. The default hands it to the desktop.
    std::function<void(const QUrl&)> openURL = {};
    /// Shows the album menu under the button; the default pops the menu up there.
    std::function<void(QWidget& button, std::function<void(const MoodboardLink&)>)> chooseAlbum = {};
    /// The folder whose sub-folders are albums; the user's Pictures folder when empty.
    std::string picturesRoot = {};
};

class MoodboardSection final : public QWidget {
public:
    using Options = MoodboardSectionOptions;

    explicit MoodboardSection(Editor& editor, Options options = {}, QWidget* parent = nullptr);
    ~MoodboardSection() override;

    /// The record shown now.
    [[nodiscard]] const MoodboardRecord& record() const { return record_; }
    /// Shows `record`; nothing when it equals the one shown.
    void show(const MoodboardRecord& record);
    /// Reads the editor and the syncer now and shows what they hold.
    void refresh();
    [[nodiscard]] int redraws() const { return redraws_; }
    /// Run after each redraw (the column blocks the editing rows of a view-only document here).
    std::function<void()> onRedraw;

    // The parts, for the column's keyboard order and for tests.
    [[nodiscard]] MoodboardIcon& icon() const { return *icon_; }
    [[nodiscard]] QLabel& titleLabel() const { return *title_; }
    [[nodiscard]] IconButton& syncButton() const { return *sync_; }
    [[nodiscard]] QLabel& statusLabel() const { return *status_; }
    [[nodiscard]] PushButton& recoveryButton() const { return *recovery_; }
    [[nodiscard]] MoodboardHueRow& hueRow() const { return *hues_; }
    [[nodiscard]] SegmentStrip& shapeStrip() const;
    [[nodiscard]] SegmentStrip& toneStrip() const;
    [[nodiscard]] SegmentStrip& orderStrip() const;
    [[nodiscard]] TextInput& searchInput() const { return *search_; }
    [[nodiscard]] PushButton& otherSourceButton() const { return *other_; }
    [[nodiscard]] PushButton& stopButton() const { return *stop_; }

private:
    [[nodiscard]] MoodboardSyncer* syncer() const;
    [[nodiscard]] std::string picturesRoot() const;
    void redraw();
    void setFilter(const std::function<void(MoodboardFilter&)>& change);
    void recover();
    void chooseOtherSource();
    void relink(const MoodboardLink& link);
    void open();

    Editor& editor_;
    Options options_;
    MoodboardRecord record_;
    int redraws_ = 0;
    std::unique_ptr<Derived<MoodboardRecord>> observed_;
    QPointer<MoodboardSyncer> watchedSyncer_;
    std::optional<NodeID> colorsAskedFor_;

    InspectorSection* section_;
    MoodboardIcon* icon_;
    QLabel* title_;
    IconButton* sync_;
    QLabel* status_;
    PushButton* recovery_;
    MoodboardHueRow* hues_;
    SegmentedText<std::optional<MoodboardShape>>* shape_;
    SegmentedText<std::optional<MoodboardTone>>* tone_;
    TextInput* search_;
    SegmentedText<MoodboardOrder>* order_;
    PushButton* other_;
    PushButton* stop_;
    /// The album menu, drawn by the program's menus under "other source".
    std::unique_ptr<PhotosAlbumMenu> albums_;
    std::unique_ptr<MenuPanel::Session> menus_;
};

} // namespace pelto
