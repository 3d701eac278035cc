#include "ui/home/NotificationsGallery.h"

#include "editor/EditorClock.h"
#include "services/Inbox.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSColor.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeNotifications.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/HomeStore.h"

#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace pelto::NotificationsGallery {

namespace {

constexpr double galleryDay = 86'400;

struct SampleInvite {
    const char* title;
    const char* from;
    std::optional<std::string> fromUser;
    bool canEdit;
    double age;
};

/// The samples: the first two appear in every state with invitations, the rest only in the long list.
const std::array<SampleInvite, 6>& sampleInvites() {
    static const std::array<SampleInvite, 6> samples{{
        {"Website 2027", "Ilse Varga", "_5f1c0a9e2d7b4c83", true, 1200},
        {"Brand Guidelines for the Autumn Campaign, Final Version",
         "Maximiliane Oberholzer von Stetten-Kreuzbergen", "_a3e9d04b71c25f66", false, 93'600},
        {"Icons", "Tomas Berg", "_member0", true, 2 * galleryDay},
        {"App Screens", "Noor", "_member1", false, 3 * galleryDay},
        {"Moodboard", "Ada Lindqvist", "_member2", true, 4 * galleryDay},
        {"Pitch", "pitch@example.com", std::nullopt, false, 5 * galleryDay},
    }};
    return samples;
}

std::vector<InviteNotice> invitesFor(std::string_view id) {
    const double now = HomeDates::now();
    const std::size_t count = id == "notifications-many" ? 6 : 2;
    std::vector<InviteNotice> invites;
    for (std::size_t i = 0; i < count; ++i) {
        const SampleInvite& s = sampleInvites()[i];
        invites.push_back(InviteNotice::make("https://share.example.com/sample/" + std::to_string(i + 1), s.title,
                                             s.from, s.fromUser, s.canEdit, now - s.age));
    }
    return invites;
}

/// A sample's widget with the throw-away state it shows, which lives exactly as long as it does.
class SampleView final : public QWidget {
public:
    SampleView() : settings_(folder_.filePath(QStringLiteral("gallery.ini")).toStdString()) {
        setAutoFillBackground(true);
    }
    ~SampleView() override {
        // The child views and the inbox use the store and settings below: they go first.
        qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    }

    QTemporaryDir folder_;
    SettingsStore settings_;
    Inbox* inbox_ = new Inbox(settings_, this);
    std::unique_ptr<UserProfile> profile_;
    std::unique_ptr<HomeStore> store_;
};

} // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> ids{"notifications-empty", "notifications-invites", "notifications-many",
                                              "notifications-problem", "notifications-bell"};
    return ids;
}

std::optional<QSize> size(std::string_view id) {
    if (id == "notifications-bell")
        return QSize(320, 64);
    if (id == "notifications-empty")
        return QSize(352, 224);
    if (id == "notifications-many")
        return QSize(352, 512);
    if (id == "notifications-invites" || id == "notifications-problem")
        return QSize(352, 352);
    return std::nullopt;
}

std::unique_ptr<QWidget> view(std::string_view id) {
    if (std::find(names().begin(), names().end(), id) == names().end())
        return nullptr;
    auto sample = std::make_unique<SampleView>();
    Inbox& inbox = *sample->inbox_;
    const std::vector<InviteNotice> invites = invitesFor(id);
    if (id != "notifications-empty")
        inbox.set(invites);
    if (id == "notifications-problem") {
        inbox.problems[invites[0].id] = "This invitation is no longer valid. Ask for a new one.";
        inbox.busy.insert(invites[1].id);
    }
    followToken(*sample, QPalette::Window, DS::Color::panel);
    auto* layout = new QVBoxLayout(sample.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (id == "notifications-bell") {
        // The sidebar's top row is the profile row and the bell; the gallery shows just that strip,
        // on a store of its own whose profile is the sample person's.
        sample->profile_ = std::make_unique<UserProfile>(sample->settings_, std::nullopt);
        sample->profile_->update("Halvard Quist", std::nullopt);
        sample->store_ = std::make_unique<HomeStore>(sample->settings_,
                                                     sample->folder_.filePath(QStringLiteral("Drafts")).toStdString(),
                                                     EditorClock::system());
        auto* strip = new QWidget(sample.get());
        strip->setFixedSize(HomeSidebar::sidebarWidth, 56);
        auto* sidebar = new HomeSidebar(*sample->store_, &inbox, strip);
        sidebar->setGeometry(0, 0, HomeSidebar::sidebarWidth, 400);
        layout->addWidget(strip, 0, Qt::AlignCenter);
    } else {
        auto panel = std::make_unique<NotificationsPanel>(inbox);
        NotificationsPanel* shown = panel.get();
        layout->addWidget(new OverlayCard(NotificationsPanel::panelWidth, std::move(panel), sample.get()), 0,
                          Qt::AlignTop | Qt::AlignHCenter);
        shown->opened();
    }
    const QSize wanted = *size(id);
    sample->resize(wanted);
    return sample;
}

} // namespace pelto::NotificationsGallery
