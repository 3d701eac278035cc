#include "ui/home/HomeSidebar.h"

#include "core/model/Easing.h"
#include "editor/EditorClock.h"
#include "services/Inbox.h"
#include "services/UserProfile.h"
#include "ui/controls/ControlPaint.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/home/HomeItemActions.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeNotifications.h"
#include "ui/home/HomeProfileRow.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <unistd.h>

#include <algorithm>
#include <array>

namespace pelto {

/// The search field: Escape empties it and lets go of the focus; a click elsewhere lets go of the
/// focus only while it is empty, so a typed search is never lost to a stray click.
class HomeSearchField final : public QLineEdit {
public:
    explicit HomeSearchField(QWidget* parent) : QLineEdit(parent) {
        setPlaceholderText(QStringLiteral("Search"));
        setFrame(false);
        setFont(DS::Font::menu().font());
        setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette look = palette();
        look.setColor(QPalette::Base, Qt::transparent);
        setPalette(look);
        // The typed text and the prompt in the sidebar's appearance, light or dark.
        followToken(*this, QPalette::Text, DS::Color::text);
        followToken(*this, QPalette::PlaceholderText, DS::Color::textTertiary);
        qApp->installEventFilter(this);
    }
    ~HomeSearchField() override { qApp->removeEventFilter(this); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            clear();
            clearFocus();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && hasFocus() && text().isEmpty()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget != this && !isAncestorOf(widget)) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (text().isEmpty()) {
                            clearFocus();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        parentWidget()->update();
    }
};

namespace {

constexpr double searchTop = 56, searchHeight = 32;
/// The bell at the right end of the profile row.
QRectF bellRect() {
    return {HomeSidebar::sidebarWidth - 8 - 32, 12, 32, 32};
}
/// Where the Starred section's scrolling area starts: under the four places.
constexpr double starredTop = searchTop + searchHeight + 8 + 4 * 34;

/// How often a running motion redraws.
constexpr double sidebarFrame = 1.0 / 60;

} // namespace

HomeSidebar::HomeSidebar(HomeStore& store, Inbox* inbox, QWidget* parent)
    : HomeHotspots(parent), store_(store), search_(new HomeSearchField(this)), inbox_(inbox) {
    if (inbox_) {
        connect(inbox_, &Inbox::invitesPublished, this, [this] { update(); });
        connect(inbox_, &Inbox::seenPublished, this, [this] { update(); });
    }
    if (const UserProfile* profile = store_.profile) {
        for (const auto changed : {&UserProfile::customNameSet, &UserProfile::photoSet,
                                   &UserProfile::iCloudNameSet, &UserProfile::userSet})
            connect(profile, changed, this, [this] { update(); });
    }
    setFixedWidth(sidebarWidth);
    setAcceptDrops(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        store_.setSearchText(text.toStdString());
        update();
    });
}

HomeSidebar::~HomeSidebar() {
    // The open panel goes first, while this sidebar can still hear that it closed.
    if (popup_) {
        popup_->disconnect(this);
        delete popup_;
    }
}

QLineEdit& HomeSidebar::searchField() const {
    return *search_;
}

void HomeSidebar::refresh() {
    const QString text = qtext(store_.searchText());
    if (search_->text() != text) {
        search_->setText(text);
    }
    update();
}

void HomeSidebar::resizeEvent(QResizeEvent* event) {
    HomeHotspots::resizeEvent(event);
    // Beside the magnifying glass, short of the clear button.
    search_->setGeometry(QRect(8 + 8 + 16 + 8, static_cast<int>(searchTop + 4),
                               sidebarWidth - 16 - 32 - 8 - 28, static_cast<int>(searchHeight - 8)));
}

bool HomeSidebar::isCurrent(const HomeLocation& location) const {
    return store_.searchText().empty() && store_.location() == location;
}

