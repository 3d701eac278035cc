#include "cloud/CloudSchema.h"

#include "cloud/AppUpdates.h"
#include "cloud/EmailSubscription.h"
#include "cloud/Guests.h"
#include "cloud/Invitations.h"
#include "cloud/ProfileSync.h"

#include <QUuid>

#include <algorithm>
#include <fstream>

namespace pelto::CloudSchema {

namespace {

const cloud::ZoneID kPublicZone{"_defaultZone", cloud::kCurrentUserDefaultName};

std::string uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void check(const std::vector<cloud::RecordResult>& results) {
    for (const auto& r : results)
        if (!r.ok())
            throw cloud::CloudError(*r.error, r.errorMessage);
}

} // namespace

std::string createProfileSchema(CloudSharing& sharing) {
    return ProfileSync::createSchema(sharing);
}

std::string createSubscriberSchema(CloudSharing& sharing) {
    auto& store = sharing.backend();
    cloud::Record r;
    r.recordType = "Subscriber";
    r.id = {"schema-setup-" + uuid(), kPublicZone};
    EmailSubscription::fill(r, {"schema@example.invalid", 0});
    check(
        store.modifyRecords(cloud::Scope::publicDatabase, {r}, {}, cloud::SavePolicy::allKeys, false).saved);
    // As with the other public samples: once saved, the type exists, and a sample left behind is no
    // reason to fail the run.
    try {
        store.modifyRecords(cloud::Scope::publicDatabase, {}, {r.id}, cloud::SavePolicy::allKeys, true);
    } catch (const std::exception&) {
    }
    return "Subscriber (public)";
}

std::string createPublicSample(CloudSharing& sharing, const std::string& recordType) {
    sharing.requireAvailable();
    auto& store = sharing.backend();
    cloud::Record r;
    r.recordType = recordType;
    r.id = {"schema-setup-" + uuid(), kPublicZone};
    r.fields["data"] = cloud::Bytes{"schema"};
    auto saved =
        store.modifyRecords(cloud::Scope::publicDatabase, {r}, {}, cloud::SavePolicy::allKeys, false);
    if (!saved.saved.at(0).ok())
        throw cloud::CloudError(*saved.saved[0].error, saved.saved[0].errorMessage);
    // Once saved, the sample has made its type: failing to remove it leaves a stray record, no error.
    try {
        store.modifyRecords(cloud::Scope::publicDatabase, {}, {r.id},
                            cloud::SavePolicy::ifServerRecordUnchanged, true);
    } catch (const std::exception&) {
    }
    return recordType + " (public)";
}

std::vector<std::string> createSchema(CloudSharing& sharing, bool subscriberWanted) {
    sharing.requireAvailable();
    auto& store = sharing.backend();
    const cloud::ZoneID zone{"pelto-schema-setup", cloud::kCurrentUserDefaultName};
    store.saveZone(zone);

    struct TempFiles {
        std::vector<std::filesystem::path> paths;
        ~TempFiles() {
            for (const auto& p : paths) {
                std::error_code ec;
                std::filesystem::remove(p, ec);
            }
        }
    } temps;
    auto write = [&](const std::string& name, const std::string& content) {
        auto path = std::filesystem::temp_directory_path() / name;
        temps.paths.push_back(path);
        std::ofstream out(path, std::ios::binary);
        out << content;
        if (!out)
            throw Error("A schema sample file could not be written.");
        return path;
    };
    const auto document = write(uuid() + ".pelt", "schema");
    const auto batchFile = write(uuid() + ".json", "{}");

    auto record = [&](const char* type, const char* name, std::map<std::string, cloud::FieldValue> fields) {
        cloud::Record r;
        r.recordType = type;
        r.id = {name, zone};
        r.fields = std::move(fields);
        return r;
    };
    std::vector<cloud::Record> samples{
        record("Snapshot", "snapshot",
               {{"document", cloud::Asset{document}}, {"title", std::string("Schema")}}),
        record("Batch", "batch-0-0",
               {{"data", cloud::Bytes{"{}"}}, {"counter", std::int64_t(0)}, {"client", std::int64_t(0)}}),
        record(
            "Batch", "batch-1-0",
            {{"file", cloud::Asset{batchFile}}, {"counter", std::int64_t(1)}, {"client", std::int64_t(0)}}),
        record("Presence", "presence-0", {{"data", cloud::Bytes{"{}"}}, {"client", std::int64_t(0)}}),
    };
    std::vector<std::string> lines;
    auto saved =
        store.modifyRecords(cloud::Scope::privateDatabase, samples, {}, cloud::SavePolicy::allKeys, true);
    check(saved.saved);
    for (const auto& r : saved.saved)
        lines.push_back(r.record->recordType + " " + r.record->id.recordName);
    cloud::Share share;
    share.zone = zone;
    share.title = "Schema";
    share.shareType = "pelto.document";
    store.saveShare(share);
    lines.push_back(std::string(cloud::kShareRecordType) + " " + cloud::kZoneWideShareName);
    store.deleteZone(zone);

    lines.push_back(AppUpdates::createSchema(sharing));
    lines.push_back(Guests::createGuestSchema(sharing));
    lines.push_back(createProfileSchema(sharing));
    lines.push_back(Invitations::createSchema(sharing));
    lines.push_back(subscriberWanted ? createSubscriberSchema(sharing)
                                     : "Subscriber skipped (add --subscriber-schema to set it up)");
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace pelto::CloudSchema
