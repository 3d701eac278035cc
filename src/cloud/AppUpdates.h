#pragma once

// Releases of the application: one public record "latest" of type "Release" with the version, the
// build number, the notes, the update archive and the archive's detached signature, which the
// updater checks before it installs anything.

#include "cloud/CloudSharing.h"

namespace pelto::AppUpdates {

/// One published release (the shell's updater has a release value of its own with the same fields).
struct Release {
    std::string version;
    std::int64_t build = 0;
    std::string notes;
    bool operator==(const Release&) const = default;
};

class PublishError : public Error {
public:
    explicit PublishError(Release published);
    Release published;
};

/// The newest release, without its archive; none when nothing usable is published.
std::optional<Release> latest(CloudSharing& sharing);

struct Download {
    std::filesystem::path zip;
    Release release;
    /// The detached signature published with the archive; empty when there is none.
    std::string signature;
};
/// Copies the archive into `folder` as "Pelto-<build>.zip".
Download downloadLatest(CloudSharing& sharing, const std::filesystem::path& folder);
/// Publishes a release whose build is higher than the published one's, with the archive's signature.
void publish(CloudSharing& sharing, const std::filesystem::path& zip, const std::string& signature,
             const Release& release);
std::string createSchema(CloudSharing& sharing);

} // namespace pelto::AppUpdates
