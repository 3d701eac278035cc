#include "ui/gallery/GallerySamples.h"

#include "commands/ThemeCommands.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/PeerColors.h"
#include "editor/Sharing.h"
#include "services/InviteServerAddress.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/AppDialog.h"
#include "ui/controls/Cards.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PickList.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/controls/TokenTabs.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/gallery/PrototypeGallery.h"
#include "ui/home/HomeProfileRow.h"
#include "ui/home/NotificationsGallery.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/StorageProgress.h"
#include "ui/palette/SearchCatalog.h"
#include "ui/palette/SearchPalette.h"
#include "ui/sharing/SharePanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace pelto::GallerySamples {
namespace {

/// A sample's widget and what it stands on. Its widgets go first, then what they refer to, the
/// latest kept first.
class Keeper final : public QWidget {
public:
    Keeper() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        followToken(*this, QPalette::Window, DS::Color::panel);
        setAutoFillBackground(true);
    }
    ~Keeper() override {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        while (!kept.empty())
            kept.pop_back();
    }
    template <typename T> T& keep(std::shared_ptr<T> value) {
        kept.emplace_back(value);
        return *value;
    }
    /// A settings file of its own in a throw-away folder, gone with the sample.
    std::string scratchSettingsFile() {
        auto& folder = keep(std::make_shared<QTemporaryDir>());
        return folder.filePath(QStringLiteral("PeltoGallery.ini")).toStdString();
    }
    /// `content` with 16 points around it, at the top left.
    void padded(QWidget* content) {
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(content, 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
    }
    /// A dialog drawn in place, as a child, not as a window of its own.
    void embedded(QWidget* dialog) {
        dialog->setParent(this, Qt::Widget);
        padded(dialog);
    }
    /// The card's own shadow room is the 16 points around it.
    void card(int width, std::unique_ptr<QWidget> content) {
        column->addWidget(new OverlayCard(width, std::move(content)), 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
    }

    QVBoxLayout* column;
    std::vector<std::any> kept;
};

std::shared_ptr<Editor> sampleEditor() {
    PrototypeGallery::Sample sample = PrototypeGallery::sample();
    return std::shared_ptr<Editor>(std::move(sample.editor));
}

std::unique_ptr<QWidget> join(const std::string& name) {
    auto keeper = std::make_unique<Keeper>();
    const bool waiting = name == "join-waiting";
    auto& model = keeper->keep(
        waiting ? std::make_shared<WaitDialogModel>(
                      QStringLiteral("Joining “Website Relaunch”"),
                      QStringLiteral("Waiting for Halvard Quist's Pelto to let you in. This happens on its own "
                                     "while their Pelto is open. You can close this: the file opens when it's ready."),
                      true, QStringLiteral("Close"))
                : std::make_shared<WaitDialogModel>(
                      QStringLiteral("This invitation has expired"),
                      QStringLiteral("Invitation links work for 14 days. Ask Halvard Quist to invite you again."),
                      false, QStringLiteral("Close")));
    keeper->embedded(WaitDialog::makePanel(model, [] {}).release());
    return keeper;
}

ShareMember member(std::string id, std::string name, ShareMember::Role role) {
    ShareMember m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.role = role;
    return m;
}

std::unique_ptr<QWidget> share(const std::string& name) {
    auto keeper = std::make_unique<Keeper>();
    const std::string settingsFile = keeper->scratchSettingsFile();
    auto& settings = keeper->keep(std::make_shared<SettingsStore>(settingsFile));
    Editor& editor = keeper->keep(sampleEditor());
    Sharing& sharing = editor.sharing();
    const bool asMember = name == "share-member";

    std::vector<ShareMember> members{member("owner", "Halvard Quist", ShareMember::Role::owner),
                                     member("editor", "Ilse Marrow", ShareMember::Role::edit),
                                     member("viewer", "Bartholomew Featherstonehaugh-Vandersloot the Third",
                                            ShareMember::Role::view)};
    members[asMember ? 1 : 0].isMe = true;
    ShareMember pending = member("email:rune@example.org", "rune@example.org", ShareMember::Role::edit);
    pending.pending = true;
    members.push_back(pending);
    if (name == "share-owner-many") {
        const char* sampleNames[] = {"Aino Berg", "Tomas Lind", "Maren Holt", "Jonas Vik", "Liv Strand", "Eero Lax"};
        for (int i = 0; i < 6; ++i)
            members.push_back(member("m" + std::to_string(i), sampleNames[i],
                                     i % 2 == 0 ? ShareMember::Role::edit : ShareMember::Role::view));
    }
    const std::string unknown = "nobody@example.org";
    const std::string invited = "sofie@example.org";
    // On the service this program invites through, so the sample's link is one it could really send.
    const std::string inviteLink = inviteServerLink(SettingsStore().string("PeltoInviteServer"), "/i/sample");
    if (name == "share-problem") {
        ShareMember m = member("email:" + unknown, unknown, ShareMember::Role::edit);
        m.pending = true;
        m.notFound = true;
        m.emailed = true;
        members.push_back(m);
    }
    if (name == "share-invited") {
        ShareMember m = member("email:abc", invited, ShareMember::Role::edit);
        m.pending = true;
        m.emailed = true;
        m.inviteLink = inviteLink;
        members.push_back(m);
    }
    if (name != "share-panel") {
        sharing.setShared(true);
        sharing.setMembers(members);
        sharing.setOwner(!asMember);
        sharing.setLinkAccess(std::string(asMember ? "view" : "invited"));
    }
    const std::string me = asMember ? "Ilse Marrow" : "Halvard Quist";
    auto* panel = new SharePanel(editor, settings, [me] { return std::optional<std::string>(me); });
    if (name == "share-problem") {
        panel->inviteField().setText(QString::fromStdString(unknown));
        QTimer::singleShot(0, panel, [&sharing, unknown] {
            sharing.setProblem("Your sharing service has no account for " + unknown +
                               ". Nobody was invited. Check the spelling, or ask which address is shown on their "
                               "computer under Preferences › Sharing Account….");
        });
    }
    if (name == "share-invited") {
        QTimer::singleShot(0, panel, [&sharing, invited, inviteLink] {
            sharing.setNotice("Invitation sent to " + invited +
                              ". If it lands in a spam folder, copy the invite link below and send it yourself.");
            sharing.setNoticeLink(inviteLink);
        });
    }
    keeper->card(SharePanel::width, std::unique_ptr<QWidget>(panel));
    return keeper;
}

std::unique_ptr<QWidget> fontTokens() {
    auto keeper = std::make_unique<Keeper>();
    Editor& editor = keeper->keep(std::make_shared<Editor>(Document{}, std::make_shared<FakeClock>()));
    commands::applyStarterTheme(editor);
    const NodeID page = editor.currentPage();
    NodeID text;
    editor.perform("Text", [&](Document& d) {
        text = d.create(NodeKind::text, std::string("Hi"), page, std::nullopt,
                        [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle{})); });
    });
    editor.select(std::vector{text});
    auto& menus = keeper->keep(std::make_shared<MenuPanel::Session>(std::make_shared<FakeClock>()));
    const std::string key(BindKey::fontFamily);
    keeper->card(256, std::make_unique<TokenTabs>(
                          QStringLiteral("Fonts"),
                          FieldBinding(editor, key, {{key, "font-sans"}}, VariableType::string, std::vector{text}),
                          [&menus]() -> std::unique_ptr<QWidget> {
                              return std::make_unique<FontPicker>(
                                  menus, FontPicker::Options{.current = QStringLiteral("Inter"),
                                                             .title = QStringLiteral("Fonts"),
                                                             .families = Fonts::families()});
                          },
                          [] {}));
    return keeper;
}

