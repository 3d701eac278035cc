// Joining a shared file: accepting its share, keeping the edit right for the presence sync, writing
// the first local copy and opening it. Every way in (a pasted share link, one handed over by another
// launch, an invitation that became ready) ends in `join`.

#include "app/sharing/CloudShareController.h"

#include "app/sharing/PresenceSync.h"
#include "core/document/file/DocumentFile.h"
#include "services/SettingsStore.h"

#include <QSaveFile>
#include <QString>
#include <QUrl>

namespace pelto {

bool CloudShareController::isShareLink(const std::string& text) const {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !env_.sharing.isAvailable())
        return false;
    std::string host;
    try {
        host = env_.sharing.backend().shareHost();
    } catch (const std::exception&) {
        return false;
    }
    const std::string given = url.host().toLower().toStdString();
    return !host.empty() && (given == host || given.ends_with("." + host)) &&
           url.path().startsWith(QLatin1String("/share/"));
}

void CloudShareController::join(const cloud::ShareMetadata& metadata, JoinDone done) {
    CloudSharing& sharing = env_.sharing;
    sharing.run([&sharing, metadata] { return sharing.accept(metadata); },
                [this, alive = std::weak_ptr<bool>(alive_), metadata,
                 done = std::move(done)](std::pair<CloudProjectRef, std::vector<std::uint8_t>> accepted,
                                         std::exception_ptr error) {
                    if (!alive.lock())
                        return;
                    if (error)
                        return done(error);
                    const CloudProjectRef& ref = accepted.first;
                    const bool canEdit = metadata.participantRole == cloud::ParticipantRole::owner ||
                                         metadata.participantPermission == cloud::SharePermission::readWrite ||
                                         metadata.share.publicPermission == cloud::SharePermission::readWrite;
                    env_.settings.set(PresenceSync::canEditKey + ref.zoneName, SettingValue(canEdit));
                    if (auto existing = env_.projects.url(ref)) {
                        std::error_code ec;
                        if (std::filesystem::exists(*existing, ec)) {
                            if (env_.openFile)
                                env_.openFile(*existing);
                            return done(nullptr);
                        }
                    }
                    try {
                        // The copy's name comes from the owner's title: `localFile` keeps it a plain
                        // name inside the shared folder.
                        const std::filesystem::path local = env_.projects.localFile(ref);
                        QSaveFile out(QString::fromStdString(local.string()));
                        if (!out.open(QIODevice::WriteOnly))
                            throw Error("The shared file could not be written: " + out.errorString().toStdString());
                        // The copy names its project from the start, so that it is known again wherever
                        // it goes before its first save.
                        std::vector<std::uint8_t> bytes = accepted.second;
                        std::string identity;
                        if (!ref.isOwner) {
                            const std::string fresh = CloudProjectFile::newIdentity();
                            const std::string joined = CloudProjectFile::joinedEntry(ref, fresh);
                            const std::vector<std::uint8_t> entry(joined.begin(), joined.end());
                            try {
                                bytes =
                                    DocumentFile::settingEntry(CloudProjectFile::joinedEntryName,
                                                               std::span<const std::uint8_t>(entry), bytes);
                                identity = fresh;
                            } catch (const std::exception&) {
                                // A snapshot the container code cannot rewrite goes as it came; the
                                // entry comes with the first save.
                            }
                        }
                        if (out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                                static_cast<qint64>(bytes.size()) ||
                            !out.commit())
                            throw Error("The shared file could not be written: " + out.errorString().toStdString());
                        env_.projects.remember(ref, local, identity);
                        if (env_.openFile)
                            env_.openFile(local);
                    } catch (...) {
                        return done(std::current_exception());
                    }
                    done(nullptr);
                });
}

void CloudShareController::accept(const cloud::ShareMetadata& metadata) {
    if (!env_.sharing.isAvailable()) {
        show("Sharing isn't set up in this build", CloudSharingError::description(CloudSharingError::Case::notSetUp));
        return;
    }
    join(metadata, [this, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr error) {
        if (alive.lock() && error)
            report(error);
    });
}

void CloudShareController::openLink(const std::string& typed) {
    if (!env_.sharing.isAvailable()) {
        show("Sharing isn't set up in this build", CloudSharingError::description(CloudSharingError::Case::notSetUp));
        return;
    }
    std::string link = typed;
    const auto first = link.find_first_not_of(" \t\r\n");
    const auto last = link.find_last_not_of(" \t\r\n");
    link = first == std::string::npos ? std::string() : link.substr(first, last - first + 1);
    if (!isShareLink(link)) {
        show("Couldn't open the link", CloudSharingError::description(CloudSharingError::Case::notAShareLink));
        return;
    }
    CloudSharing& sharing = env_.sharing;
    sharing.run([&sharing, link] { return sharing.metadata(link); },
                [this, alive = std::weak_ptr<bool>(alive_)](cloud::ShareMetadata metadata, std::exception_ptr error) {
                    if (!alive.lock())
                        return;
                    if (error)
                        return report(error);
                    accept(metadata);
                });
}

void CloudShareController::openSharedLink() {
    if (!env_.sharing.isAvailable()) {
        show("Sharing isn't set up in this build", CloudSharingError::description(CloudSharingError::Case::notSetUp));
        return;
    }
    if (!env_.askForLink)
        return;
    if (auto typed = env_.askForLink())
        openLink(*typed);
}

} // namespace pelto
