#include "ui/onboarding/OnboardingGallery.h"

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>

namespace pelto {

using Location = FileStorage::Location;

OnboardingGallery::Sample::Sample() = default;
OnboardingGallery::Sample::Sample(Sample&&) noexcept = default;
OnboardingGallery::Sample::~Sample() {
    // The sheet watches the model, and the model holds the profile on the settings.
    sheet.reset();
    model.reset();
    profile.reset();
}

const std::vector<std::string>& OnboardingGallery::names() {
    static const std::vector<std::string> all{
        "onboarding-welcome", "onboarding-welcome-back",     "onboarding-profile",        "onboarding-editor",
        "onboarding-storage", "onboarding-storage-no-cloud", "onboarding-storage-editor",
    };
    return all;
}

std::unique_ptr<OnboardingGallery::Sample> OnboardingGallery::make(const std::string& name,
                                                                   const std::string& settingsFile) {
    const std::vector<std::string>& all = names();
    if (std::find(all.begin(), all.end(), name) == all.end())
        return nullptr;
    auto sample = std::make_unique<Sample>();
    sample->settings = std::make_unique<SettingsStore>(settingsFile);
    for (const std::string& key : sample->settings->keys())
        sample->settings->remove(key);
    sample->profile = std::make_unique<UserProfile>(*sample->settings, std::nullopt);
    const bool returning = name == "onboarding-welcome-back";
    if (returning)
        sample->profile->update("Halvard Quist", std::nullopt);
    const OnboardingModel::Mode mode = name == "onboarding-editor" ? OnboardingModel::Mode::profile
                                       : name == "onboarding-storage-editor"
                                           ? OnboardingModel::Mode::storage
                                           : OnboardingModel::Mode::firstStart;
    sample->model = std::make_unique<OnboardingModel>(mode, *sample->profile);
    OnboardingModel& model = *sample->model;
    model.setName("Halvard Quist");
    model.setReturning(returning);
    OnboardingModel::StoragePlaces places;
    places.cloudAvailable = name != "onboarding-storage-no-cloud";
    if (!places.cloudAvailable)
        places.cloudNote = "Choose a cloud folder to keep files there.";
    places.filesToTake = {{Location::iCloudDrive, 12}, {Location::thisMac, 0}};
    model.setPlaces(places);
    if (places.cloudAvailable && name.rfind("onboarding-storage", 0) == 0)
        model.setStorage(Location::iCloudDrive);
    model.chooseCloudFolder = [] {};
    const int forward = name == "onboarding-profile"                                              ? 1
                        : (name == "onboarding-storage" || name == "onboarding-storage-no-cloud") ? 2
                                                                                                  : 0;
    for (int i = 0; i < forward; ++i)
        model.next();
    sample->sheet = std::make_unique<OnboardingSheet>(model);
    return sample;
}

namespace {

QPalette paletteFor(bool dark) {
    QPalette palette;
    const QColor window = dark ? QColor(0x22, 0x22, 0x22) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xF7, 0xF7, 0xF7) : QColor(0x22, 0x22, 0x22);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

} // namespace

std::vector<std::string> OnboardingGallery::writeSnapshots(const std::string& prefix, int* written) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return {"onboarding snapshots: no throw-away settings could be made, so no picture was written"};
    const std::string settingsFile =
        folder.filePath(QStringLiteral("PeltoOnboardingGallery.ini")).toStdString();
    std::vector<std::string> failures;
    const QPalette before = QApplication::palette();
    int count = 0;
    for (const bool dark : {false, true}) {
        // Set before the sheet is built: its labels take their colours from the palette they start with.
        QApplication::setPalette(paletteFor(dark));
        for (const std::string& name : names()) {
            const std::unique_ptr<Sample> sample = make(name, settingsFile);
            constexpr qreal ratio = 2;
            QImage image(QSize(OnboardingSheet::width, OnboardingSheet::height) * ratio,
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            sample->sheet->ensurePolished();
            sample->sheet->render(&image);
            const std::string path = prefix + name + (dark ? "-dark.png" : "-light.png");
            if (image.save(QString::fromStdString(path), "PNG"))
                ++count;
            else
                failures.push_back("onboarding snapshots: could not write " + path);
        }
    }
    QApplication::setPalette(before);
    if (written)
        *written = count;
    return failures;
}

} // namespace pelto
