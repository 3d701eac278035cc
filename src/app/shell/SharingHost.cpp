#include "app/shell/SharingHost.h"

#include "app/shell/AppLaunch.h"
#include "app/shell/SharingAccountSettings.h"

#include "app/sharing/CloudShareController.h"
#include "app/sharing/InboxController.h"
#include "app/sharing/InvitationCenter.h"
#include "app/sharing/JoinDialog.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudTransport.h"
#include "cloud/InviteService.h"
#include "cloud/PowerSaving.h"
#include "cloud/ProfileSync.h"
#include "cloud/SharingSecrets.h"
#include "cloud/StoreWake.h"
#include "cloud/livelink/LiveLink.h"
#include "cloud/store/Backend.h"
#include "cloud/store/CloudTypes.h"
#include "cloud/store/DeferredBackend.h"
#include "editor/Editor.h"
#include "services/Inbox.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/AppDialog.h"
#include "ui/controls/PromptSheet.h"
#include "ui/home/HomeStore.h"
#include "ui/inspector/InspectorHeader.h"
#include "ui/sharing/SharePanel.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace pelto {

SharingHost::SharingHost(SettingsStore& settings, UserProfile& profile, ProfileDirectory& people,
                         WindowShell& shell, std::filesystem::path dataHome, QObject* parent)
    : QObject(parent), settings_(settings), profile_(profile), people_(people), shell_(shell),
      dataHome_(dataHome), pool_(std::make_unique<QThreadPool>()),
      // The store is opened on the pool (`setExecutor` below), never on the window's thread; one that
      // cannot be opened now (locked, its server down or silent) is opened once it answers: the shared
      // files connect meanwhile and keep their edits for it.
      sharing_(std::make_unique<CloudSharing>(CloudSharing::openBackendWhenReachable(settings, dataHome))),
      projects_(std::make_unique<CloudProjectStore>(settings, dataHome)),
      invites_(std::make_unique<InviteService>(settings, dataHome / "Pelto" / "invite-owner-key")),
      windowCloud_(std::make_unique<WindowCloud>(*sharing_, *projects_)) {
    sharing_->setExecutor([pool = pool_.get()](std::function<void()> job) { pool->start(std::move(job)); });
    CloudShareController::Environment env{*sharing_, *projects_, settings_};
    {
        // The store's own connection found its password the same way; the wake-up's needs it too.
        std::unique_ptr<SecretKeeper> secrets;
        if (CloudSharing::postgresConninfo(settings_))
            secrets = SharingSecrets::keeper(dataHome);
        wake_ = StoreWake::open(settings_, secrets.get(), laterStore());
    }
    // A store that refused the program (or was not reached) is tried with the store settings the
    // Sharing Account sheet saves: a password typed again is used at once.
    QObject::connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String("PeltoCloud") || key == QLatin1String("PeltoCloudAccount"))
            storeSettingsChanged();
    });
    // The store announced itself: a store not opened yet is tried at once, ahead of the transports'
    // polls that the same announcement starts.
    if (wake_)
        QObject::connect(wake_.get(), &StoreWake::changed, this, [this] {
            if (auto* later = dynamic_cast<cloud::DeferredBackend*>(sharing_->sharedBackend().get()))
                later->tryNow();
        });
    env.makeTransport = [this](const CloudProjectRef& ref) {
        auto transport = std::make_shared<CloudTransport>(sharing_->sharedBackend(), ref);
        transport->setInstallation(AppLaunch::installationID(settings_));
        // Not the global pool: the application waits for that one without limit as it ends, and a
        // poll stuck on an unreachable store would keep the program from ever quitting.
        transport->setExecutor(
            [pool = pool_.get()](std::function<void()> job) { pool->start(std::move(job)); });
        if (wake_)
            QObject::connect(wake_.get(), &StoreWake::changed, transport.get(), &CloudTransport::wake);
        return transport;
    };
    env.now = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    env.profileName = [this] { return profile_.name(); };
    env.alert = [this](const std::string& title, const std::string& text) {
        (void)WindowAlert{title, text, {"OK"}}.run(&shell_.host());
    };
    env.toast = [](Editor& editor, const std::string& text) { ToastView::show(text, editor); };
    env.copyText = [](const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    };
    env.confirmStop = [this] {
        const AppDialog::Texts texts{
            QStringLiteral("Stop sharing this file?"),
            QStringLiteral("Everyone else loses access and the file leaves the sharing service. Each person "
                           "keeps the copy on their computer. This cannot be undone."),
            std::nullopt, QStringLiteral("Stop Sharing"), QStringLiteral("Cancel")};
        return AppDialog::run(texts, false, &shell_.host()).primary;
    };
    env.hasWindow = [this](Editor& editor) { return tabOf(editor) != nullptr; };
    env.saveUntitled = [this](Editor& editor) {
        EditorWindowController* tab = tabOf(editor);
        return tab && tab->saveDocument(false);
    };
    env.markProject = [this](const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file) {
        EditorWindowController* open = shell_.tabForFile(file);
        windowCloud_->markProject(ref, file, open);
    };
    env.invites = invites_.get();
    env.openFile = [this](const std::filesystem::path& file) { shell_.open(file); };
    env.askForLink = [this]() -> std::optional<std::string> {
        std::string sample = "https://share.example.org/share/…";
        try {
            sample = "https://" + sharing_->backend().shareHost() + "/share/…";
        } catch (const std::exception&) {
        }
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        const QString start = controller_->isShareLink(pasted.toStdString()) ? pasted : QString();
        const std::optional<PromptSheet::Result> answer =
            PromptSheet::ask(&shell_.host(), QStringLiteral("Open a shared file"),
                             QStringLiteral("Paste the link you were sent (") +
                                 QString::fromStdString(sample) + QStringLiteral(")."),
                             {{QString(), start}}, {QStringLiteral("Open")});
        if (!answer || answer->values.empty())
            return std::nullopt;
        return answer->values.front().toStdString();
    };
    env.identity.ownUser = [this]() -> std::optional<std::string> {
        if (profileSync_ && profileSync_->ownUser())
            return profileSync_->ownUser();
        return ownUser_;
    };
    env.identity.profileVersion = [this]() -> std::optional<std::int64_t> { return profile_.version(); };
    env.identity.user = [this](const std::optional<std::string>& author) -> std::optional<std::string> {
        if (profileSync_)
            if (std::optional<std::string> user = profileSync_->user(author))
                return user;
        return author == cloud::kCurrentUserDefaultName ? ownUser_ : author;
    };
    env.identity.noticed = [this](std::optional<std::int64_t> version) {
        if (profileSync_)
            profileSync_->noticed(version);
    };
    env.identity.want = [this](const std::optional<std::string>& user, std::optional<std::int64_t> version) {
        people_.want(user, version);
    };
    power_ = std::make_unique<PowerSaving>();
    env.lowPower = [power = power_.get()] { return power->lowPower(); };
    env.makeLink = [this](std::uint32_t client) {
        auto link = std::make_unique<LiveLink>(client, LiveLink::currentVersion);
        // Read for every link, so a server saved in the sheet reaches each file opened after.
        link->stunServer = LiveLink::stunServerFrom(SharingAccountSettings::stunServer(settings_));
        return link;
    };
    controller_ = std::make_unique<CloudShareController>(std::move(env));
    controller_->install();
    // A profile edited while files are open reaches the others at once.
    for (auto changed : {&UserProfile::customNameSet, &UserProfile::iCloudNameSet, &UserProfile::userSet})
        QObject::connect(&profile_, changed, this, [this] { controller_->profileChanged(); });
    QObject::connect(&profile_, &UserProfile::versionSet, this, [this] { controller_->identityChanged(); });
    QObject::connect(power_.get(), &PowerSaving::changed, this, [this] { controller_->powerChanged(); });
    invitations_ = std::make_unique<InvitationCenter>(InvitationCenter::Services{
        *sharing_, *invites_, settings_, *projects_, *controller_,
        [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
        [this] {
            std::vector<Editor*> editors;
            for (EditorWindowController* tab : tabs())
                editors.push_back(&tab->editor());
            return editors;
        }});
    // The inbox starts before the invitation centre, as both ask the store at start.
    if (shell_.inbox) {
        InboxController::Services inboxServices{
            *sharing_, *shell_.inbox, settings_, *controller_, [this] { return ownUser_; },
            [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }};
        // Senders are named and pictured from the people directory, which is asked for each.
        inboxServices.wantProfile = [this](const std::optional<std::string>& user) {
            people_.want(user, std::nullopt);
        };
        inboxServices.profileName = [this](const std::optional<std::string>& user) { return people_.name(user); };
        // Invitation key pairs are kept where the sharing password is.
        inboxServices.keys =
            std::make_shared<InviteKeys>(std::shared_ptr<SecretKeeper>(SharingSecrets::keeper(dataHome)));
        inbox_ = std::make_unique<InboxController>(std::move(inboxServices));
        QObject::connect(&people_, &ProfileDirectory::entriesChanged, inbox_.get(), &InboxController::namesChanged);
        controller_->setInbox(inbox_.get());
        inbox_->start();
        QObject::connect(sharing_.get(), &CloudSharing::accountChanged, this, &SharingHost::resolveOwnUser);
        resolveOwnUser();
    }
    invitations_->start();
    windowCloud_->connect = [this](Editor& editor, const CloudProjectRef& ref,
                                   std::vector<SyncBatch> unsent) {
        controller_->connect(editor, ref, false, std::move(unsent));
    };
    windowCloud_->unconfirmed = [this](const Editor& editor, const CloudProjectRef& ref) {
        return controller_->unconfirmed(editor, ref);
    };
    windowCloud_->forPeers = [this](const Editor& editor, const CloudProjectRef& ref) {
        return controller_->forPeers(editor, ref);
    };
    windowCloud_->disconnect = [this](Editor& editor) { controller_->disconnect(editor); };
    shell_.cloud = windowCloud_.get();
    for (EditorWindowController* tab : tabs())
        tab->cloud = windowCloud_.get();
    if (shell_.homeStore)
        shell_.homeStore->sharedFile = [this](const std::string& path) {
            return projects_->ref(std::filesystem::path(path)).has_value();
        };
    InspectorHeader::shareContent = [this](Editor& editor) -> std::unique_ptr<QWidget> {
        return std::make_unique<SharePanel>(
            editor, settings_, [this]() -> std::optional<std::string> { return profile_.name(); }, &people_);
    };
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive)
                             return;
                         controller_->refreshAll();
                         if (inbox_)
                             inbox_->refresh();
                     });
}

