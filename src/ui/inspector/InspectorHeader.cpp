#include "ui/inspector/InspectorHeader.h"

#include "editor/Editor.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {
namespace {

/// The local user's own avatar: one round avatar with the profile's initial.
class OwnAvatar final : public AvatarRow {
public:
    explicit OwnAvatar(QWidget* parent) : AvatarRow(parent) {}
    using AvatarRow::setAvatars;
};

/// What the share panel says until sharing exists in this build.
std::unique_ptr<QWidget> sharingNotSetUp() {
    auto panel = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(panel.get());
    column->setContentsMargins(16, 16, 16, 16);
    auto* text = new QLabel(QStringLiteral("Sharing is not set up."), panel.get());
    text->setTextFormat(Qt::PlainText);
    text->setFont(DS::Font::body().font());
    column->addWidget(text);
    return panel;
}

} // namespace

std::function<std::unique_ptr<QWidget>(Editor&)> InspectorHeader::shareContent;

HeaderIconButton::HeaderIconButton(QString symbol, double iconSize, QSize size, QString help,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent), action(std::move(action)), symbol_(std::move(symbol)), iconSize_(iconSize),
      secondary_(size.width() < size.height()) {
    setFixedSize(size);
    setToolTip(help.toHtmlEscaped());
}

void HeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    if (hover_) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::fieldHover.resolve(look));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double side = AppIcons::side(iconSize_);
    const QRectF r(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    AppIcons::paint(p, symbol_.toStdString(), r,
                    (secondary_ ? DS::Color::textSecondary : DS::Color::text).resolve(look));
}

void HeaderIconButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void HeaderIconButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void HeaderIconButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action) {
        action();
    }
}

InspectorHeader::InspectorHeader(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                 Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), options_(std::move(options)) {
    setFixedHeight(height);
    if (options_.profileName) {
        own_ = new OwnAvatar(this);
        refreshOwn();
    }
    Editor* e = &editor_;
    peers_ = new PeerAvatars(
        menus_, editor_.presence(), [e](const Peer& peer) { e->toggleFollow(peer); },
        [this](const std::string& user) -> std::optional<QByteArray> {
            const std::optional<std::string> photo = people_ ? people_->photo(user) : std::nullopt;
            return photo ? std::optional(QByteArray::fromStdString(*photo)) : std::nullopt;
        },
        this);
    agents_ = new AgentAvatars(
        editor_.presence(), [e](const AgentPeer& agent) { e->toggleFollow(agent); }, this);
    play_ = new HeaderIconButton(
        QStringLiteral("play"), DS::Icon::lg().size(), QSize(32, 32), QStringLiteral("Present  ⌥⌘↵"),
        [this] { present(FlowRequest::presentMode); }, this);
    presentOptions_ = new HeaderIconButton(
        QStringLiteral("chevron-bottom"), DS::Icon::xs().size(), QSize(16, 32),
        QStringLiteral("Present options"), [this] { openPresentMenu(); }, this);
    share_ = new PrimaryButton(
        QStringLiteral("Share"), true, [this] { toggleShare(); }, this);
    share_->setToolTip(QStringLiteral("Share"));
    shareHost_ = new OverlayHost(overlays, *share_, shareWidth, OverlayPlacement::below);
    shareHost_->content = [this] { return shareContent ? shareContent(editor_) : sharingNotSetUp(); };
    connect(&editor_.presence(), &Presence::peersChanged, this, [this] {
        peers_->refresh();
        agents_->refresh();
        refreshOwn();
        relayout();
    });
    connect(&editor_.presence(), &Presence::agentsPublished, this, [this] {
        agents_->refresh();
        relayout();
    });
}

InspectorHeader::~InspectorHeader() = default;

void InspectorHeader::setPeople(ProfileDirectory* people) {
    if (people_ == people) {
        return;
    }
    if (people_) {
        disconnect(people_, nullptr, this, nullptr);
    }
    people_ = people;
    if (people_) {
        connect(people_, &ProfileDirectory::entriesChanged, this, [this] { peers_->refresh(); });
    }
    peers_->refresh();
}

void InspectorHeader::present(const std::string& mode) {
    Q_EMIT PrototypeCenter::instance().presentFlow(&editor_, FlowRequest{std::nullopt, mode});
}