double HomeSidebar::starredProgress() const {
    if (!toggled_ || !clock_) {
        return 1;
    }
    static const std::array<double, 4> easeOut = *Easing::bezier(EasingKind::easeOut);
    return Easing::cubicBezier(easeOut,
                               std::clamp((clock_->now() - *toggled_) / DS::Motion::fastDuration, 0.0, 1.0));
}

void HomeSidebar::toggleStarred() {
    starredOpen_ = !starredOpen_;
    if (clock_) {
        toggled_ = clock_->now();
        clock_->schedule(sidebarFrame, this, [this] { tick(); });
    }
    update();
}

void HomeSidebar::tick() {
    if (!toggled_ || !clock_) {
        return;
    }
    if (clock_->now() - *toggled_ >= DS::Motion::fastDuration) {
        toggled_.reset();
    } else {
        clock_->schedule(sidebarFrame, this, [this] { tick(); });
    }
    update();
}

std::vector<HomeSidebar::Row> HomeSidebar::layoutRows(bool closing) const {
    std::vector<Row> rows;
    HomeStore* s = &store_;
    double y = searchTop + searchHeight + 8;
    const auto place = [&](const char* title, const char* symbol, HomeLocation location,
                           std::optional<std::string> drop) {
        rows.push_back({QRectF(8, y, sidebarWidth - 16, 32),
                        title,
                        symbol,
                        isCurrent(location),
                        std::move(drop),
                        [s, location] { s->navigate(location); },
                        {}});
        y += 32 + 2;
    };
    place("Recents", "clock", HomeLocation::recents(), std::nullopt);
    place("Drafts", "page-empty", HomeLocation::drafts(), store_.draftsPath());
    place("All folders", "layout-dashboard", HomeLocation::allFolders(), std::nullopt);
    place("Trash", "trash-can", HomeLocation::trash(), std::nullopt);
    y -= starredScroll_;
    y += 8 + 24 + 2; // the Starred header
    if (!starredOpen_ && !closing) {
        return rows;
    }
    const std::string drafts = HomeFiles::standardized(store_.draftsPath());
    for (const std::string& folder : store_.starredFolders()) {
        const HomeLocation location =
            folder == drafts ? HomeLocation::drafts() : HomeLocation::folder(folder);
        rows.push_back({QRectF(8, y, sidebarWidth - 16, 32), store_.folderName(folder), "folder-1",
                        isCurrent(HomeLocation::folder(folder)), folder,
                        [s, location] { s->navigate(location); },
                        [s, folder] {
                            HomeItem item;
                            item.path = folder;
                            item.kind = HomeItem::Kind::folder;
                            return HomeMenu::Entries{
                                HomeMenu::Item{"Open", false, true,
                                               [s, folder] { s->navigate(HomeLocation::folder(folder)); }},
                                HomeMenu::Item{"Show in File Manager", false, true,
                                               [s, item] { s->showInFileManager({item}); }},
                                std::nullopt, HomeMenu::Item{"Unstar", false, true, [s, folder] {
                                                                 s->setStarred(folder, true, false);
                                                             }}};
                        }});
        y += 32 + 2;
    }
    for (const std::string& file : store_.starredFiles()) {
        const auto open = [s, file](bool newTab) {
            s->noteOpened(file);
            if (s->openHandler) {
                s->openHandler(file, newTab);
            }
        };
        rows.push_back({QRectF(8, y, sidebarWidth - 16, 32), HomeFiles::displayName(file), "page-empty",
                        false, std::nullopt, [open] { open(false); },
                        [s, file, open] {
                            HomeItem item;
                            item.path = file;
                            return HomeMenu::Entries{
                                HomeMenu::Item{"Open", false, true, [open] { open(false); }},
                                HomeMenu::Item{"Open in new tab", false, true, [open] { open(true); }},
                                HomeMenu::Item{"Show in File Manager", false, true,
                                               [s, item] { s->showInFileManager({item}); }},
                                std::nullopt, HomeMenu::Item{"Unstar", false, true, [s, file] {
                                                                 s->setStarred(file, false, false);
                                                             }}};
                        }});
        y += 32 + 2;
    }
    return rows;
}

