#include "app/CloudModes.h"

#include "cloud/AppUpdates.h"
#include "cloud/CloudSchema.h"
#include "cloud/EmailSubscription.h"
#include "cloud/SharePeople.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <fstream>
#include <memory>
#include <sstream>

namespace pelto {

AppLaunch::CloudModes cloudModes(const std::vector<std::string>& args) {
    struct Services {
        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<CloudSharing> sharing;
    };
    auto services = std::make_shared<Services>();
    // Opened on first use only: most starts of the program run no sharing mode at all.
    auto sharing = [services]() -> CloudSharing& {
        if (!services->sharing) {
            QCoreApplication::setOrganizationName(QStringLiteral("Pelto"));
            QCoreApplication::setApplicationName(QStringLiteral("Pelto"));
            services->settings = std::make_unique<SettingsStore>();
            const std::filesystem::path dataHome =
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
            services->sharing =
                std::make_unique<CloudSharing>(CloudSharing::openBackend(*services->settings, dataHome));
        }
        return *services->sharing;
    };
    AppLaunch::CloudModes modes = AppLaunch::CloudModes::unavailable();
    modes.sharingAvailable = [sharing] { return sharing().isAvailable(); };
    modes.createSchema = [sharing, args] {
        return CloudSchema::createSchema(sharing(), EmailSubscription::schemaWanted(args));
    };
    modes.publish = [sharing](const std::string& zip, const AppLaunch::Release& release) {
        // The updater installs nothing whose signature does not check out: publish none without one.
        std::ifstream in(zip + ".sig", std::ios::binary);
        if (!in)
            throw Error("The archive's signature " + zip + ".sig is missing.");
        std::ostringstream signature;
        signature << in.rdbuf();
        AppUpdates::publish(sharing(), zip, signature.str(), {release.version, release.build, release.notes});
    };
    modes.lookupReport = [sharing](const std::string& value) {
        return SharePeople::lookupReport(sharing(), value);
    };
    modes.whoami = [sharing] { return SharePeople::myUserRecordName(sharing()); };
    modes.latest = [sharing]() -> std::optional<AppLaunch::Release> {
        auto latest = AppUpdates::latest(sharing());
        if (!latest)
            return std::nullopt;
        return AppLaunch::Release{latest->version, latest->build, latest->notes};
    };
    return modes;
}

} // namespace pelto
