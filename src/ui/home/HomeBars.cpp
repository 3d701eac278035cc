#include "ui/home/HomeBars.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace pelto {
namespace {

const char* sortTitle(HomeSort sort) {
    switch (sort) {
    case HomeSort::viewed:
        return "Last viewed";
    case HomeSort::name:
        return "Name";
    case HomeSort::modified:
        return "Last modified";
    case HomeSort::created:
        return "Created";
    }
    return "";
}

const char* filterTitle(HomeFilter filter) {
    switch (filter) {
    case HomeFilter::all:
        return "All files";
    case HomeFilter::files:
        return "Design files";
    case HomeFilter::folders:
        return "Folders";
    }
    return "";
}

} // namespace

// ---- Hot spots

const std::vector<HomeHotspots::Spot>& HomeHotspots::spots() {
    spots_.clear();
    build(nullptr);
    return spots_;
}

std::optional<QRectF> HomeHotspots::spotRect(const QString& text) {
    for (const Spot& spot : spots()) {
        if (spot.label == text || spot.help == text) {
            return spot.rect;
        }
    }
    return std::nullopt;
}

QColor HomeHotspots::tone(const DSColor& color) const {
    return color.resolve(appearanceOf(palette()));
}

bool HomeHotspots::isHovered(const QRectF& rect) const {
    return pointer_ && rect.contains(*pointer_);
}

void HomeHotspots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tone(DS::Color::panel));
    p.setRenderHint(QPainter::Antialiasing);
    spots_.clear();
    build(&p);
}

void HomeHotspots::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Copied: an action may rebuild the spots (navigation redraws the bar).
    const std::vector<Spot> current = spots();
    for (const Spot& spot : current) {
        if (spot.rect.contains(event->position()) && spot.enabled && spot.action) {
            spot.action(spot.rect);
            return;
        }
    }
}

void HomeHotspots::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position();
    update();
}

void HomeHotspots::leaveEvent(QEvent*) {
    pointer_.reset();
    update();
}

