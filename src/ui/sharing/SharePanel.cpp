#include "ui/sharing/SharePanel.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/Presence.h"
#include "editor/Sharing.h"
#include "services/Inbox.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/Cards.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace pelto {

namespace {

QLabel* plainLabel(const QString& text, const DSFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names, addresses and service texts are not ours: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    label->setWordWrap(true);
    return label;
}

void colour(QLabel* label, const DSColor& color) {
    followToken(*label, QPalette::WindowText, color);
}

const char* roleTitle(ShareMember::Role role) {
    switch (role) {
    case ShareMember::Role::owner:
        return "Owner";
    case ShareMember::Role::edit:
        return "Can edit";
    case ShareMember::Role::view:
        return "Can view";
    }
    return "Can view";
}

const std::array<std::pair<ShareAccess, const char*>, 3> accessTitles = {{
    {ShareAccess::invited, "Only people invited"},
    {ShareAccess::view, "Anyone with the link can view"},
    {ShareAccess::edit, "Anyone with the link can edit"},
}};

} // namespace

SharePanel::SharePanel(Editor& editor, SettingsStore& settings,
                       std::function<std::optional<std::string>()> profileName, ProfileDirectory* people,
                       QWidget* parent, std::shared_ptr<EditorClock> menuClock)
    : QWidget(parent), editor_(&editor), settings_(settings), profileName_(std::move(profileName)),
      people_(people),
      menus_(std::make_unique<MenuPanel::Session>(menuClock ? std::move(menuClock) : EditorClock::system())) {
    // `width` is the card's: inside an overlay the panel takes the card less its border, so a fixed
    // width would cut its right margin off.
    setMinimumWidth(0);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(8);

    title_ = plainLabel(QStringLiteral("Share this file"), DS::Font::bodyStrong(), this);
    column_->addWidget(title_);
    summary_ = plainLabel({}, DS::Font::small(), this);
    colour(summary_, DS::Color::textSecondary);
    column_->addWidget(summary_);

    members_ = new QWidget(this);
    memberRows_ = new QVBoxLayout(members_);
    memberRows_->setContentsMargins(0, 0, 0, 0);
    memberRows_->setSpacing(4);
    column_->addWidget(members_);

    auto* inviteRow = new QHBoxLayout;
    inviteRow->setSpacing(6);
    address_ = new QLineEdit(this);
    address_->setPlaceholderText(QStringLiteral("Email or phone number"));
    address_->setFont(DS::Font::body().font());
    inviteRole_ = new MenuField<bool>(*menus_, {}, this);
    inviteRole_->setOptions(
        {.title = QStringLiteral("Can edit"),
         .options = {{true, QStringLiteral("Can edit")}, {false, QStringLiteral("Can view")}},
         .selection = true,
         .onSelect = [this](bool canEdit) {
             inviteCanEdit_ = canEdit;
             rebuild();
         }});
    inviteRow->addWidget(address_, 1);
    inviteRow->addWidget(inviteRole_);
    column_->addLayout(inviteRow);
    inviteButton_ = new SecondaryButton(
        QStringLiteral("Invite"), [this] { invite(); }, this);
    column_->addWidget(inviteButton_);
    connect(address_, &QLineEdit::returnPressed, this, [this] { invite(); });

    auto* linkTitle = plainLabel(QStringLiteral("Link access"), DS::Font::small(), this);
    colour(linkTitle, DS::Color::textSecondary);
    column_->addWidget(linkTitle);
    access_ = new MenuField<ShareAccess>(*menus_, {}, this);
    column_->addWidget(access_);
    openLink_ = plainLabel({}, DS::Font::small(), this);
    column_->addWidget(openLink_);

    copyLink_ = new PrimaryButton(
        QStringLiteral("Copy link"), true,
        [this] {
            ShareRequest request;
            request.action = "copyLink";
            request.access = toString(shownAccess());
            post(request);
        },
        this);
    column_->addWidget(copyLink_);

    problem_ = plainLabel({}, DS::Font::small(), this);
    QPalette red = problem_->palette();
    red.setColor(QPalette::WindowText, DSColor::rgb(DS::Palette::red500, 1));
    problem_->setPalette(red);
    column_->addWidget(problem_);
    notice_ = plainLabel({}, DS::Font::small(), this);
    column_->addWidget(notice_);
    copyNoticeLink_ = new SecondaryButton(
        QStringLiteral("Copy invite link"),
        [this] {
            if (!editor_ || !editor_->sharing().noticeLink())
                return;
            ShareRequest request;
            request.action = "copyInvite";
            request.link = *editor_->sharing().noticeLink();
            request.address = editor_->sharing().noticeLinkFor().value_or("");
            post(request);
        },
        this);
    column_->addWidget(copyNoticeLink_);

    stop_ = new SecondaryButton(
        QStringLiteral("Stop sharing"),
        [this] {
            ShareRequest request;
            request.action = "stop";
            post(request);
        },
        this);
    column_->addWidget(stop_);

    refresh_ = new QTimer(this);
    refresh_->setInterval(static_cast<int>(Sharing::refreshInterval * 1000));
    connect(refresh_, &QTimer::timeout, this, [this] {
        ShareRequest request;
        request.action = "refresh";
        post(request);
    });

    Sharing& s = editor.sharing();
    auto update = [this] { rebuild(); };
    watched_.push_back(connect(&s, &Sharing::isSharedPublished, this, update));
    watched_.push_back(connect(&s, &Sharing::membersPublished, this, update));
    watched_.push_back(connect(&s, &Sharing::isOwnerPublished, this, update));
    if (people_)
        connect(people_, &ProfileDirectory::entriesChanged, this, update);
    watched_.push_back(connect(&s, &Sharing::linkAccessPublished, this, update));
    // The avatars take the colours people have in the live session.
    watched_.push_back(connect(&editor.presence(), &Presence::colorsPublished, this, update));
    watched_.push_back(connect(&s, &Sharing::busyPublished, this, update));
    watched_.push_back(connect(&s, &Sharing::problemPublished, this, update));
    watched_.push_back(connect(&s, &Sharing::noticePublished, this, update));
    watched_.push_back(connect(&s, &Sharing::noticeLinkPublished, this, update));
    watched_.push_back(connect(&ShareRequestCenter::instance(), &ShareRequestCenter::statusPosted, this,
                               [this](const Editor* about, const QString& state) {
                                   if (about != editor_.data())
                                       return;
                                   if (state == QLatin1String("working"))
                                       copyLink_->setTitle(QStringLiteral("Copying…"));
                                   else if (state == QLatin1String("copied")) {
                                       copyLink_->setTitle(QStringLiteral("Copied"));
                                       QTimer::singleShot(2000, copyLink_, [button = copyLink_] {
                                           button->setTitle(QStringLiteral("Copy link"));
                                       });
                                   } else
                                       copyLink_->setTitle(QStringLiteral("Copy link"));
                               }));
    rebuild();
}

