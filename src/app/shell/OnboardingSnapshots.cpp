#include "app/shell/OnboardingChecks.h"

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/StorageProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace pelto {

namespace onboardingsnapshots {

using Mode = OnboardingModel::Mode;
using Step = OnboardingModel::Step;
using ICloud = OnboardingModel::ICloud;
using Location = FileStorage::Location;

const std::string address = "halvard@example.com";
const std::string malformed = "halvard@example";

struct State {
    std::string id;
    std::function<void(OnboardingModel&, UserProfile&)> setUp;
};

void goTo(OnboardingModel& model, Step step) {
    // Straight to a later step of the first start, without the checks that guard the way there.
    while (model.step() != step && !model.isLast()) {
        if (model.name().empty() || !model.canContinue())
            model.setName("Halvard Quist");
        model.next();
    }
}

void offerEmail(OnboardingModel& model) {
    model.setEmailAvailable(true);
}

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"welcome", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::signedIn); }},
        {"welcome-signed-out", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::signedOut); }},
        {"welcome-back",
         [](OnboardingModel& m, UserProfile& p) {
             m.setICloud(ICloud::signedIn);
             p.adopt("Halvard Quist", OnboardingGallery::samplePhoto(), 1);
             m.profileArrived();
         }},
        {"profile", [](OnboardingModel& m, UserProfile&) { goTo(m, Step::profile); }},
        {"profile-photo",
         [](OnboardingModel& m, UserProfile&) {
             goTo(m, Step::profile);
             m.setPhoto(OnboardingGallery::samplePhoto());
         }},
        {"profile-crop",
         [](OnboardingModel& m, UserProfile&) {
             goTo(m, Step::profile);
             m.startCropping(OnboardingGallery::sampleImage());
             m.setZoom(1.5);
         }},
        {"storage",
         [](OnboardingModel& m, UserProfile&) {
             OnboardingModel::StoragePlaces places;
             places.cloudAvailable = true;
             places.filesToTake = {{Location::iCloudDrive, 12}};
             m.setPlaces(places);
             m.setStorage(Location::iCloudDrive);
             goTo(m, Step::storage);
         }},
        {"storage-no-icloud",
         [](OnboardingModel& m, UserProfile&) {
             OnboardingModel::StoragePlaces places;
             places.cloudNote = "Choose a cloud folder to keep files there.";
             m.setPlaces(places);
             m.setStorage(Location::thisMac);
             goTo(m, Step::storage);
         }},
        {"email",
         [](OnboardingModel& m, UserProfile&) {
             offerEmail(m);
             goTo(m, Step::email);
         }},
        {"email-filled",
         [](OnboardingModel& m, UserProfile&) {
             offerEmail(m);
             goTo(m, Step::email);
             m.setEmail(address);
         }},
        {"email-invalid",
         [](OnboardingModel& m, UserProfile&) {
             offerEmail(m);
             goTo(m, Step::email);
             m.setEmail(malformed);
         }},
        {"email-editor",
         [](OnboardingModel& m, UserProfile&) {
             offerEmail(m);
             m.setSubscription({address, 1765800000.0, false});
             m.setEmail(address);
             m.setEmailConsent(true);
         }},
        {"email-editor-no-icloud", [](OnboardingModel& m, UserProfile&) { m.setEmailAvailable(false); }},
        {"email-editor-not-offered",
         [](OnboardingModel& m, UserProfile&) {
             m.setICloud(ICloud::signedIn);
             m.setEmailAvailable(false);
             m.setSubscription({address, 1765800000.0, false});
         }},
        {"editor", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::signedIn); }},
        {"editor-signed-out", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::signedOut); }},
        {"editor-not-ready", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::notReady); }},
        {"editor-restricted", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::restricted); }},
        {"editor-unreachable",
         [](OnboardingModel& m, UserProfile&) {
             m.setICloud(ICloud::unreachable);
             m.startCropping(nullptr);
         }},
        {"editor-not-set-up", [](OnboardingModel& m, UserProfile&) { m.setICloud(ICloud::notSetUp); }},
        {"storage-editor",
         [](OnboardingModel& m, UserProfile&) {
             OnboardingModel::StoragePlaces places;
             places.cloudAvailable = true;
             places.current = Location::iCloudDrive;
             places.filesToTake = {{Location::thisMac, 1}};
             m.setPlaces(places);
             m.setStorage(Location::thisMac);
         }},
    };
    return all;
}

