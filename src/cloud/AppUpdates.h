#pragma once

// Releases of the application: one public record "latest" of type "Release" with the version, the
// build number, the notes, the update archive and the archive's detached signature, which the
// updater checks before it installs anything.

#include "cloud/CloudSharing.h"

namespace pelto {

struct AppRelease {
    std::string version;
    std::int64_t build = 0;
    std::string notes;
    bool operator==(const AppRelease&) const = default;
};

namespace AppUpdates {

class PublishError : public Error {
public:
    explicit PublishError(AppRelease published);
    AppRelease published;
};

/// The newest release, without its archive; none when nothing usable is published.
std::optional<AppRelease> latest(CloudSharing& sharing);

struct Download {
    std::filesystem::path zip;
    AppRelease release;
    /// The detached signature published with the archive; empty when there is none.
    std::string signature;
};
/// Copies the archive into `folder` as "Pelto-<build>.zip".
Download downloadLatest(CloudSharing& sharing, const std::filesystem::path& folder);
/// Publishes a release whose build is higher than the published one's, with the archive's signature.
void publish(CloudSharing& sharing, const std::filesystem::path& zip, const std::string& signature,
             const AppRelease& release);
std::string createSchema(CloudSharing& sharing);

} // namespace AppUpdates
} // namespace pelto
