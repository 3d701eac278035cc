#include "cloud/AppUpdates.h"

#include "cloud/CloudCrypto.h"

#include <QUuid>

#include <fstream>

namespace pelto::AppUpdates {

namespace {

const cloud::RecordID kLatest{"latest", {"_defaultZone", cloud::kCurrentUserDefaultName}};

std::optional<Release> release(const cloud::Record& r) {
    // The name is bound to releases by the store; a record of another kind there is none.
    if (r.recordType != "Release")
        return std::nullopt;
    const auto* version = r.get<std::string>("version");
    const auto* build = r.get<std::int64_t>("build");
    if (!version || !build)
        return std::nullopt;
    const auto* notes = r.get<std::string>("notes");
    return Release{*version, *build, notes ? *notes : ""};
}

void fill(cloud::Record& r, const Release& release, const std::filesystem::path& zip,
          const std::string& signature) {
    r.fields["version"] = release.version;
    r.fields["build"] = release.build;
    r.fields["notes"] = release.notes;
    r.fields["archive"] = cloud::Asset{zip};
    r.fields["signature"] = cloud::Bytes{signature};
}

[[noreturn]] void rethrow(const cloud::RecordResult& r) {
    throw cloud::CloudError(*r.error, r.errorMessage);
}

std::string uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace

PublishError::PublishError(Release p)
    : Error("Build " + std::to_string(p.build) + " (" + p.version +
            ") is already published; a release needs a higher build number (commit first, the build number "
            "is the "
            "number of commits)."),
      published(std::move(p)) {}

std::optional<Release> latest(CloudSharing& sharing) {
    sharing.requireAvailable();
    auto results = sharing.backend().fetchRecords(cloud::Scope::publicDatabase, {kLatest},
                                                  std::vector<std::string>{"version", "build", "notes"});
    if (results.empty())
        return std::nullopt;
    const auto& r = results[0];
    if (!r.ok()) {
        if (r.error == cloud::CloudErrorCode::unknownItem)
            return std::nullopt;
        rethrow(r);
    }
    return release(*r.record);
}

Download downloadLatest(CloudSharing& sharing, const std::filesystem::path& folder) {
    sharing.requireAvailable();
    auto results = sharing.backend().fetchRecords(cloud::Scope::publicDatabase, {kLatest}, std::nullopt);
    const auto& r = results.at(0);
    if (!r.ok())
        rethrow(r);
    auto decoded = release(*r.record);
    const auto* archive = r.record->get<cloud::Asset>("archive");
    // The updater has its own words for this: the shared-project message would mislead.
    if (!decoded || !archive)
        throw CloudSharingError(CloudSharingError::Case::updateArchiveMissing);
    Download out;
    out.release = *decoded;
    out.zip = folder / ("Pelto-" + std::to_string(decoded->build) + ".zip");
    std::error_code ec;
    std::filesystem::remove(out.zip, ec);
    std::filesystem::copy_file(archive->file, out.zip);
    if (const auto* signature = r.record->get<cloud::Bytes>("signature"))
        out.signature = signature->data;
    return out;
}

void publish(CloudSharing& sharing, const std::filesystem::path& zip, const std::string& signature,
             const Release& next) {
    sharing.requireAvailable();
    auto& store = sharing.backend();
    auto results = store.fetchRecords(cloud::Scope::publicDatabase, {kLatest}, std::nullopt);
    cloud::Record record;
    record.recordType = "Release";
    record.id = kLatest;
    const auto& r = results.at(0);
    if (r.ok()) {
        if (auto published = release(*r.record); published && published->build >= next.build)
            throw PublishError(*published);
        record = *r.record;
        record.fields.clear();
    } else if (r.error != cloud::CloudErrorCode::unknownItem) {
        rethrow(r);
    }
    fill(record, next, zip, signature);
    auto saved = store.modifyRecords(cloud::Scope::publicDatabase, {record}, {},
                                     cloud::SavePolicy::ifServerRecordUnchanged, true);
    if (!saved.saved.at(0).ok())
        rethrow(saved.saved[0]);
}

std::string createSchema(CloudSharing& sharing) {
    sharing.requireAvailable();
    struct TempFile {
        std::filesystem::path path;
        ~TempFile() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } temp{std::filesystem::temp_directory_path() / ("pelto-schema-" + uuid() + ".zip")};
    {
        std::ofstream out(temp.path, std::ios::binary);
        out << "schema";
        if (!out)
            throw Error("The schema sample could not be written.");
    }
    cloud::Record r;
    r.recordType = "Release";
    r.id = {"schema-setup-" + uuid(), kLatest.zone};
    fill(r, {"0", 0, "Schema"}, temp.path, "");
    auto& store = sharing.backend();
    auto saved =
        store.modifyRecords(cloud::Scope::publicDatabase, {r}, {}, cloud::SavePolicy::allKeys, false);
    if (!saved.saved.at(0).ok())
        rethrow(saved.saved[0]);
    // Once saved, the sample has made its type: failing to remove it leaves a stray record, no error.
    try {
        store.modifyRecords(cloud::Scope::publicDatabase, {}, {r.id},
                            cloud::SavePolicy::ifServerRecordUnchanged, true);
    } catch (const std::exception&) {
    }
    return "Release (public)";
}

} // namespace pelto::AppUpdates
