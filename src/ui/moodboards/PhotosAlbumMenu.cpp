#include "ui/moodboards/PhotosAlbumMenu.h"

#include "moodboards/MoodboardPhotos.h"

#include <QAction>
#include <QPointer>

namespace pelto {

namespace {

QString plainMenuText(const std::string& text) {
    QString title = QString::fromStdString(text);
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

} // namespace

PhotosAlbumMenu::PhotosAlbumMenu(const QString& title, QWidget* parent, std::string root)
    : QMenu(title, parent), root_(std::move(root)) {
    connect(this, &QMenu::aboutToShow, this, &PhotosAlbumMenu::refill);
    refill();
}

void PhotosAlbumMenu::refill() {
    // Submenus are children of this menu: clearing the actions alone would leave them behind.
    for (QMenu* sub : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    clear();
    const std::string root = root_.empty() ? MoodboardPhotos::picturesFolder() : root_;
    const std::vector<MoodboardAlbum> albums = MoodboardPhotos::albums(root);
    if (albums.empty()) {
        addAction(QString::fromUtf8(emptyTitle))->setEnabled(false);
        return;
    }
    fill(*this, albums);
}

void PhotosAlbumMenu::fill(QMenu& into, const std::vector<MoodboardAlbum>& albums) {
    for (const MoodboardAlbum& album : albums) {
        const QString title = plainMenuText(album.title);
        if (!album.link) {
            auto* sub = new QMenu(title, &into);
            into.addMenu(sub);
            fill(*sub, album.children);
            continue;
        }
        QAction* item = into.addAction(title);
        QPointer<PhotosAlbumMenu> self(this);
        connect(item, &QAction::triggered, this, [self, link = *album.link] {
            if (self && self->onChoose)
                self->onChoose(link);
        });
    }
}

} // namespace pelto