SharePanel::~SharePanel() {
    menus_->closeAll();
    for (auto& c : watched_)
        disconnect(c);
    if (editor_)
        editor_->sharing().panelOpen = false;
}

QSize SharePanel::sizeHint() const {
    return {width, QWidget::sizeHint().height()};
}

void SharePanel::post(ShareRequest request) {
    if (editor_)
        ShareRequestCenter::instance().post(editor_.data(), request);
}

void SharePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (editor_) {
        editor_->sharing().panelOpen = true;
        editor_->sharing().problemUnseen = false;
    }
    ShareRequest request;
    request.action = "refresh";
    post(request);
    refresh_->start();
}

void SharePanel::hideEvent(QHideEvent* event) {
    refresh_->stop();
    if (editor_)
        editor_->sharing().panelOpen = false;
    QWidget::hideEvent(event);
}

ShareAccess SharePanel::shownAccess() const {
    const Sharing& s = editor_->sharing();
    return s.isShared() && s.linkAccess()
               ? shareAccessFromString(*s.linkAccess()).value_or(ShareAccess::invited)
               : chosen_.value_or(ShareAccess::invited);
}

void SharePanel::chooseAccess(ShareAccess access) {
    ShareRequest::setPreferred(access, settings_);
    chosen_ = access;
    if (editor_ && editor_->sharing().isShared()) {
        ShareRequest request;
        request.action = "setAccess";
        request.access = toString(access);
        post(request);
    }
    rebuild();
}

void SharePanel::invite() {
    const QString address = address_->text().trimmed();
    if (address.isEmpty() || !editor_ || editor_->sharing().busy())
        return;
    ShareRequest request;
    request.action = "invite";
    request.address = address.toStdString();
    request.canEdit = inviteCanEdit_;
    request.access = toString(shownAccess());
    post(request);
    address_->clear();
}

