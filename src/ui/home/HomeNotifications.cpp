#include "ui/home/HomeNotifications.h"

#include "services/Inbox.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/ClickOutside.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

constexpr double headerHeight = 44;
constexpr double rowHeight = 8 + 18 + 4 + 18 + 4 + 18 + 4 + 32 + 8;
/// Where a row's texts start and how wide they run.
constexpr double rowTextX = 16 + 24 + 8;
constexpr double rowTextWidth = NotificationsPanel::panelWidth - rowTextX - 16 - 16;

/// The room a row's problem takes under its buttons: the text wraps onto as many lines as it needs.
double problemRoom(const std::string& problem) {
    const QRectF wrapped = QFontMetricsF(DS::Font::body().font())
                               .boundingRect(QRectF(0, 0, rowTextWidth - 20, 1e6), Qt::TextWordWrap,
                                             QString::fromStdString(problem));
    return 4 + std::max(18.0, std::ceil(wrapped.height()));
}

} // namespace

void NotificationsPanel::setPeople(ProfileDirectory* people) {
    if (people_) {
        disconnect(people_, nullptr, this, nullptr);
    }
    people_ = people;
    if (people_) {
        connect(people_, &ProfileDirectory::entriesChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

NotificationsPanel::NotificationsPanel(Inbox& inbox, QWidget* parent)
    : HomeHotspots(parent), inbox_(inbox), scroller_(new PanelScroller(this)) {
    setFixedWidth(panelWidth);
    scroller_->hide();
    // The scroller and the wheel move the same list: the wheel goes through the scroller.
    connect(scroller_, &QScrollBar::valueChanged, this, [this](int value) {
        scroll_ = value;
        update();
    });
    connect(&inbox_, &Inbox::invitesPublished, this, [this] {
        followList();
        setFixedHeight(wantedHeight());
        placeScroller();
        update();
    });
    connect(&inbox_, &Inbox::closeRequested, this, [this] {
        if (closeRequested) {
            closeRequested();
        }
    });
    setFixedHeight(wantedHeight());
    placeScroller();
}

QString NotificationsPanel::bellHelp(int unread) {
    return unread == 0 ? QStringLiteral("Notifications")
                       : QStringLiteral("Notifications (%1 new)").arg(unread);
}

void NotificationsPanel::opened() {
    fresh_.clear();
    for (const InviteNotice& invite : inbox_.invites()) {
        if (!inbox_.seen().count(invite.id)) {
            fresh_.insert(invite.id);
        }
    }
    inbox_.markSeen();
    if (inbox_.opened) {
        inbox_.opened();
    }
    update();
}

void NotificationsPanel::followList() {
    if (!isVisible()) {
        return;
    }
    for (const InviteNotice& invite : inbox_.invites()) {
        if (!inbox_.seen().count(invite.id)) {
            fresh_.insert(invite.id);
        }
    }
    inbox_.markSeen();
}

std::pair<std::string, std::string> NotificationsPanel::emptyTexts() const {
    const std::string title = !inbox_.available ? "Notifications need a cloud account"
                              : inbox_.loading  ? "Looking for invitations…"
                                                : "No notifications";
    const std::string hint = inbox_.available
                                 ? "Invitations to your cloud account show up here."
                                 : "Sign in to your cloud account to get invitations to shared files.";
    return {title, hint};
}

int NotificationsPanel::wantedHeight() const {
    const std::size_t n = inbox_.invites().size();
    if (n == 0) {
        return static_cast<int>(headerHeight + 24 + 18 + 4 + 40 + 8 + 28 + 24);
    }
    if (n >= 5) {
        return static_cast<int>(headerHeight + scrollHeight);
    }
    return static_cast<int>(headerHeight + 8 + static_cast<double>(n) * rowHeight + problemsRoom() + 8);
}

double NotificationsPanel::problemsRoom() const {
    double room = 0;
    for (const InviteNotice& invite : inbox_.invites())
        if (auto problem = inbox_.problems.find(invite.id); problem != inbox_.problems.end())
            room += problemRoom(problem->second);
    return room;
}

void NotificationsPanel::wheelEvent(QWheelEvent* event) {
    placeScroller();
    if (!scroller_->isVisible()) {
        return;
    }
    scroller_->setValue(int(std::lround(scroll_ - event->angleDelta().y() / 2.0)));
}

void NotificationsPanel::resizeEvent(QResizeEvent* event) {
    HomeHotspots::resizeEvent(event);
    placeScroller();
}

void NotificationsPanel::placeScroller() {
    // Five invitations or more: the rows scroll in a list exactly `scrollHeight` tall under the header.
    const bool scrolls = inbox_.invites().size() >= 5;
    const double content = 8 + static_cast<double>(inbox_.invites().size()) * rowHeight + problemsRoom() + 8;
    const int room = scrollHeight;
    scroller_->setGeometry(width() - OverlayPanel::scrollerWidth, int(headerHeight),
                           OverlayPanel::scrollerWidth, room);
    scroller_->setPageStep(room);
    scroller_->setSingleStep(int(rowHeight / 2));
    scroller_->setRange(0, scrolls ? int(std::ceil(std::max(0.0, content - room))) : 0);
    scroller_->setVisible(scrolls && scroller_->maximum() > 0);
    scroller_->raise();
    if (!scrolls) {
        scroll_ = 0;
    }
}

void NotificationsPanel::build(QPainter* p) {
    const double w = width();
    if (p) {
        p->fillRect(rect(), tone(DS::Color::panel));
        p->setFont(DS::Font::bodyStrong().font());
        p->setPen(tone(DS::Color::text));
        p->drawText(QRectF(16, 0, w - 64, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Notifications"));
        p->fillRect(QRectF(0, headerHeight - 1, w, 1), tone(DS::Color::border));
    }
    iconButton(p, QRectF(w - 16 - 24, (headerHeight - 24) / 2, 24, 24), "cross-large", false, true,
               QStringLiteral("Close"), [this] {
                   if (closeRequested) {
                       closeRequested();
                   }
               });
    const auto& invites = inbox_.invites();
    if (invites.empty()) {
        const auto [title, hint] = emptyTexts();
        double y = headerHeight + 24;
        if (p) {
            p->setFont(DS::Font::body().font());
            p->setPen(tone(DS::Color::text));
            p->drawText(QRectF(16, y, w - 32, 18), Qt::AlignCenter, qtext(title));
            p->setPen(tone(DS::Color::textSecondary));
            p->drawText(QRectF(16, y + 22, w - 32, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                        qtext(hint));
        }
        y += 22 + 40 + 8;
        const QString label = QStringLiteral("Cloud Account…");
        const double bw = QFontMetricsF(DS::Font::body().font()).horizontalAdvance(label) + 24;
        const QRectF button(w / 2 - bw / 2, y, bw, 28);
        spots_.push_back(
            {button, label,
             QStringLiteral("Open your profile: see whether you are signed in, sign in or switch accounts"),
             true, [this](const QRectF&) {
                 Q_EMIT inbox_.closeRequested();
                 ProfileEditRequests::post();
             }});
        if (p) {
            p->setPen(QPen(tone(DS::Color::border), 1));
            p->setBrush(isHovered(button) ? tone(DS::Color::field) : tone(DS::Color::panel));
            p->drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p->setPen(tone(DS::Color::text));
            p->drawText(button, Qt::AlignCenter, label);
        }
        return;
    }
    if (p) {
        p->setClipRect(
            QRectF(0, headerHeight, w, invites.size() >= 5 ? scrollHeight : height() - headerHeight));
    }
    const double now = HomeDates::now();
    double next = headerHeight + 8 - scroll_;
    for (std::size_t i = 0; i < invites.size(); ++i) {
        const InviteNotice invite = invites[i];
        const double top = next;
        const auto problem = inbox_.problems.find(invite.id);
        next += rowHeight + (problem != inbox_.problems.end() ? problemRoom(problem->second) : 0);
        if (next < headerHeight || top > height()) {
            continue;
        }
        // A sender the store knows by no name is named and pictured from the people directory, in the
        // colour others see them in; without a user id the avatar stays plain.
        const std::string from = invite.shownFrom(people_ ? people_->name(invite.fromUser) : std::nullopt);
        const std::optional<std::string> photo = people_ ? people_->photo(invite.fromUser) : std::nullopt;
        const std::optional<DSColor> colour =
            invite.fromUser ? std::optional(PresenceColors::userColor(invite.fromUser)) : std::nullopt;
        const bool busy = inbox_.busy.count(invite.id) > 0;
        const double textX = rowTextX;
        const double textW = w - textX - 16 - 16;
        // Anyone may call themselves anything: beside the chosen name goes the sender's own account, in
        // secondary text, as a mail program shows the address. The name gives way first. A name that
        // holds an address would pass for one once cut short, ahead of the account that tells otherwise:
        // the account comes first then, and the name after it in secondary text.
        const QFont body = DS::Font::body().font();
        const QFontMetricsF metrics(body);
        QString name = qtext(from);
        QString identity = invite.fromUser ? qtext(*invite.fromUser) : QString();
        if (!identity.isEmpty() && identity != name && nameHoldsAddress(from))
            std::swap(name, identity);
        const QString tail = QStringLiteral(" invited you to");
        const double tailW = metrics.horizontalAdvance(tail);
        const double identityW =
            identity.isEmpty()
                ? 0
                : std::min(metrics.horizontalAdvance(QLatin1Char(' ') + identity), textW * 0.45);
        // Both were chosen by someone else: each is isolated from the other and from the words after it.
        const QString shownName =
            DisplayName::elided(name, metrics, Qt::ElideRight, std::max(0.0, textW - tailW - identityW));
        const double nameW = metrics.horizontalAdvance(shownName);
        const QString shownIdentity =
            identity.isEmpty()
                ? QString()
                : QLatin1Char(' ') + DisplayName::elided(identity, metrics, Qt::ElideMiddle,
                                                         std::max(0.0, identityW - metrics.horizontalAdvance(
                                                                                       QLatin1Char(' '))));
        const QRectF identityRect(textX + nameW, top + 8, metrics.horizontalAdvance(shownIdentity), 18);
        if (p) {
            AvatarImage::paint(*p, QRectF(16, top + 8, 24, 24), qtext(personInitial(from)),
                               photo ? std::optional(QByteArray::fromStdString(*photo)) : std::nullopt,
                               colour ? tone(*colour) : tone(DS::Color::field),
                               colour ? tone(DS::Color::textOnAccent) : tone(DS::Color::text),
                               DS::Font::bodyMedium().font());
            p->setFont(body);
            p->setPen(tone(DS::Color::text));
            p->drawText(QRectF(textX, top + 8, nameW + 1, 18), Qt::AlignLeft | Qt::AlignVCenter, shownName);
            p->setPen(tone(DS::Color::textSecondary));
            p->drawText(identityRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter, shownIdentity);
            p->setPen(tone(DS::Color::text));
            p->drawText(QRectF(identityRect.right(), top + 8, tailW + 1, 18),
                        Qt::AlignLeft | Qt::AlignVCenter, tail);
            const QFont strong = DS::Font::bodyMedium().font();
            p->setFont(strong);
            p->drawText(QRectF(textX, top + 30, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(strong).elidedText(qtext(invite.title), Qt::ElideRight, textW));
            p->setFont(body);
            p->setPen(tone(DS::Color::textSecondary));
            p->drawText(QRectF(textX, top + 52, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        qtext(std::string(invite.canEdit ? "can edit" : "can view") + " · " +
                              HomeDates::relative(invite.date, now)));
            if (fresh_.count(invite.id)) {
                p->setPen(Qt::NoPen);
                p->setBrush(tone(DS::Color::accent));
                p->drawEllipse(QRectF(w - 16 - 8, top + 8, 8, 8));
            }
        }
        // Lines cut to fit carry their whole text as help, and the new mark says what it is.
        spots_.push_back({QRectF(textX, top + 8, nameW, 18), {}, DisplayName::shown(name), true, nullptr});
        if (!identity.isEmpty())
            spots_.push_back({identityRect, {}, DisplayName::shown(identity), true, nullptr});
        spots_.push_back({QRectF(textX, top + 30, textW, 18), {}, qtext(invite.title), true, nullptr});
        if (fresh_.count(invite.id)) {
            spots_.push_back({QRectF(w - 16 - 8, top + 8, 8, 8), {}, QStringLiteral("New"), true, nullptr});
        }
        const double by = top + 74;
        const struct {
            QString title;
            bool primary;
            QString help;
            std::function<void()> action;
        } answers[] = {
            {busy ? QStringLiteral("Opening…") : QStringLiteral("Accept"), true,
             QStringLiteral("Join the file and open it"), [this, invite] { inbox_.accept(invite); }},
            {QStringLiteral("Decline"), false,
             QStringLiteral("Take this invitation off your list. %1 still sees you as invited.")
                 .arg(DisplayName::shown(from)),
             [this, invite] { inbox_.decline(invite); }},
        };
        double bx = textX;
        for (const auto& answer : answers) {
            const QRectF box(bx, by, 88, 32);
            spots_.push_back(
                {box, answer.title, answer.help, !busy, [run = answer.action](const QRectF&) { run(); }});
            if (p) {
                p->setOpacity(busy ? DS::Opacity::disabled : 1.0);
                const bool hover = !busy && isHovered(box);
                p->setBrush(answer.primary
                                ? tone(hover ? DS::Color::primaryButtonHover : DS::Color::primaryButton)
                                : tone(hover ? DS::Color::fieldHover : DS::Color::panel));
                p->setPen(QPen(answer.primary ? tone(DS::Color::primaryButton) : tone(DS::Color::border), 1));
                p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                p->setFont(DS::Font::bodyMedium().font());
                p->setPen(answer.primary ? tone(DS::Color::textOnPrimary) : tone(DS::Color::text));
                p->drawText(box, Qt::AlignCenter, answer.title);
                p->setOpacity(1);
            }
            bx += 88 + 8;
        }
        if (problem != inbox_.problems.end() && p) {
            AppIcons::paint(*p, "triangle-exclamation-filled", QRectF(textX, by + 36, 14, 14),
                            tone(DS::Color::warning));
            p->setFont(DS::Font::body().font());
            p->setPen(tone(DS::Color::text));
            p->drawText(QRectF(textX + 20, by + 36, textW - 20, problemRoom(problem->second) - 4),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qtext(problem->second));
        }
    }
}

} // namespace pelto