std::vector<SearchItem> settingEntries() {
    std::vector<SearchItem> out;
    const std::pair<const char*, std::vector<const char*>> groups[] = {
        {"Snapping", {"Snap to geometry", "Snap to objects", "Snap to pixel grid"}},
        {"Canvas", {"Highlight layers on hover", "Show dimensions on objects"}}};
    for (const auto& [group, titles] : groups) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            SearchItem item;
            item.id = titles[i];
            item.title = titles[i];
            item.group = group;
            item.tab = SearchTab::settings;
            item.icon = "settings-slider-hor";
            item.keepsOpen = true;
            item.isOn = i != 1;
            item.run = [] {};
            out.push_back(std::move(item));
        }
    }
    return out;
}

SearchItem actionEntry(const char* id, const char* group, const char* title, const char* shortcut) {
    SearchItem item;
    item.id = id;
    item.tab = SearchTab::actions;
    item.group = group;
    item.detail = group;
    item.title = title;
    item.icon = "layout-grid-2";
    item.shortcut = shortcut;
    item.run = [] {};
    return item;
}

std::unique_ptr<QWidget> search(const std::string& name) {
    auto keeper = std::make_unique<Keeper>();
    Editor& editor = keeper->keep(sampleEditor());
    const NodeID page = editor.document().pages().front();
    editor.perform("Sample", [&](Document& d) {
        (void)d.create(NodeKind::component, std::string("Button/Primary"), page, std::nullopt, [](Node& n) {
            n.size = Size{120, 40};
            n.fills.write() = {Paint::solid(RGBA{0.05, 0.6, 1, 1}, 1)};
        });
        (void)d.addPage("Checkout");
    });
    std::vector<SearchItem> items = SearchCatalog::items(editor, {}, settingEntries());
    items.push_back(actionEntry("a1", "Object", "Add auto layout", "⇧A"));
    items.push_back(actionEntry("a2", "Edit", "Duplicate", "⌘D"));
    // The palette lays itself on its window's top layer: the sample is that window, and the palette
    // sits 16 inside it instead of where it opens over a document.
    SearchPalette* palette = SearchPalette::show([items] { return items; }, keeper.get(),
                                                 name == "search-settings" ? SearchTab::settings : SearchTab::all);
    palette->move(16, 16);
    return keeper;
}

