#include "app/CloudModes.h"

#include "app/shell/Updater.h"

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

namespace {

std::filesystem::path dataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

class CloudReleaseSource final : public ReleaseSource {
public:
    explicit CloudReleaseSource(std::shared_ptr<cloud::Backend> store) : sharing_(std::move(store)) {}

    void latest(std::function<void(Latest)> done) override {
        sharing_.run([this] { return AppUpdates::latest(sharing_); },
                     [done](std::optional<AppUpdates::Release> release, std::exception_ptr error) {
                         Latest answer;
                         if (error)
                             answer.error = describe(error);
                         else if (release)
                             answer.release = AppRelease{release->version, release->build, release->notes};
                         done(answer);
                     });
    }

    void downloadLatest(const std::filesystem::path& folder, std::function<void(Download)> done) override {
        sharing_.run(
            [this, folder] {
                auto download = AppUpdates::downloadLatest(sharing_, folder);
                if (download.signature.empty())
                    throw Error("The update has no signature.");
                std::ofstream out(download.zip.string() + ".sig", std::ios::binary | std::ios::trunc);
                out << download.signature;
                if (!out)
                    throw Error("The update's signature could not be written.");
                return download;
            },
            [done](AppUpdates::Download download, std::exception_ptr error) {
                Download answer;
                if (error) {
                    answer.error = describe(error);
                } else {
                    answer.archive = download.zip;
                    answer.signature = download.zip.string() + ".sig";
                    answer.release = {download.release.version, download.release.build,
                                      download.release.notes};
                }
                done(answer);
            });
    }

private:
    CloudSharing sharing_;
};

} // namespace

std::unique_ptr<ReleaseSource> cloudReleaseSource(SettingsStore& settings) {
    // Made as the program starts: the store is opened by the first check, on a worker, since opening
    // may wait for another program's write lock or a server that does not answer.
    auto store = CloudSharing::openBackendWhenReachable(settings, dataHome());
    if (!store)
        return nullptr;
    return std::make_unique<CloudReleaseSource>(std::move(store));
}

AppLaunch::CloudModes cloudModes(const std::vector<std::string>& args) {
    struct Services {
        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<CloudSharing> sharing;
        std::string whyNot;
    };
    auto services = std::make_shared<Services>();
    // Opened on first use only: most starts of the program run no sharing mode at all.
    auto sharing = [services]() -> CloudSharing& {
        if (!services->sharing) {
            QCoreApplication::setOrganizationName(QStringLiteral("Pelto"));
            QCoreApplication::setApplicationName(QStringLiteral("Pelto"));
            services->settings = std::make_unique<SettingsStore>();
            services->sharing =
                std::make_unique<CloudSharing>(CloudSharing::openBackend(*services->settings, dataHome(), nullptr,
                                                                         &services->whyNot));
        }
        return *services->sharing;
    };
    AppLaunch::CloudModes modes = AppLaunch::CloudModes::unavailable();
    modes.sharingAvailable = [sharing] { return sharing().isAvailable(); };
    modes.sharingUnavailable = [sharing, services] {
        (void)sharing();
        return services->whyNot;
    };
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