SharingHost::~SharingHost() {
    QObject::disconnect(qApp, nullptr, this, nullptr);
    InspectorHeader::shareContent = nullptr;
    if (shell_.homeStore)
        shell_.homeStore->sharedFile = nullptr;
    if (shell_.cloud == windowCloud_.get())
        shell_.cloud = nullptr;
    for (EditorWindowController* tab : tabs())
        if (tab->cloud == windowCloud_.get())
            tab->cloud = nullptr;
    JoinDialog::closeAll();
    invitations_.reset();
    if (controller_)
        controller_->setInbox(nullptr);
    inbox_.reset();
    controller_.reset();
    windowCloud_.reset();
    // Work on the pool reads the store and the service. A call that is still waiting for the network
    // keeps them: they are left behind (the process is ending) rather than freed under it. After the
    // quit's removals, the wait ends with their time limit: it already told the store was not answering.
    const int waitMs = poolWaitMilliseconds(quitBy_, 3000);
    if (!pool_->waitForDone(waitMs)) {
        (void)sharing_.release();
        (void)invites_.release();
        (void)pool_.release();
    }
}

std::vector<EditorWindowController*> SharingHost::tabs() const {
    std::vector<EditorWindowController*> out;
    for (const auto& tab : shell_.host().tabs())
        if (auto* controller = dynamic_cast<EditorWindowController*>(tab.get()))
            out.push_back(controller);
    return out;
}

