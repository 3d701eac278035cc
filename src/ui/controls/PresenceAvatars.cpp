#include "ui/controls/PresenceAvatars.h"

#include "ui/controls/AgentAppIcon.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/foundation/Sym.h"

#include "editor/EditorClock.h"
#include "core/model/Easing.h"
#include "editor/PeerColors.h"
#include "editor/Presence.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

namespace pelto {

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

/// How often a running motion redraws.
constexpr double frameInterval = 1.0 / 60;

const DSColor& peerSlot(int index) {
    const int n = int(DS::Color::peers.size());
    return DS::Color::peers[std::size_t(((index % n) + n) % n)];
}

} // namespace

// ---- Colours

namespace PresenceColors {

DSColor userColor(const std::optional<std::string>& profileUser) {
    return profileUser ? peerSlot(PeerColors::preferred(*profileUser)) : DS::Color::accent;
}

DSColor ownColor(const Presence& presence, const std::optional<std::string>& profileUser) {
    if (!presence.ownUser() && presence.peers().empty())
        return userColor(profileUser);
    return peerSlot(presence.ownSlot());
}

std::optional<DSColor> colorForUser(const Presence& presence, const std::optional<std::string>& user) {
    const std::optional<int> index = presence.colorIndex(user);
    return index ? std::optional(peerSlot(*index)) : std::nullopt;
}

DSColor peerColor(const Peer& peer) {
    return peerSlot(peer.slot);
}

std::optional<AgentSetup::Agent> agentApp(const AgentPeer& agent) {
    return AgentSetup::app(agent.key);
}

DSColor agentColor(const AgentPeer& agent) {
    return agentApp(agent) == AgentSetup::Agent::claude ? DS::Color::agentClaude : DS::Color::agentNeutral;
}

} // namespace PresenceColors

// ---- The row