std::vector<std::pair<std::string, bool>> HomeSidebar::rows() {
    std::vector<std::pair<std::string, bool>> out;
    for (const Row& row : layoutRows()) {
        out.emplace_back(row.title, row.selected || (dropTarget_ && row.dropFolder == dropTarget_));
    }
    return out;
}

void HomeSidebar::build(QPainter* p) {
    if (p) {
        p->fillRect(rect(), tone(DS::Color::panel));
        // The profile row: the avatar and the name collaborators see, from the application's profile.
        std::optional<UserProfile> settingsOnly;
        if (!store_.profile)
            settingsOnly.emplace(store_.settings(), std::nullopt);
        const UserProfile& profile = store_.profile ? *store_.profile : *settingsOnly;
        const QRectF row(8 + 4, 12, sidebarWidth - 16 - 8, 32);
        HomeProfileRow::paint(*p, row, profile, isHovered(row), appearanceOf(palette()));
        shownProfileName_ = QString::fromStdString(profile.name());
        // The search field's frame; the text field itself is a child.
        const QRectF field(8, searchTop, sidebarWidth - 16, searchHeight);
        p->setPen(search_->hasFocus() ? QPen(tone(DS::Color::accent), 1) : Qt::NoPen);
        p->setBrush(tone(DS::Color::field));
        p->drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        AppIcons::paint(*p, "magnifying-glass", iconSquare(DS::Icon::md(), QPointF(24, searchTop + 16)),
                        tone(DS::Color::textSecondary));
    }
    if (inbox_) {
        const QRectF bell = bellRect();
        iconButton(p, bell.adjusted(4, 4, -4, -4), "bell", panel_ != nullptr, true,
                   NotificationsPanel::bellHelp(inbox_->unread()), [this] { toggleNotifications(); });
        if (p && inbox_->unread() > 0) {
            const QRectF dot(bell.right() - 4 - 8, bell.top() + 4, 8, 8);
            p->setPen(QPen(tone(DS::Color::panel), 1));
            p->setBrush(tone(DS::Color::accent));
            p->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    spots_.push_back({QRectF(8 + 4, 12, sidebarWidth - 16 - 8 - (inbox_ ? 36 : 0), 32),
                      {},
                      QStringLiteral("Edit your profile"),
                      true,
                      [](const QRectF&) { ProfileEditRequests::post(); }});
    if (!search_->text().isEmpty()) {
        const QRectF clear(sidebarWidth - 8 - 8 - 20, searchTop + 6, 20, 20);
        QPointer<HomeSearchField> field(search_);
        spots_.push_back({clear, {}, QStringLiteral("Clear search"), true, [field](const QRectF&) {
                              if (field) {
                                  field->clear();
                              }
                          }});
        if (p) {
            AppIcons::paint(*p, "circle-x-filled", iconSquare(DS::Icon::md(), clear.center()),
                            tone(DS::Color::textTertiary));
        }
    }
    // The starred rows fade in as the section opens and out as it closes; closing ones take no clicks.
    const double progress = starredProgress();
    const bool fading = progress < 1;
    const double starredOpacity = starredOpen_ ? progress : 1 - progress;
    clampStarredScroll();
    const QRectF starredArea = this->starredArea();
    const std::vector<Row> all = layoutRows(fading && !starredOpen_);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        const bool starredRow = i >= 4;
        const bool target = dropTarget_ && row.dropFolder == dropTarget_;
        // A starred row scrolled out of its area takes no clicks, and its part under the places none.
        const QRectF clickable = starredRow ? row.rect.intersected(starredArea) : row.rect;
        if ((starredOpen_ || !starredRow) && !clickable.isEmpty()) {
            spots_.push_back(
                {clickable, qtext(row.title), {}, true, [action = row.action](const QRectF&) { action(); }});
        }
        if (!p) {
            continue;
        }
        p->setClipRect(starredRow ? starredArea : QRectF(rect()));
        p->setOpacity(starredRow ? starredOpacity : 1.0);
        p->setPen(target ? QPen(tone(DS::Color::accent), 1) : Qt::NoPen);
        if (row.selected || target) {
            p->setBrush(tone(DS::Color::selection));
        } else if (isHovered(row.rect)) {
            p->setBrush(tone(DS::Color::field));
        } else {
            p->setBrush(Qt::NoBrush);
        }
        p->drawRoundedRect(row.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        AppIcons::paint(*p, row.symbol, QRectF(row.rect.left() + 8, row.rect.center().y() - 8, 16, 16),
                        row.selected ? tone(DS::Color::text) : tone(DS::Color::textSecondary));
        const QFont font = DS::Font::menu().font();
        const QRectF text = row.rect.adjusted(8 + 16 + 8, 0, -8, 0);
        p->setFont(font);
        p->setPen(tone(DS::Color::text));
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(font).elidedText(qtext(row.title), Qt::ElideRight, text.width()));
        p->setOpacity(1);
        p->setClipping(false);
    }
    // The Starred header, at the top of the scrolling area.
    const QRectF header(8, starredTop + 8 - starredScroll_, sidebarWidth - 16, 24);
    if (const QRectF clickable = header.intersected(starredArea); !clickable.isEmpty()) {
        spots_.push_back(
            {clickable, QStringLiteral("Starred"), {}, true, [this](const QRectF&) { toggleStarred(); }});
    }
    if (p) {
        p->setClipRect(starredArea);
        p->save();
        const QRectF chevron(header.left() + 4, header.center().y() - 4, 8, 8);
        p->translate(chevron.center());
        p->rotate(90 * starredOpacity);
        AppIcons::paint(*p, "chevron-right", iconSquare(DS::Icon::xs(), QPointF(0, 0)),
                        tone(DS::Color::textSecondary));
        p->restore();
        p->setFont(DS::Font::bodyMedium().font());
        p->setPen(tone(DS::Color::textSecondary));
        p->drawText(header.adjusted(4 + 8 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Starred"));
        if ((starredOpen_ || fading) && store_.starredFiles().empty() && store_.starredFolders().empty()) {
            p->setOpacity(starredOpacity);
            p->setFont(DS::Font::body().font());
            p->setPen(tone(DS::Color::textTertiary));
            p->drawText(QRectF(16, header.bottom() + 6, sidebarWidth - 32, 40),
                        Qt::AlignLeft | Qt::TextWordWrap,
                        QStringLiteral("Star folders and files to keep them here."));
            p->setOpacity(1);
        }
        p->setClipping(false);
    }
}

QRectF HomeSidebar::starredArea() const {
    return {0, starredTop, static_cast<double>(width()), std::max(0.0, height() - starredTop)};
}

double HomeSidebar::starredContentHeight() const {
    const std::size_t rows = store_.starredFolders().size() + store_.starredFiles().size();
    if (!starredOpen_) {
        return 8 + 24;
    }
    if (rows == 0) {
        return 8 + 24 + 2 + 4 + 40 + 4;
    }
    return 8 + 24 + static_cast<double>(rows) * 34;
}

void HomeSidebar::clampStarredScroll() {
    const double most = std::max(0.0, starredContentHeight() - starredArea().height());
    starredScroll_ = std::clamp(starredScroll_, 0.0, most);
}

void HomeSidebar::wheelEvent(QWheelEvent* event) {
    if (!starredArea().contains(event->position())) {
        event->ignore();
        return;
    }
    const double step =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 3 * 16;
    starredScroll_ -= step;
    clampStarredScroll();
    // The pointer now lies over another row.
    pointer_ = event->position();
    update();
    event->accept();
}

void HomeSidebar::toggleNotifications() {
    if (!inbox_) {
        return;
    }
    if (popup_) {
        popup_->close();
        return;
    }
    // A floating panel under the bell; a click outside or Escape closes it.
    popup_ = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    panel_ = new NotificationsPanel(*inbox_, popup_);
    panel_->setPeople(store_.people);
    QPointer<QWidget> popup(popup_);
    panel_->closeRequested = [popup] {
        if (popup) {
            popup->close();
        }
    };
    connect(popup_, &QObject::destroyed, this, [this] {
        popup_ = nullptr;
        panel_ = nullptr;
        update();
    });
    popup_->resize(panel_->size());
    connect(inbox_, &Inbox::invitesPublished, popup_, [popup, this] {
        if (popup && panel_) {
            popup->resize(panel_->size());
        }
    });
    // Under the bell, opening towards the content beside the sidebar, and kept inside the window:
    // wider than the space left of the bell, it would hang off the window's left edge.
    const QRect bell = bellRect().toAlignedRect();
    const QWidget* frame = window();
    const QPoint leftOfWindow = frame->mapToGlobal(QPoint(0, 0));
    int x = mapToGlobal(bell.topLeft()).x();
    x = std::min(x, leftOfWindow.x() + frame->width() - 8 - NotificationsPanel::panelWidth);
    x = std::max(x, leftOfWindow.x() + 8);
    popup_->move(x, mapToGlobal(QPoint(0, bell.bottom() + 1 + 4)).y());
    popup_->show();
    panel_->opened();
    update();
}

void HomeSidebar::contextMenuEvent(QContextMenuEvent* event) {
    const std::vector<Row> all = layoutRows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        if (i >= 4 && !starredArea().contains(event->pos())) {
            continue;
        }
        if (row.rect.contains(event->pos()) && row.menu) {
            menus_.popUp(row.menu(), this, event->pos());
            return;
        }
    }
}

void HomeSidebar::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->data(HomeItemsView::homeDragType()) == QByteArray::number(static_cast<qint64>(::getpid()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void HomeSidebar::dragMoveEvent(QDragMoveEvent* event) {
    std::optional<std::string> over;
    const std::vector<Row> all = layoutRows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        if (i >= 4 && !starredArea().contains(event->position())) {
            continue;
        }
        if (row.rect.contains(event->position()) && row.dropFolder) {
            over = row.dropFolder;
        }
    }
    if (over != dropRow_) {
        if (dropRow_) {
            dropCatcher_.dragExited();
        }
        dropRow_ = over;
        if (over) {
            HomeClickCatcher::Handlers h;
            QPointer<HomeSidebar> self(this);
            h.drop = HomeItemActions::folderDrop(*over, store_, [self, folder = *over](bool on) {
                if (self) {
                    self->dropTarget_ = on ? std::optional<std::string>(folder) : std::nullopt;
                    self->update();
                }
            });
            dropCatcher_.setHandlers(std::move(h));
            std::vector<std::string> paths;
            for (const QUrl& url : event->mimeData()->urls()) {
                if (url.isLocalFile()) {
                    paths.push_back(url.toLocalFile().toStdString());
                }
            }
            const bool fromHome = event->mimeData()->data(HomeItemsView::homeDragType()) ==
                                  QByteArray::number(static_cast<qint64>(::getpid()));
            dropCatcher_.dragEntered(paths, fromHome);
        }
    }
    if (dropRow_ && dropCatcher_.dragUpdated()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HomeSidebar::dragLeaveEvent(QDragLeaveEvent*) {
    if (dropRow_) {
        dropCatcher_.dragExited();
    }
    dropRow_.reset();
}

void HomeSidebar::dropEvent(QDropEvent* event) {
    const bool taken = dropRow_ && dropCatcher_.performDrop();
    dropRow_.reset();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace pelto