EditorWindowController* SharingHost::tabOf(const Editor& editor) const {
    for (EditorWindowController* tab : tabs())
        if (&tab->editor() == &editor)
            return tab;
    return nullptr;
}

std::shared_ptr<const cloud::DeferredBackend> SharingHost::laterStore() const {
    auto later = std::dynamic_pointer_cast<const cloud::DeferredBackend>(sharing_->sharedBackend());
    return later && !later->isOpen() ? later : nullptr;
}

void SharingHost::presentAccount(QWidget& window) {
    const std::shared_ptr<const cloud::DeferredBackend> later = laterStore();
    const SharingAccountSettings::Store store = !later ? SharingAccountSettings::Store::open
                                                : later->isRefused()
                                                    ? SharingAccountSettings::Store::refused
                                                    : SharingAccountSettings::Store::notReached;
    SharingAccountSettings::present(window, settings_, dataHome_, store);
}

void SharingHost::storeSettingsChanged() {
    const std::shared_ptr<const cloud::DeferredBackend> later = laterStore();
    if (!later)
        return;
    std::unique_ptr<SecretKeeper> secrets;
    if (CloudSharing::postgresConninfo(settings_))
        secrets = SharingSecrets::keeper(dataHome_);
    sharing_->storeSettingsChanged(settings_, dataHome_, secrets.get());
    if (wake_)
        wake_->settingsChanged(settings_, secrets.get(), later);
    // The shared files poll at once; the store that opens then says the account changed.
    if (controller_)
        controller_->refreshAll();
}