AvatarRow::AvatarRow(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int AvatarRow::rowWidth(std::size_t count) {
    return count == 0 ? 0 : halo + int(count - 1) * (halo + overlap);
}

QSize AvatarRow::sizeHint() const {
    const int w = idealWidth();
    return {w == 0 ? 0 : w + 2 * margin, halo + 2 * margin};
}

QSize AvatarRow::minimumSizeHint() const {
    const int w = smallestWidth();
    return {w == 0 ? 0 : w + 2 * margin, halo + 2 * margin};
}

AvatarRow::~AvatarRow() = default;

void AvatarRow::setMotionClock(std::shared_ptr<EditorClock> clock) {
    clock_ = std::move(clock);
    if (!clock_)
        settle();
}

double AvatarRow::slotX(std::size_t index) const {
    return double(margin + int(index) * (halo + overlap));
}

QRectF AvatarRow::slotRect(std::size_t index) const {
    return {slotX(index), (height() - halo) / 2.0, double(halo), double(halo)};
}

QRectF AvatarRow::haloRect(std::size_t index) const {
    QRectF r = slotRect(index);
    if (animating_ && index < motions_.size())
        r.moveLeft(lookOf(motions_[index]).x);
    return r;
}

double AvatarRow::eased() const {
    if (!animating_ || !clock_)
        return 1;
    static const std::array<double, 4> easeOut = *Easing::bezier(EasingKind::easeOut);
    return Easing::cubicBezier(easeOut, std::clamp((clock_->now() - start_) / DS::Motion::fastDuration, 0.0, 1.0));
}

AvatarRow::Look AvatarRow::lookOf(const Motion& motion) const {
    const double e = eased();
    const auto mix = [e](double a, double b) { return a + (b - a) * e; };
    return {mix(motion.from.x, motion.to.x), mix(motion.from.opacity, motion.to.opacity),
            mix(motion.from.scale, motion.to.scale)};
}

std::vector<AvatarRow::Drawn> AvatarRow::drawn() const {
    std::vector<Drawn> out;
    const double top = (height() - halo) / 2.0;
    for (const Leaving& l : leaving_) {
        const Look look = lookOf(l.motion);
        out.push_back({l.avatar.key, QRectF(look.x, top, halo, halo), look.opacity, look.scale, true});
    }
    for (std::size_t i = 0; i < avatars_.size(); ++i) {
        const Look look = animating_ ? lookOf(motions_[i]) : Look{slotX(i), 1, 1};
        out.push_back({avatars_[i].key, QRectF(look.x, top, halo, halo), look.opacity, look.scale, false});
    }
    return out;
}

void AvatarRow::setAvatars(std::vector<PeerAvatar> avatars) {
    const auto keysOf = [](const std::vector<PeerAvatar>& list) {
        std::vector<QString> keys;
        keys.reserve(list.size());
        for (const PeerAvatar& a : list)
            keys.push_back(a.key);
        return keys;
    };
    const bool joinsOrLeaves = keysOf(avatars) != keysOf(avatars_);
    if (joinsOrLeaves && clock_ && isVisible()) {
        // Every motion starts from what is drawn now, so a change in the middle of another one
        // carries on from where the avatars are.
        const double vanished = scales_ ? vanishedScale : 1;
        std::vector<std::pair<QString, Look>> shown;
        std::vector<Leaving> leaving;
        for (const Leaving& l : leaving_)
            shown.emplace_back(l.avatar.key, lookOf(l.motion));
        for (std::size_t i = 0; i < avatars_.size(); ++i)
            shown.emplace_back(avatars_[i].key, animating_ ? lookOf(motions_[i]) : Look{slotX(i), 1, 1});
        const auto stays = [&](const QString& key) {
            return std::any_of(avatars.begin(), avatars.end(),
                               [&](const PeerAvatar& a) { return a.key == key; });
        };
        for (const Leaving& l : leaving_)
            if (!stays(l.avatar.key))
                leaving.push_back({l.avatar, {lookOf(l.motion), l.motion.to}});
        for (std::size_t i = 0; i < avatars_.size(); ++i)
            if (!stays(avatars_[i].key)) {
                const Look now = animating_ ? lookOf(motions_[i]) : Look{slotX(i), 1, 1};
                leaving.push_back({avatars_[i], {now, {now.x, 0, vanished}}});
            }
        std::vector<Motion> motions;
        motions.reserve(avatars.size());
        for (std::size_t i = 0; i < avatars.size(); ++i) {
            const Look rest{slotX(i), 1, 1};
            const auto was = std::find_if(shown.begin(), shown.end(),
                                          [&](const auto& entry) { return entry.first == avatars[i].key; });
            motions.push_back({was != shown.end() ? was->second : Look{rest.x, 0, vanished}, rest});
        }
        leaving_ = std::move(leaving);
        motions_ = std::move(motions);
        start_ = clock_->now();
        animating_ = true;
        if (!tickPending_) {
            tickPending_ = true;
            clock_->schedule(std::min(frameInterval, DS::Motion::fastDuration), this, [this] { tick(); });
        }
    } else if (joinsOrLeaves || !animating_) {
        leaving_.clear();
        motions_.assign(avatars.size(), Motion{});
        animating_ = false;
    }
    avatars_ = std::move(avatars);
    if (hovered_ && std::none_of(avatars_.begin(), avatars_.end(),
                                 [&](const PeerAvatar& a) { return a.key == *hovered_; }))
        hovered_.reset();
    pressed_.reset();
    updateGeometry();
    update();
}

void AvatarRow::settle() {
    animating_ = false;
    leaving_.clear();
    motions_.assign(avatars_.size(), Motion{});
    update();
}

void AvatarRow::tick() {
    tickPending_ = false;
    if (!animating_)
        return;
    // The last frame falls on the end itself, so a motion takes its duration and not a frame more.
    const double left = clock_ ? start_ + DS::Motion::fastDuration - clock_->now() : 0;
    if (left <= 1e-9) {
        settle();
        return;
    }
    tickPending_ = true;
    clock_->schedule(std::min(frameInterval, left), this, [this] { tick(); });
    update();
}

std::vector<std::size_t> AvatarRow::paintOrder() const {
    std::vector<std::size_t> order(avatars_.size());
    std::iota(order.begin(), order.end(), 0);
    const auto z = [&](std::size_t i) {
        return hovered_ == avatars_[i].key ? 2 : (avatars_[i].ring ? 1 : 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return z(a) < z(b); });
    return order;
}

std::optional<std::size_t> AvatarRow::avatarAt(QPointF point) const {
    const std::vector<std::size_t> order = paintOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const QRectF r = haloRect(*it);
        const QPointF d = point - r.center();
        if (d.x() * d.x() + d.y() * d.y() <= (halo / 2.0) * (halo / 2.0))
            return *it;
    }
    return std::nullopt;
}

void AvatarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - halo) / 2.0;
    // Those that left fade below the row.
    for (const Leaving& l : leaving_) {
        const Look look = lookOf(l.motion);
        paintAvatar(painter, l.avatar, QRectF(look.x, top, halo, halo), false, look);
    }
    for (const std::size_t i : paintOrder()) {
        const PeerAvatar& a = avatars_[i];
        const Look look = animating_ ? lookOf(motions_[i]) : Look{slotX(i), 1, 1};
        paintAvatar(painter, a, QRectF(look.x, top, halo, halo), hovered_ == a.key, look);
    }
}

void AvatarRow::paintAvatar(QPainter& painter, const PeerAvatar& a, const QRectF& circle, bool hovered,
                            const Look& look) {
    if (look.opacity <= 0 || look.scale <= 0)
        return;
    painter.save();
    painter.setOpacity(look.opacity);
    if (look.scale != 1) {
        const QPointF c = circle.center();
        painter.translate(c);
        painter.scale(look.scale, look.scale);
        painter.translate(-c);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenColor(hovered && !a.ring ? DS::Color::text : DS::Color::panel, *this));
    painter.drawEllipse(circle);
    const QRectF faceRect = circle.adjusted(2, 2, -2, -2);
    if (a.app) {
        painter.save();
        QPainterPath clip;
        clip.addEllipse(faceRect);
        painter.setClipPath(clip);
        AgentAppIcon::paint(painter, faceRect, *a.app, *this);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tokenColor(DS::Color::border, *this), 1));
        painter.drawEllipse(faceRect.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (a.agent) {
        painter.setBrush(tokenColor(a.fill, *this));
        painter.drawEllipse(faceRect);
        AppIcons::paint(painter, Sym::sparkle, faceRect.adjusted(5, 5, -5, -5),
                        tokenColor(a.textColor, *this));
    } else {
        AvatarImage::paint(painter, faceRect, a.text, a.photo, tokenColor(a.fill, *this),
                           tokenColor(a.textColor, *this), DS::Font::bodyMedium().font());
    }
    if (a.ring) {
        // 2 wide, inside a circle 2 larger than the halo on every side.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tokenColor(*a.ring, *this), 2));
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    painter.restore();
}

void AvatarRow::setHovered(std::optional<QString> key) {
    if (hovered_ != key) {
        hovered_ = std::move(key);
        update();
    }
}

void AvatarRow::mouseMoveEvent(QMouseEvent* event) {
    const auto index = avatarAt(event->position());
    setHovered(index ? std::optional(avatars_[*index].key) : std::nullopt);
}

void AvatarRow::leaveEvent(QEvent*) {
    setHovered(std::nullopt);
}

void AvatarRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? avatarAt(event->position()) : std::nullopt;
}

void AvatarRow::mouseReleaseEvent(QMouseEvent* event) {
    const auto index = avatarAt(event->position());
    const bool click = event->button() == Qt::LeftButton && index && index == pressed_;
    pressed_.reset();
    if (click && avatars_[*index].action) {
        const auto action = avatars_[*index].action; // the action may rebuild the row
        action();
    }
}