bool HomeHotspots::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const Spot& spot : spots()) {
            if (spot.rect.contains(help->pos()) && !spot.help.isEmpty()) {
                QToolTip::showText(help->globalPos(), spot.help, this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::Show) {
        setMouseTracking(true);
    }
    return QWidget::event(event);
}

void HomeHotspots::iconButton(QPainter* p, const QRectF& rect, const char* symbol, bool selected,
                              bool enabled, const QString& help, std::function<void()> action) {
    spots_.push_back({rect, {}, help, enabled, [action](const QRectF&) { action(); }});
    if (!p) {
        return;
    }
    if (selected || (enabled && isHovered(rect))) {
        p->setPen(Qt::NoPen);
        p->setBrush(tone(DS::Color::field));
        p->drawRoundedRect(rect, 8, 8);
    }
    const QColor color = !enabled ? tone(DS::Color::textTertiary)
                                  : (selected ? tone(DS::Color::text) : tone(DS::Color::textSecondary));
    AppIcons::paint(*p, symbol, iconSquare(DS::Icon::md(), rect.center()), color);
}

double HomeHotspots::pill(QPainter* p, double right, double centreY, const QString& title,
                          std::function<void(const QRectF&)> open) {
    const QFont font = DS::Font::body().font();
    const double width = HomeHeader::pillWidth(title);
    const QRectF rect(right - width, centreY - 12, width, 24);
    spots_.push_back({rect, title, {}, true, std::move(open)});
    if (p) {
        p->setBrush(isHovered(rect) ? tone(DS::Color::field) : QColor(Qt::transparent));
        p->setPen(QPen(tone(DS::Color::border), 1));
        p->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->setFont(font);
        p->setPen(tone(DS::Color::text));
        p->drawText(rect.adjusted(8, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        AppIcons::paint(*p, "chevron-bottom", iconSquare(DS::Icon::xs(), QPointF(rect.right() - 13, centreY)),
                        tone(DS::Color::text));
    }
    return width;
}

// ---- Top bar

HomeTopBar::HomeTopBar(HomeStore& store, QWidget* parent) : HomeHotspots(parent), store_(store) {
    setFixedHeight(56);
}

void HomeTopBar::build(QPainter* p) {
    const double cy = height() / 2.0;
    HomeStore* s = &store_;
    iconButton(p, QRectF(16, cy - 12, 24, 24), "chevron-left", false, store_.canGoBack(),
               QStringLiteral("Back"), [s] { s->goBack(); });
    iconButton(p, QRectF(44, cy - 12, 24, 24), "chevron-right", false, store_.canGoForward(),
               QStringLiteral("Forward"), [s] { s->goForward(); });
    double x = 68 + 4 + 8;
    const QFont font = DS::Font::menu().font();
    const QFontMetricsF metrics(font);
    const auto crumbs = store_.breadcrumbs();
    // Crumbs that do not fit before the 16-point gap ahead of Create share the room: short ones keep
    // their width, the long ones are cut at their end to equal shares of what is left.
    const double chevron = AppIcons::side(DS::Icon::sm().size()) + 4;
    const double createWidth = std::max(
        72.0, QFontMetricsF(DS::Font::bodyMedium().font()).horizontalAdvance(QStringLiteral("Create")) + 32);
    double room = width() - 8 - createWidth - 16 - x;
    std::vector<double> widths;
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        widths.push_back(metrics.horizontalAdvance(qtext(crumbs[i].title)));
        room -= (i > 0 ? chevron : 0) + 4;
    }
    std::vector<double> shares = widths;
    if (double total = std::accumulate(widths.begin(), widths.end(), 0.0); total > room && !widths.empty()) {
        std::vector<std::size_t> order(widths.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
        double left = std::max(0.0, room);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const double share = left / static_cast<double>(order.size() - k);
            shares[order[k]] = std::min(widths[order[k]], share);
            left -= shares[order[k]];
        }
    }
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        if (i > 0) {
            if (p) {
                AppIcons::paint(*p, "chevron-right", iconSquare(DS::Icon::sm(), QPointF(x + 5.5, cy)),
                                tone(DS::Color::textTertiary));
            }
            x += AppIcons::side(DS::Icon::sm().size()) + 4;
        }
        const QString title = qtext(crumbs[i].title);
        const QRectF rect(x, cy - 12, shares[i], 24);
        const HomeLocation to = crumbs[i].location;
        spots_.push_back({rect, title, {}, true, [s, to](const QRectF&) { s->navigate(to); }});
        if (p) {
            p->setFont(font);
            p->setPen(isHovered(rect) ? tone(DS::Color::text) : tone(DS::Color::textSecondary));
            p->drawText(rect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        shares[i] < widths[i] ? metrics.elidedText(title, Qt::ElideRight, shares[i]) : title);
        }
        x += rect.width() + 4;
    }
    const QFont buttonFont = DS::Font::bodyMedium().font();
    const QString create = QStringLiteral("Create");
    const double w = std::max(72.0, QFontMetricsF(buttonFont).horizontalAdvance(create) + 32);
    const QRectF button(width() - 8 - w, cy - 16, w, 32);
    spots_.push_back({button, create, {}, true, [s](const QRectF&) { s->createFile(); }});
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(isHovered(button) ? tone(DS::Color::primaryButtonHover) : tone(DS::Color::primaryButton));
        p->drawRoundedRect(button, 8, 8);
        p->setFont(buttonFont);
        p->setPen(tone(DS::Color::textOnPrimary));
        p->drawText(button, Qt::AlignCenter, create);
    }
}

// ---- Header

HomeHeader::HomeHeader(HomeStore& store, QWidget* parent) : HomeHotspots(parent), store_(store) {
    setFixedHeight(wantedHeight());
}

int HomeHeader::wantedHeight() const {
    return store_.effectiveLocation().is(HomeLocation::Kind::recents) ? 44 : 64;
}

void HomeHeader::showMenu(const HomeMenu::Entries& entries, const QRectF& below) {
    if (menuShown) {
        menuShown(HomeMenu::describe(entries));
        return;
    }
    // The menu's top-left corner 4 points under the control's bottom-left corner.
    menus_.popUp(entries, this, QPointF(below.left(), below.bottom() + 4).toPoint());
}