Mode modeOf(const std::string& id) {
    if (id.rfind("editor", 0) == 0)
        return Mode::profile;
    if (id == "storage-editor")
        return Mode::storage;
    if (id.rfind("email-editor", 0) == 0)
        return Mode::email;
    return Mode::firstStart;
}

bool save(QWidget& view, QSize size, const std::string& path) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.ensurePolished();
    view.render(&image);
    return image.save(QString::fromStdString(path), "PNG");
}

void settleFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace onboardingsnapshots

const std::vector<std::string>& OnboardingChecks::sheetStates() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> all;
        for (const onboardingsnapshots::State& state : onboardingsnapshots::states())
            all.push_back(state.id);
        return all;
    }();
    return ids;
}

std::vector<std::string> OnboardingChecks::writeSnapshots(const std::string& prefix, int* written) {
    using namespace onboardingsnapshots;
    if (written)
        *written = 0;
    QTemporaryDir folder;
    if (!folder.isValid())
        return {"snapshots: no throw-away settings could be made, so no picture was written"};
    SettingsStore settings(folder.filePath(QStringLiteral("PeltoOnboardingSnapshot.ini")).toStdString());
    const QPalette before = QApplication::palette();
    int count = 0;
    int tried = 0;
    std::string unwritten;
    const auto saved = [&](QWidget& view, QSize size, const std::string& path) {
        ++tried;
        if (save(view, size, path))
            return true;
        if (unwritten.empty())
            unwritten = path;
        return false;
    };
    for (const State& state : states()) {
        for (const bool dark : {false, true}) {
            // Set before the sheet is built: its labels take their colours from the palette they start with.
            QApplication::setPalette(OnboardingGallery::palette(dark));
            for (const std::string& key : settings.keys())
                settings.remove(key);
            UserProfile profile(settings, std::nullopt);
            OnboardingModel model(modeOf(state.id), profile);
            state.setUp(model, profile);
            OnboardingSheet sheet(model);
            settleFor(20); // late profile changes and layouts settle
            if (saved(sheet, QSize(OnboardingSheet::width, OnboardingSheet::height),
                      prefix + "-" + state.id + (dark ? "-dark.png" : "-light.png")))
                ++count;
        }
    }
    std::unique_ptr<StorageProgress> moving = OnboardingGallery::sampleProgress();
    StorageProgress downloading("Downloading \u201cLanding Page Redesign\u201d");
    downloading.waiting = "From the cloud drive\u2026";
    const std::vector<std::pair<std::string, StorageProgress*>> progresses{
        {"storage-progress", moving.get()}, {"download-progress", &downloading}};
    for (const auto& [id, progress] : progresses) {
        for (const bool dark : {false, true}) {
            QApplication::setPalette(OnboardingGallery::palette(dark));
            StorageProgressView view(*progress);
            view.resize(StorageProgressView::width, StorageProgressView::height);
            if (saved(view, QSize(StorageProgressView::width, StorageProgressView::height),
                      prefix + "-" + id + (dark ? "-dark.png" : "-light.png")))
                ++count;
        }
    }
    QApplication::setPalette(before);
    if (written)
        *written = count;
    if (count < tried)
        return {"snapshots: " + std::to_string(tried - count) + " of " + std::to_string(tried) +
                " pictures could not be written, the first " + unwritten + " (does its folder exist?)"};
    return {};
}

} // namespace pelto