bool AvatarRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto index = avatarAt(help->pos()))
            QToolTip::showText(help->globalPos(), plainToolTip(avatars_[*index].help), this,
                               haloRect(*index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- Peers

PeerAvatars::Arrangement PeerAvatars::arrangement(std::size_t peers, std::size_t slots) {
    if (peers <= slots)
        return {peers, 0};
    const std::size_t shown = slots == 0 ? 0 : slots - 1;
    return {shown, peers - shown};
}

PeerAvatars::Arrangement PeerAvatars::fitting(std::size_t peers, int width) {
    for (const std::size_t slots : {3u, 2u, 1u}) {
        const Arrangement a = arrangement(peers, slots);
        if (rowWidth(a.shown + (a.gathered ? 1 : 0)) <= width)
            return a;
    }
    return arrangement(peers, 1);
}

QString PeerAvatars::help(const Presence& presence, const Peer& peer) {
    const QString name = DisplayName::shown(peer.name());
    QString text = presence.following() == peer.id
                       ? QStringLiteral("Stop following ") + name + QStringLiteral(" (Esc)")
                       : QStringLiteral("Follow ") + name;
    if (const auto path = presence.paths().find(peer.id);
        path != presence.paths().end() && path->second.member) {
        const auto& peers = presence.peers();
        const auto relay = std::find_if(peers.begin(), peers.end(),
                                        [&](const Peer& p) { return p.id == *path->second.member; });
        if (relay != peers.end())
            return text + QStringLiteral(" · live, relayed by ") + DisplayName::shown(relay->name());
    }
    if (presence.direct().contains(peer.id))
        return text + QStringLiteral(" · live");
    return text + QStringLiteral(" · via the sharing service");
}

std::vector<Peer> PeerAvatars::people(const Presence& presence) {
    const auto following = presence.following();
    std::vector<Peer> out;
    std::map<std::string, std::size_t> placeOf;
    for (const Peer& peer : presence.peers()) {
        const std::optional<std::string> user = presence.state(peer).user;
        if (!user || user->empty()) {
            out.push_back(peer);
            continue;
        }
        const auto [place, first] = placeOf.try_emplace(*user, out.size());
        if (first)
            out.push_back(peer);
        else if (following == peer.id)
            out[place->second] = peer;
    }
    return out;
}

PeerAvatars::PeerAvatars(MenuPanel::Session& menus, Presence& presence,
                         std::function<void(const Peer&)> onSelect, PhotoSource photos, QWidget* parent)
    : AvatarRow(parent), menus_(menus), presence_(presence), onSelect_(std::move(onSelect)),
      photos_(std::move(photos)) {
    moreAnchor_ = new QWidget(this);
    moreAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    moreAnchor_->hide();
    for (const auto signal : {&Presence::peersChanged, &Presence::localChanged})
        connect(&presence_, signal, this, [this] { refresh(); });
    connect(&presence_, &Presence::followingPublished, this, [this] { refresh(); });
    connect(&presence_, &Presence::pathsPublished, this, [this] { refresh(); });
    connect(&presence_, &Presence::directPublished, this, [this] { refresh(); });
    connect(&presence_, &Presence::peersPublished, this, [this] { refresh(); });
    refresh();
}

PeerAvatars::~PeerAvatars() = default;

int PeerAvatars::idealWidth() const {
    const Arrangement a = arrangement(people(presence_).size(), 3);
    return rowWidth(a.shown + (a.gathered ? 1 : 0));
}

int PeerAvatars::smallestWidth() const {
    return presence_.peers().empty() ? 0 : rowWidth(1);
}

void PeerAvatars::resizeEvent(QResizeEvent*) {
    const Arrangement fits = fitting(people(presence_).size(), width() - 2 * margin);
    if (fits != arrangement_)
        refresh();
}

void PeerAvatars::refresh() {
    const std::vector<Peer> peers = people(presence_);
    arrangement_ = fitting(peers.size(), width() - 2 * margin);
    const auto following = presence_.following();
    std::vector<PeerAvatar> avatars;
    for (std::size_t i = 0; i < arrangement_.shown; ++i) {
        const Peer& peer = peers[i];
        const bool followed = following == peer.id;
        const std::optional<std::string> user = presence_.state(peer).user;
        std::optional<QByteArray> photo;
        if (user && photos_)
            photo = photos_(*user);
        avatars.push_back({.text = fromStd(peer.initial()),
                           .photo = std::move(photo),
                           .fill = PresenceColors::peerColor(peer),
                           .textColor = DS::Color::textOnAccent,
                           .help = help(presence_, peer),
                           .label = DisplayName::shown(peer.name()) +
                                    (followed ? QStringLiteral(", following") : QString()),
                           .ring = followed ? std::optional(PresenceColors::peerColor(peer)) : std::nullopt,
                           .action =
                               [this, peer] {
                                   if (onSelect_)
                                       onSelect_(peer);
                               },
                           .key = QStringLiteral("peer:%1").arg(peer.id)});
    }
    if (arrangement_.gathered > 0) {
        std::vector<Peer> gathered(peers.begin() + std::ptrdiff_t(arrangement_.shown), peers.end());
        QStringList names;
        for (const Peer& p : gathered)
            names << DisplayName::shown(p.name());
        const QString count = QString::number(gathered.size());
        avatars.push_back({.text = QStringLiteral("+") + count,
                           .photo = std::nullopt,
                           .fill = DS::Color::field,
                           .textColor = DS::Color::text,
                           .help = names.join(QStringLiteral(", ")),
                           .label = count + QStringLiteral(" more people"),
                           .ring = std::nullopt,
                           .action = [this, gathered] { openOverflow(gathered); },
                           .key = QStringLiteral("more")});
    }
    setAvatars(std::move(avatars));
    if (arrangement_.gathered > 0) {
        moreAnchor_->setGeometry(slotRect(this->avatars().size() - 1).toAlignedRect());
    }
}

void PeerAvatars::openOverflow(std::vector<Peer> gathered) {
    const auto following = presence_.following();
    std::vector<std::optional<DarkMenu::Item>> items;
    for (const Peer& peer : gathered)
        items.push_back(DarkMenu::Item{.title = DisplayName::shown(peer.name()),
                                       .checked = following == peer.id,
                                       .action = [this, peer] {
                                           if (onSelect_)
                                               onSelect_(peer);
                                       }});
    menu_ = DarkMenu::menu(items);
    DarkMenu::popUpBelow(menus_, *menu_, moreAnchor_, 4);
}

// ---- Agents

QString AgentAvatars::help(const AgentPeer& agent, bool following) {
    const QString name = fromStd(agent.name);
    QString text = following ? QStringLiteral("Stop following ") + name + QStringLiteral(" (Esc)")
                             : QStringLiteral("Follow ") + name;
    if (agent.step)
        text += QStringLiteral(" · ") + fromStd(*agent.step);
    return text;
}

QString AgentAvatars::label(const AgentPeer& agent, bool following) {
    return fromStd(agent.name) +
           (following ? QStringLiteral(", agent, following") : QStringLiteral(", agent"));
}

AgentAvatars::AgentAvatars(Presence& presence, std::function<void(const AgentPeer&)> onSelect,
                           QWidget* parent)
    : AvatarRow(parent), presence_(presence), onSelect_(std::move(onSelect)) {
    setScalesInAndOut(true);
    connect(&presence_, &Presence::agentsPublished, this, [this] { refresh(); });
    connect(&presence_, &Presence::followingPublished, this, [this] { refresh(); });
    refresh();
}

void AgentAvatars::refresh() {
    const auto following = presence_.following();
    std::vector<PeerAvatar> avatars;
    for (const AgentPeer& agent : presence_.agents()) {
        const bool followed = following == agent.id;
        avatars.push_back({.text = fromStd(agent.initial()),
                           .photo = std::nullopt,
                           .fill = PresenceColors::agentColor(agent),
                           .textColor = DS::Color::textOnAccent,
                           .help = help(agent, followed),
                           .label = label(agent, followed),
                           .ring = followed ? std::optional(PresenceColors::agentColor(agent)) : std::nullopt,
                           .action =
                               [this, agent] {
                                   if (onSelect_)
                                       onSelect_(agent);
                               },
                           .app = PresenceColors::agentApp(agent),
                           .agent = true,
                           .key = QStringLiteral("agent:%1").arg(agent.id)});
    }
    setAvatars(std::move(avatars));
}

} // namespace pelto