void SharingHost::resolveOwnUser() {
    if (!sharing_->isAvailable())
        return;
    CloudSharing& sharing = *sharing_;
    sharing.run(
        [&sharing]() -> std::optional<std::string> {
            std::string name = sharing.backend().currentUserRecordName();
            if (name.empty() || name == cloud::kCurrentUserDefaultName)
                return std::nullopt;
            return name;
        },
        [self = QPointer<SharingHost>(this)](std::optional<std::string> user, std::exception_ptr error) {
            if (!self)
                return;
            if (error)
                user.reset();
            if (user == self->ownUser_)
                return;
            self->ownUser_ = std::move(user);
            self->controller_->identityChanged();
            if (self->inbox_)
                self->inbox_->accountChanged();
        });
}

void SharingHost::useProfileSync(ProfileSync& sync) {
    if (profileSync_)
        QObject::disconnect(profileSync_, nullptr, this, nullptr);
    profileSync_ = &sync;
    QObject::connect(&sync, &ProfileSync::ownUserChanged, this, [this] { controller_->identityChanged(); });
    QObject::connect(&sync, &ProfileSync::syncedVersionChanged, this,
                     [this] { controller_->identityChanged(); });
    controller_->identityChanged();
}

void SharingHost::connectOpenTabs() {
    if (!sharing_->isAvailable())
        return;
    // Only a tab whose file is its project's file: one found at the project's place but not saved
    // there as its file waits for the person's word.
    for (EditorWindowController* tab : tabs())
        if (const auto& path = tab->editor().filePath();
            path && windowCloud_->isConnectedToProject(tab->editor()))
            if (auto ref = projects_->ref(std::filesystem::path(*path)))
                controller_->connect(tab->editor(), *ref, false);
}

void SharingHost::copyLink(EditorWindowController& tab) {
    // A file the command shares for the first time lets only invited people in: the owner opens its
    // link to others in the share panel, where the panel says what that means.
    controller_->copyLink(tab.editor(), ShareAccess::invited);
}

void SharingHost::applicationWillTerminate(std::chrono::steady_clock::time_point by) {
    quitBy_ = by;
    // Every store call from here on, and every one under way (a flush waiting for another program's
    // lock), ends by the same time: the pools are let go then, and nothing else waits for them.
    if (const std::shared_ptr<cloud::Backend> store = sharing_->sharedBackend())
        store->stopWaitingAt(*quitBy_);
    // Its thread ends within one wait while the presences go, rather than holding the end after them.
    if (wake_)
        wake_->stopSoon();
    controller_->disconnectAll(*quitBy_);
}

double SharingHost::quitTimeout() {
    return PresenceSync::quitTimeout - quitTeardown;
}

void SharingHost::openSharedLink() {
    controller_->openSharedLink();
}

bool SharingHost::isLink(const std::string& argument) {
    // The hand-over's own test: a scheme of letters, digits, "+", "-" and "." before "://".
    const std::size_t colon = argument.find("://");
    return colon != std::string::npos && colon > 0 &&
           std::all_of(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<std::string> SharingHost::inviteToken(const std::string& link) {
    return InviteService::token(link);
}

void SharingHost::holdLinksWhile(std::function<bool()> busy) {
    holdLinks_ = std::move(busy);
}

void SharingHost::openHeldLinks() {
    if (holdLinks_ && holdLinks_())
        return;
    for (const std::string& link : std::exchange(heldLinks_, {}))
        openLink(link);
}

bool SharingHost::openLink(const std::string& link) {
    if (holdLinks_ && holdLinks_() && (inviteToken(link) || controller_->isShareLink(link))) {
        heldLinks_.push_back(link);
        return true;
    }
    if (auto token = inviteToken(link)) {
        JoinDialog::show(*token, {*sharing_, *invites_, settings_, *controller_});
        return true;
    }
    if (controller_->isShareLink(link)) {
        controller_->openLink(link);
        return true;
    }
    return false;
}

} // namespace pelto