void SharePanel::rebuild() {
    if (!editor_)
        return;
    const Sharing& s = editor_->sharing();
    const bool shared = s.isShared();
    const bool owner = s.isOwner();
    title_->setText(shared ? QStringLiteral("Shared file") : QStringLiteral("Share this file"));
    summary_->setText(shared
                          ? (owner ? QStringLiteral("People with access can open it in Pelto.")
                                   : QStringLiteral("Shared with you."))
                          : QStringLiteral("Invite people or copy a link. The file is shared when you do."));
    const ShareAccess access = shownAccess();
    std::vector<MenuOption<ShareAccess>> accessOptions;
    QString accessTitle;
    for (const auto& [value, title] : accessTitles) {
        accessOptions.push_back({value, QString::fromUtf8(title)});
        if (value == access)
            accessTitle = QString::fromUtf8(title);
    }
    access_->setOptions({.title = accessTitle,
                         .options = std::move(accessOptions),
                         .selection = access,
                         .isEnabled = owner && !s.busy(),
                         .onSelect = [this](ShareAccess chosen) { chooseAccess(chosen); }});
    showOpenLink();
    address_->setEnabled(owner);
    // Empty, a disabled field draws just like one that takes typing: the fill of the disabled
    // buttons beside it tells a member that only the owner invites.
    followToken(*address_, QPalette::Base, owner ? DS::Color::panel : DS::Color::field);
    inviteRole_->setOptions(
        {.title = inviteCanEdit_ ? QStringLiteral("Can edit") : QStringLiteral("Can view"),
         .options = {{true, QStringLiteral("Can edit")}, {false, QStringLiteral("Can view")}},
         .selection = inviteCanEdit_,
         .isEnabled = owner,
         .onSelect = [this](bool canEdit) {
             inviteCanEdit_ = canEdit;
             rebuild();
         }});
    inviteButton_->setButtonEnabled(owner && !s.busy());
    copyLink_->setButtonEnabled(!s.busy());
    problem_->setText(s.problem() ? QString::fromStdString(*s.problem()) : QString());
    problem_->setVisible(s.problem().has_value());
    notice_->setText(s.notice() ? QString::fromStdString(*s.notice()) : QString());
    notice_->setVisible(s.notice().has_value());
    copyNoticeLink_->setVisible(s.noticeLink().has_value());
    stop_->setVisible(shared && owner);
    stop_->setButtonEnabled(!s.busy());
    rebuildMembers();
    // On its own the panel is its own window and follows its content; inside an overlay the overlay
    // hears the layout's request and fits the card.
    if (isWindow())
        adjustSize();
}

void SharePanel::showOpenLink() {
    if (!editor_)
        return;
    const ShareAccess access = shownAccess();
    const bool shared = editor_->sharing().isShared();
    QString text;
    if (access == ShareAccess::view)
        text = shared ? QStringLiteral("Anyone who has the link can open this file, without an invitation.")
                      : QStringLiteral("Anyone who gets the link will be able to open this file, without an "
                                       "invitation.");
    else if (access == ShareAccess::edit)
        text = shared ? QStringLiteral("Anyone who has the link can open and change this file, without an "
                                       "invitation.")
                      : QStringLiteral("Anyone who gets the link will be able to open and change this file, "
                                       "without an invitation.");
    openLink_->setText(text);
    openLink_->setVisible(!text.isEmpty());
}