std::vector<std::string> HomeHeader::folderMenu(const std::string& path, std::optional<QRectF> below) {
    HomeStore* s = &store_;
    const std::string p = HomeFiles::standardized(path);
    HomeMenu::Entries entries;
    entries.push_back(HomeMenu::Item{"Show in File Manager", false, true, [s, p] {
                                         HomeItem item;
                                         item.path = p;
                                         item.kind = HomeItem::Kind::folder;
                                         s->showInFileManager({item});
                                     }});
    if (!store_.effectiveLocation().is(HomeLocation::Kind::drafts)) {
        if (auto item = HomeFiles::item(p, std::nullopt, false)) {
            entries.push_back(HomeMenu::Item{"Rename…", false, true, [s, item = *item] {
                                                 if (auto name = s->prompt("Rename", item.name, "Rename")) {
                                                     s->rename(item, *name);
                                                 }
                                             }});
        }
    }
    const auto& starred = store_.starredFolders();
    const bool isStarred = std::find(starred.begin(), starred.end(), p) != starred.end();
    entries.push_back(HomeMenu::Item{isStarred ? "Unstar" : "Star", false, true,
                                     [s, p, isStarred] { s->setStarred(p, true, !isStarred); }});
    if (store_.isAddedFolder(p)) {
        entries.push_back(std::nullopt);
        entries.push_back(HomeMenu::Item{"Remove from sidebar", false, true, [s, p] { s->removeFolder(p); }});
    }
    if (!below) {
        below = spotRect(QStringLiteral("Folder menu"));
    }
    showMenu(entries, below.value_or(QRectF(24, 0, 24, height())));
    return HomeMenu::describe(entries);
}

std::vector<std::string> HomeHeader::sortMenu() {
    HomeMenu::Entries entries;
    const bool recents = store_.sortsRecents();
    const HomeSort current = recents ? store_.recentsSort() : store_.folderSort();
    HomeStore* s = &store_;
    for (HomeSort sort : {HomeSort::viewed, HomeSort::name, HomeSort::modified, HomeSort::created}) {
        if (sort == HomeSort::viewed && !recents) {
            continue;
        }
        entries.push_back(HomeMenu::Item{sortTitle(sort), sort == current, true, [s, sort, recents] {
                                             if (recents) {
                                                 s->setRecentsSort(sort);
                                             } else {
                                                 s->setFolderSort(sort);
                                             }
                                         }});
    }
    return HomeMenu::describe(entries);
}

double HomeHeader::pillWidth(const QString& title) {
    return QFontMetricsF(DS::Font::body().font()).horizontalAdvance(title) + 4 + 10 + 16;
}

double HomeHeader::controlsLeft() const {
    const bool recents = store_.sortsRecents();
    double left = width() - 24 - 48 - 8;
    left -= pillWidth(QString::fromUtf8(sortTitle(recents ? store_.recentsSort() : store_.folderSort()))) + 8;
    left -= pillWidth(QString::fromUtf8(filterTitle(store_.filter()))) + 8;
    if (store_.effectiveLocation().is(HomeLocation::Kind::allFolders)) {
        left -= QFontMetricsF(DS::Font::menu().font()).horizontalAdvance(QStringLiteral("Add folder…")) + 32;
    }
    return left;
}

