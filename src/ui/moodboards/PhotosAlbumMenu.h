#pragma once

// The menu of picture albums: the Pictures folder itself ("favorites") and its sub-folders that hold
// pictures, as the album tree; folders of albums become submenus. It is filled anew each time it opens,
// so albums made since show up. Folder names are shown as plain text (an "&" is not a mnemonic).
//
//     auto* albums = new PhotosAlbumMenu(QStringLiteral("Place Photos album"), parent);
//     albums->onChoose = [](const MoodboardLink& link) { insert(link); };

#include "core/model/MoodboardLink.h"

#include <QMenu>

#include <functional>
#include <string>

namespace pelto {

struct MoodboardAlbum;

class PhotosAlbumMenu final : public QMenu {
public:
    /// Shown, disabled, when the Pictures folder holds no pictures.
    static constexpr const char* emptyTitle = "No pictures in Pictures on this computer";

    /// Albums under `root`; the user's Pictures folder when empty.
    explicit PhotosAlbumMenu(const QString& title, QWidget* parent = nullptr, std::string root = {});

    /// Run with the chosen album's link.
    std::function<void(const MoodboardLink&)> onChoose;

    /// Fills the menu from the folder now (opening it does this too).
    void refill();

private:
    void fill(QMenu& into, const std::vector<MoodboardAlbum>& albums);
    std::string root_;
};

} // namespace pelto