void SharePanel::rebuildMembers() {
    while (QLayoutItem* item = memberRows_->takeAt(0)) {
        // A row's button may be the one whose click got us here: it goes once the click is over.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Sharing& s = editor_->sharing();
    members_->setVisible(!s.members().empty());
    const std::optional<std::string> profile = profileName_ ? profileName_() : std::nullopt;
    std::vector<std::string> others;
    for (const ShareMember& m : s.members()) {
        std::optional<std::string> own = profile;
        if (!m.isMe) {
            own = people_ ? people_->name(m.user) : std::nullopt;
            if (people_ && m.user)
                others.push_back(*m.user);
        }
        const std::string shown = m.shownName(own);
        QString name = QString::fromStdString(shown);
        if (m.isMe)
            name += QStringLiteral(" (you)");
        PersonRow::Person person;
        person.initial = QString::fromStdString(UserProfile::initial(shown));
        if (!m.isMe && people_)
            if (std::optional<std::string> photo = people_->photo(m.user))
                person.photo = QByteArray::fromStdString(*photo);
        // The colour the person has in the live session, alike on every copy; none before they
        // are seen there.
        person.color = PresenceColors::colorForUser(editor_->presence(),
                                                    m.isMe ? editor_->presence().ownUser() : m.user);
        person.name = name;
        // The directory's name beside the one the share names, each as a name from elsewhere.
        person.nameHelp = m.nameHelp(own) == shown ? DisplayName::shown(shown)
                                                   : DisplayName::shown(shown) + QStringLiteral(" \u00B7 ") +
                                                         DisplayName::shown(m.name);
        if (m.identity && *m.identity != shown) {
            person.identity = QString::fromStdString(*m.identity);
            // A name that holds an address passes for one once it is cut short, above the login
            // that would tell otherwise: the login comes first then.
            if (nameHoldsAddress(shown))
                std::swap(person.name, *person.identity);
        }
        if (auto status = m.status()) {
            person.note = QString::fromStdString(*status);
            if (auto help = m.statusHelp())
                person.noteHelp = QString::fromStdString(*help);
        }
        QWidget* trailing = nullptr;
        const bool editable = s.isOwner() && m.role != ShareMember::Role::owner && !m.isMe;
        if (editable) {
            const std::string id = m.id;
            auto* role = new SecondaryButton(
                QString::fromUtf8(roleTitle(m.role)), [this, id] { openMemberMenu(id); }, nullptr);
            role->setObjectName(QString::fromStdString("role:" + id));
            // Which row the menu changes is said by the button itself, for rows of one name alike.
            role->setToolTip(plainToolTip(QStringLiteral("Access of %1").arg(DisplayName::shown(name))));
            trailing = role;
        } else {
            auto* role = plainLabel(QString::fromUtf8(roleTitle(m.role)), DS::Font::small(), nullptr);
            role->setWordWrap(false);
            colour(role, DS::Color::textSecondary);
            trailing = role;
        }
        auto* row = new PersonRow(std::move(person), trailing, members_);
        memberRows_->addWidget(row);
        row->show();
    }
    // Asked once the rows stand: a directory may answer at once, and its answer rebuilds them. It
    // fetches only those it does not know or knows from too long ago.
    for (const std::string& user : others)
        people_->want(user, std::nullopt);
}

void SharePanel::openMemberMenu(const std::string& memberID) {
    if (!editor_)
        return;
    const auto& members = editor_->sharing().members();
    auto it =
        std::find_if(members.begin(), members.end(), [&](const ShareMember& m) { return m.id == memberID; });
    if (it == members.end())
        return;
    const ShareMember member = *it;
    auto role = [this, memberID](bool canEdit) {
        ShareRequest request;
        request.action = "setRole";
        request.member = memberID;
        request.canEdit = canEdit;
        post(request);
    };
    // The menu names whom it changes: several rows may carry one name ("Someone").
    const std::optional<std::string> known = people_ ? people_->name(member.user) : std::nullopt;
    std::vector<std::optional<DarkMenu::Item>> items;
    const std::string shown = member.shownName(known);
    if (member.identity && *member.identity != shown && nameHoldsAddress(shown))
        items.push_back(DarkMenu::Item::header(DisplayName::shown(*member.identity)));
    items.push_back(DarkMenu::Item::header(DisplayName::shown(shown)));
    if (auto status = member.status())
        items.push_back(DarkMenu::Item::header(QString::fromStdString(*status)));
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Can edit"),
                                   .checked = member.role == ShareMember::Role::edit,
                                   .action = [role] { role(true); }});
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Can view"),
                                   .checked = member.role == ShareMember::Role::view,
                                   .action = [role] { role(false); }});
    if (member.inviteLink) {
        const std::string link = *member.inviteLink;
        const std::string address = member.name;
        items.push_back(
            DarkMenu::Item{.title = QStringLiteral("Copy invite link"), .action = [this, link, address] {
                               ShareRequest request;
                               request.action = "copyInvite";
                               request.link = link;
                               request.address = address;
                               post(request);
                           }});
    }
    items.push_back(std::nullopt);
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Remove"), .action = [this, memberID] {
                                       ShareRequest request;
                                       request.action = "remove";
                                       request.member = memberID;
                                       post(request);
                                   }});
    memberMenu_ = DarkMenu::menu(items);
    QWidget* anchor = findChild<QWidget*>(QString::fromStdString("role:" + memberID));
    DarkMenu::popUpBelow(*menus_, *memberMenu_, anchor ? anchor : this, 4);
}

} // namespace pelto