void InspectorHeader::openPresentMenu() {
    menu_ = DarkMenu::menu({DarkMenu::Item{.title = QStringLiteral("Present"),
                                           .shortcut = QStringLiteral("⌥⌘↵"),
                                           .action = [this] { present(FlowRequest::presentMode); }},
                            DarkMenu::Item{.title = QStringLiteral("Preview"),
                                           .shortcut = QStringLiteral("⇧Space"),
                                           .action = [this] { present(FlowRequest::previewMode); }}});
    DarkMenu::popUpBelow(menus_, *menu_, presentOptions_, 4);
}

void InspectorHeader::toggleShare() {
    shareHost_->setPresented(!shareHost_->isPresented());
}

bool InspectorHeader::isShareOpen() const {
    return shareHost_->isPresented();
}

std::string InspectorHeader::ownName() const {
    if (profile_)
        return profile_->name();
    return options_.profileName ? options_.profileName() : std::string();
}

void InspectorHeader::openOwnMenu() {
    const QString name = QString::fromStdString(ownName());
    menu_ = DarkMenu::menu({DarkMenu::Item{.title = name, .enabled = false},
                            DarkMenu::Item{.title = QStringLiteral("Edit Profile…"), .action = [this] {
                                               if (options_.onEditProfile) {
                                                   options_.onEditProfile();
                                               } else {
                                                   ProfileEditRequests::post();
                                               }
                                           }}});
    DarkMenu::popUpBelow(menus_, *menu_, own_, 4);
}

void InspectorHeader::refreshProfile() {
    refreshOwn();
    relayout();
}

void InspectorHeader::setProfile(const UserProfile* profile) {
    for (const QMetaObject::Connection& link : profileLinks_) {
        disconnect(link);
    }
    profileLinks_.clear();
    profile_ = profile;
    if (profile_) {
        if (!own_) {
            own_ = new OwnAvatar(this);
            own_->show();
        }
        for (const auto changed : {&UserProfile::customNameSet, &UserProfile::photoSet,
                                   &UserProfile::iCloudNameSet, &UserProfile::userSet}) {
            profileLinks_.push_back(connect(profile_, changed, this, [this] { refreshProfile(); }));
        }
        // The profile may go before this header does.
        profileLinks_.push_back(
            connect(profile_, &QObject::destroyed, this, [this] { setProfile(nullptr); }));
    }
    refreshProfile();
}

void InspectorHeader::refreshOwn() {
    if (!own_) {
        return;
    }
    const std::string name = ownName();
    PeerAvatar avatar;
    avatar.text = QString::fromStdString(UserProfile::initial(name));
    if (profile_ && profile_->photo()) {
        avatar.photo = QByteArray::fromStdString(*profile_->photo());
    }
    avatar.fill = PresenceColors::ownColor(editor_.presence(), profile_ ? profile_->user() : std::nullopt);
    avatar.textColor = DS::Color::textOnAccent;
    avatar.help = QString::fromStdString(name) + QStringLiteral(" (you)");
    avatar.label = avatar.help;
    avatar.key = QStringLiteral("own");
    avatar.action = [this] { openOwnMenu(); };
    static_cast<OwnAvatar*>(own_)->setAvatars({avatar});
}

void InspectorHeader::resizeEvent(QResizeEvent*) {
    relayout();
}

void InspectorHeader::relayout() {
    const int h = height;
    int right = width() - 8;
    const int shareW = std::max(72, share_->sizeHint().width() + 16);
    share_->setGeometry(right - shareW, (h - 32) / 2, shareW, 32);
    right -= shareW + 8;
    presentOptions_->move(right - 16, (h - 32) / 2);
    right -= 16;
    play_->move(right - 32, (h - 32) / 2);
    right -= 32 + 4;
    // The people take what is left and give way first.
    int x = 8;
    const int avatarH = 32;
    if (own_) {
        const int w = own_->sizeHint().width() > 0 ? own_->sizeHint().width() : 32;
        own_->setGeometry(x, (h - avatarH) / 2, std::min(w, std::max(0, right - x)), avatarH);
        x += w - 8;
    }
    const int peersW = std::min(peers_->sizeHint().width(), std::max(0, right - x - 4));
    peers_->setGeometry(x, (h - avatarH) / 2, peersW, avatarH);
    x += peersW + 4;
    agents_->setGeometry(x, (h - avatarH) / 2, std::max(0, std::min(agents_->sizeHint().width(), right - x)),
                         avatarH);
}

} // namespace pelto