void HomeHeader::build(QPainter* p) {
    if (height() != wantedHeight()) {
        setFixedHeight(wantedHeight());
    }
    const double cy = height() / 2.0;
    HomeStore* s = &store_;
    const HomeLocation loc = store_.effectiveLocation();
    double x = 24;
    if (loc.is(HomeLocation::Kind::recents)) {
        for (auto [title, tab] : {std::pair{"Recently viewed", HomeRecentsTab::viewed},
                                  std::pair{"Starred", HomeRecentsTab::starred}}) {
            const bool selected = store_.recentsTab() == tab;
            const QFont font = selected ? DS::Font::bodyStrong().font() : DS::Font::body().font();
            const QRectF rect(x, cy - 12,
                              QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(title)) + 16, 24);
            spots_.push_back({rect, QString::fromUtf8(title), {}, true, [s, tab](const QRectF&) {
                                  s->setRecentsTab(tab);
                              }});
            if (p) {
                if (selected) {
                    p->setPen(Qt::NoPen);
                    p->setBrush(tone(DS::Color::field));
                    p->drawRoundedRect(rect, 8, 8);
                }
                p->setFont(font);
                p->setPen(selected ? tone(DS::Color::text) : tone(DS::Color::textSecondary));
                p->drawText(rect, Qt::AlignCenter, QString::fromUtf8(title));
            }
            x += rect.width() + 2;
        }
    } else {
        const char* icon = "folder-1-filled";
        switch (loc.kind) {
        case HomeLocation::Kind::search:
            icon = "magnifying-glass";
            break;
        case HomeLocation::Kind::drafts:
            icon = "page-empty";
            break;
        case HomeLocation::Kind::allFolders:
            icon = "layout-dashboard";
            break;
        case HomeLocation::Kind::trash:
            icon = "trash-can";
            break;
        default:
            break;
        }
        if (p) {
            AppIcons::paint(*p, icon, iconSquare(DS::Icon::xl(), QPointF(x + 12.5, cy)),
                            tone(DS::Color::textTertiary));
        }
        x += AppIcons::side(DS::Icon::xl().size()) + 8;
        const QFont font = DS::Font::display().font();
        // A long title is cut at its end, short of the folder-menu button and the 12-point gap before
        // the controls.
        const double room = std::max(0.0, controlsLeft() - 12 - 8 - 24 - 8 - x);
        const QString title = QFontMetricsF(font).elidedText(qtext(store_.title()), Qt::ElideRight, room);
        const double w = QFontMetricsF(font).horizontalAdvance(title);
        if (p) {
            p->setFont(font);
            p->setPen(tone(DS::Color::text));
            p->drawText(QRectF(x, 0, w + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        }
        x += w + 8;
        std::optional<std::string> folder;
        if (loc.is(HomeLocation::Kind::folder)) {
            folder = loc.payload;
        } else if (loc.is(HomeLocation::Kind::drafts)) {
            folder = store_.draftsPath();
        }
        if (folder) {
            const QRectF rect(x, cy - 12, 24, 24);
            QPointer<HomeHeader> self(this);
            spots_.push_back(
                {rect, {}, QStringLiteral("Folder menu"), true, [self, f = *folder](const QRectF& button) {
                     if (self) {
                         (void)self->folderMenu(f, button);
                     }
                 }});
            if (p) {
                AppIcons::paint(*p, "chevron-bottom", iconSquare(DS::Icon::md(), rect.center()),
                                tone(DS::Color::textSecondary));
            }
        }
    }
    // The controls, from the right edge.
    double right = width() - 24;
    iconButton(p, QRectF(right - 24, cy - 12, 24, 24), "bullet-list", store_.viewMode() == HomeViewMode::list,
               true, QStringLiteral("Show as list"), [s] { s->setViewMode(HomeViewMode::list); });
    iconButton(p, QRectF(right - 48, cy - 12, 24, 24), "layout-grid-2",
               store_.viewMode() == HomeViewMode::grid, true, QStringLiteral("Show as grid"),
               [s] { s->setViewMode(HomeViewMode::grid); });
    right -= 48 + 8;
    QPointer<HomeHeader> self(this);
    const bool recents = store_.sortsRecents();
    right -=
        pill(p, right, cy, QString::fromUtf8(sortTitle(recents ? store_.recentsSort() : store_.folderSort())),
             [self, s, recents](const QRectF& below) {
                 if (!self) {
                     return;
                 }
                 HomeMenu::Entries entries;
                 const HomeSort current = recents ? s->recentsSort() : s->folderSort();
                 for (HomeSort sort :
                      {HomeSort::viewed, HomeSort::name, HomeSort::modified, HomeSort::created}) {
                     if (sort == HomeSort::viewed && !recents) {
                         continue;
                     }
                     entries.push_back(
                         HomeMenu::Item{sortTitle(sort), sort == current, true, [s, sort, recents] {
                                            if (recents) {
                                                s->setRecentsSort(sort);
                                            } else {
                                                s->setFolderSort(sort);
                                            }
                                        }});
                 }
                 self->showMenu(entries, below);
             }) +
        8;
    right -= pill(p, right, cy, QString::fromUtf8(filterTitle(store_.filter())),
                  [self, s](const QRectF& below) {
                      if (!self) {
                          return;
                      }
                      HomeMenu::Entries entries;
                      for (HomeFilter f : {HomeFilter::all, HomeFilter::files, HomeFilter::folders}) {
                          entries.push_back(HomeMenu::Item{filterTitle(f), f == s->filter(), true,
                                                           [s, f] { s->setFilter(f); }});
                      }
                      self->showMenu(entries, below);
                  }) +
             8;
    if (loc.is(HomeLocation::Kind::allFolders)) {
        const QFont font = DS::Font::menu().font();
        const QString title = QStringLiteral("Add folder…");
        const double w = QFontMetricsF(font).horizontalAdvance(title) + 32;
        const QRectF rect(right - w, cy - 16, w, 32);
        spots_.push_back({rect, title, {}, true, [s](const QRectF&) { s->addFolder(); }});
        if (p) {
            p->setBrush(isHovered(rect) ? tone(DS::Color::field) : QColor(Qt::transparent));
            p->setPen(QPen(tone(DS::Color::border), 1));
            p->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p->setFont(font);
            p->setPen(tone(DS::Color::text));
            p->drawText(rect, Qt::AlignCenter, title);
        }
    }
}

} // namespace pelto
