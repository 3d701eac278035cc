#include "ui/onboarding/OnboardingGallery.h"

#include "services/ProfilePhoto.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/StorageProgress.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>

#include <cstring>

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

const BitmapPtr& OnboardingGallery::sampleImage() {
    static const BitmapPtr image = [] {
        QImage drawn(640, 400, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(0, 0, 640, 400);
            gradient.setColorAt(0, QColor::fromRgbF(0.95f, 0.55f, 0.35f));
            gradient.setColorAt(1, QColor::fromRgbF(0.3f, 0.45f, 0.9f));
            p.fillRect(drawn.rect(), gradient);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.85f));
            p.drawEllipse(QRectF(240, 120, 160, 160));
        }
        const std::shared_ptr<Bitmap> bitmap = Bitmap::create(640, 400);
        if (!bitmap)
            return BitmapPtr();
        for (int y = 0; y < 400; ++y)
            std::memcpy(bitmap->row32(y), drawn.constScanLine(y), 640 * 4);
        return BitmapPtr(bitmap);
    }();
    return image;
}

const std::optional<std::string>& OnboardingGallery::samplePhoto() {
    static const std::optional<std::string> photo = []() -> std::optional<std::string> {
        if (!sampleImage())
            return std::nullopt;
        return ProfilePhoto::make(sampleImage(), ProfilePhoto::cropRect(Size{640, 400}, 1, Point{0, 0}));
    }();
    return photo;
}

std::unique_ptr<StorageProgress> OnboardingGallery::sampleProgress() {
    auto progress = std::make_unique<StorageProgress>("Moving Files to the Cloud Folder");
    progress->setTotal(12);
    progress->setDone(5);
    progress->setCurrent("Landing Page Redesign.pelt");
    return progress;
}

const std::vector<std::string>& OnboardingGallery::names() {
    static const std::vector<std::string> all{
        "onboarding-welcome", "onboarding-welcome-back",      "onboarding-signed-out",
        "onboarding-profile", "onboarding-profile-photo",     "onboarding-crop",
        "onboarding-editor",  "onboarding-editor-signed-out", "onboarding-editor-unreachable",
        "onboarding-storage", "onboarding-storage-no-icloud", "onboarding-storage-editor",
    };
    return all;
}

std::unique_ptr<OnboardingGallery::Sample> OnboardingGallery::make(const std::string& name,
                                                                   const std::string& settingsFile) {
    using Mode = OnboardingModel::Mode;
    using Step = OnboardingModel::Step;
    using ICloud = OnboardingModel::ICloud;
    const std::vector<std::string>& all = names();
    if (std::find(all.begin(), all.end(), name) == all.end())
        return nullptr;
    auto sample = std::make_unique<Sample>();
    sample->settings = std::make_unique<SettingsStore>(settingsFile);
    for (const std::string& key : sample->settings->keys())
        sample->settings->remove(key);
    sample->profile = std::make_unique<UserProfile>(*sample->settings, std::nullopt);
    sample->profile->setUser("_halvard");
    const bool returning = name == "onboarding-welcome-back";
    if (returning)
        sample->profile->update("Halvard Quist", samplePhoto());
    const Mode mode = name.rfind("onboarding-editor", 0) == 0 ? Mode::profile
                      : name == "onboarding-storage-editor"   ? Mode::storage
                                                              : Mode::firstStart;
    sample->model = std::make_unique<OnboardingModel>(mode, *sample->profile);
    OnboardingModel& model = *sample->model;
    model.chooseCloudFolder = [] {};
    const auto toStep = [&model](Step step) {
        while (model.step() != step && !model.isLast())
            model.next();
    };
    OnboardingModel::StoragePlaces places;
    if (returning) {
        model.setICloud(ICloud::signedIn);
        model.profileArrived();
    } else {
        model.setName("Halvard Quist");
    }
    if (name == "onboarding-welcome" || name == "onboarding-editor")
        model.setICloud(ICloud::signedIn);
    if (name == "onboarding-signed-out" || name == "onboarding-editor-signed-out")
        model.setICloud(ICloud::signedOut);
    if (name == "onboarding-editor-unreachable")
        model.setICloud(ICloud::unreachable);
    if (name == "onboarding-profile" || name == "onboarding-profile-photo" || name == "onboarding-crop")
        toStep(Step::profile);
    if (name == "onboarding-profile-photo" || name == "onboarding-editor" ||
        name == "onboarding-editor-unreachable")
        model.setPhoto(samplePhoto());
    if (name == "onboarding-crop") {
        model.startCropping(sampleImage());
        model.setZoom(1.5);
    }
    if (name == "onboarding-storage") {
        places.cloudAvailable = true;
        places.filesToTake = {{Location::iCloudDrive, 12}};
        model.setPlaces(places);
        model.setStorage(Location::iCloudDrive);
        toStep(Step::storage);
    }
    if (name == "onboarding-storage-no-icloud") {
        places.cloudNote = "Choose a cloud folder to keep files there.";
        model.setPlaces(places);
        toStep(Step::storage);
    }
    if (name == "onboarding-storage-editor") {
        places.cloudAvailable = true;
        places.current = Location::iCloudDrive;
        places.filesToTake = {{Location::thisMac, 1}};
        model.setPlaces(places);
        model.setStorage(Location::thisMac);
    }
    sample->sheet = std::make_unique<OnboardingSheet>(model);
    return sample;
}

QPalette OnboardingGallery::palette(bool dark) {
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
        QApplication::setPalette(palette(dark));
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