/// An avatar row whose avatars are set from outside, as the presence rows set theirs.
class SampleAvatars final : public AvatarRow {
public:
    explicit SampleAvatars(std::vector<PeerAvatar> shown) : AvatarRow(nullptr) {
        setAvatars(std::move(shown));
        setFixedSize(rowWidth(avatars().size()), halo);
    }
};

QLabel* trailingText(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setFont(DS::Font::body().font());
    return label;
}

/// The avatar row and person rows, with and without a photo.
std::unique_ptr<QWidget> avatarsSample() {
    auto keeper = std::make_unique<Keeper>();
    std::optional<QByteArray> photo;
    if (const std::optional<std::string>& bytes = OnboardingGallery::samplePhoto())
        photo = QByteArray::fromStdString(*bytes);
    const auto avatar = [](QString initial, std::optional<QByteArray> picture, DSColor fill, QString label,
                           std::optional<DSColor> ring) {
        return PeerAvatar{.text = std::move(initial),
                          .photo = std::move(picture),
                          .fill = fill,
                          .textColor = DS::Color::textOnAccent,
                          .help = {},
                          .label = std::move(label),
                          .ring = ring,
                          .action = {}};
    };
    auto* column = new QWidget;
    auto* parts = new QVBoxLayout(column);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(16);
    parts->addWidget(new SampleAvatars({avatar(QStringLiteral("H"), photo, DS::Color::accent, QStringLiteral("you"),
                                               std::nullopt),
                                        avatar(QStringLiteral("O"), std::nullopt, DS::Color::peers[0],
                                               QStringLiteral("Ormand"), DS::Color::peers[0]),
                                        avatar(QStringLiteral("T"), photo, DS::Color::peers[1],
                                               QStringLiteral("Teskel"), std::nullopt)}),
                     0, Qt::AlignLeft);
    auto* people = new QWidget;
    auto* rows = new QVBoxLayout(people);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(new PersonRow({.initial = QStringLiteral("H"), .photo = photo, .name = QStringLiteral("Halvard Quist (you)")},
                                  trailingText("Owner")));
    rows->addWidget(new PersonRow({.initial = QStringLiteral("O"),
                                   .color = DS::Color::peers[std::size_t(PeerColors::preferred("ormand"))],
                                   .name = QStringLiteral("Ormand")},
                                  trailingText("can edit")));
    parts->addWidget(people);
    // Home's profile row of the same person, on a throw-away settings file of its own.
    auto& settings = keeper->keep(std::make_shared<SettingsStore>(keeper->scratchSettingsFile()));
    auto& profile = keeper->keep(std::make_shared<UserProfile>(settings, std::nullopt));
    (void)profile.update("Halvard Quist", OnboardingGallery::samplePhoto());
    profile.setUser("_halvard");
    parts->addWidget(new HomeProfileRow(profile));
    // The rows end where the profile row of Home does: 284 points.
    column->setFixedWidth(HomeProfileRow::width);
    keeper->padded(column);
    return keeper;
}

std::unique_ptr<QWidget> onboarding(const std::string& name) {
    auto keeper = std::make_unique<Keeper>();
    if (name == "avatars-photo")
        return avatarsSample();
    if (name == "onboarding-storage-progress") {
        StorageProgress& progress = keeper->keep(std::shared_ptr<StorageProgress>(OnboardingGallery::sampleProgress()));
        keeper->column->addWidget(new StorageProgressView(progress));
        return keeper;
    }
    const std::string settingsFile = keeper->scratchSettingsFile();
    std::shared_ptr<OnboardingGallery::Sample> sample(OnboardingGallery::make(name, settingsFile));
    if (!sample)
        return nullptr;
    QWidget* sheet = sample->sheet.release();
    keeper->keep(std::move(sample));
    sheet->setParent(keeper.get(), Qt::Widget);
    keeper->column->addWidget(sheet);
    return keeper;
}

} // namespace

std::unique_ptr<QWidget> forwarded(const std::string& name) {
    const std::vector<std::string>& onboardingNames = OnboardingGallery::names();
    if (name == "onboarding-storage-progress" || name == "avatars-photo" ||
        std::find(onboardingNames.begin(), onboardingNames.end(), name) != onboardingNames.end())
        return onboarding(name);
    return NotificationsGallery::view(name);
}

std::unique_ptr<QWidget> panel(const std::string& name) {
    if (name.starts_with("join-"))
        return join(name);
    if (name.starts_with("share-"))
        return share(name);
    if (name == "font-tokens")
        return fontTokens();
    if (name.starts_with("search-"))
        return search(name);
    return nullptr;
}

} // namespace pelto::GallerySamples
