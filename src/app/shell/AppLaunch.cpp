#include "app/shell/AppLaunch.h"

#include "base/DecimalText.h"
#include "cloud/CloudSharing.h"
#include "core/model/NodeID.h"
#include "services/SettingsStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace pelto::AppLaunch {
namespace {

constexpr const char* clientKey = "PeltoClientID";
constexpr const char* placeKey = "PeltoClientIDPlace";
constexpr const char* installationKey = "PeltoInstallationID";
/// The numbers of the processes beside the installation's (the client claims keep them).
constexpr const char* besideKey = "PeltoClientIDsBeside";

/// Where these settings are: this computer and the settings file's own place, hashed.
std::string placeOf(const SettingsStore& settings) {
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    const QString file = QFileInfo(QString::fromStdString(settings.fileName())).absoluteFilePath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(machine);
    hash.addData(QByteArrayView("\n"));
    hash.addData(file.toUtf8());
    return hash.result().toHex().toStdString();
}

bool contains(const std::vector<std::string>& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

[[noreturn]] void noSharingService() {
    throw std::runtime_error("No sharing service is set up on this machine.");
}

std::string reasonOf(const std::exception& error) {
    return error.what();
}

} // namespace

bool isTestRun(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        return std::find(testRunFlags.begin(), testRunFlags.end(), arg) != testRunFlags.end();
    });
}

std::optional<std::string> value(const std::vector<std::string>& args, std::string_view flag) {
    const auto first = std::find(args.begin(), args.end(), flag);
    if (first == args.end() || std::next(first) == args.end())
        return std::nullopt;
    return *std::next(first);
}

std::vector<std::string> documentArguments(const std::vector<std::string>& args) {
    // Switches whose value is a folder, not a document.
    static constexpr std::array<std::string_view, 5> takesValue{
        "--selftest", "--home-snapshot", "--prototype-snapshot", "--agent-snapshot", "--onboarding-snapshot"};
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (std::find(takesValue.begin(), takesValue.end(), arg) != takesValue.end()) {
            ++i;
            continue;
        }
        if (!arg.empty() && arg.front() == '-')
            continue;
        files.push_back(arg);
    }
    return files;
}

CloudModes CloudModes::unavailable() {
    CloudModes modes;
    modes.sharingAvailable = [] { return false; };
    modes.sharingUnavailable = [] { return std::string(CloudSharing::noStoreChosen); };
    modes.createSchema = []() -> std::vector<std::string> { noSharingService(); };
    modes.publish = [](const std::string&, const Release&) { noSharingService(); };
    modes.lookupReport = [](const std::string& value) {
        return "No sharing service is set up on this machine; nothing to look up for " + value + ".";
    };
    modes.whoami = []() -> std::string { noSharingService(); };
    modes.latest = []() -> std::optional<Release> { noSharingService(); };
    return modes;
}

std::optional<int> runOneShot(const std::vector<std::string>& args, const CloudModes& cloud,
                              std::ostream& out, std::ostream& err) {
    if (contains(args, "--sharing-status")) {
        out << (cloud.sharingAvailable() ? "Sharing: available"
                                         : "Sharing: not available (" + cloud.sharingUnavailable() + ")")
            << '\n';
        return 0;
    }
    if (contains(args, "--cloud-schema")) {
        try {
            const std::vector<std::string> names = cloud.createSchema();
            std::string joined;
            for (const std::string& name : names)
                joined += (joined.empty() ? "" : ", ") + name;
            out << "Sharing store: every record type saved and removed again (" << joined << ")\n";
            return 0;
        } catch (const std::exception& error) {
            out << "Sharing store schema failed: " << reasonOf(error) << '\n';
            return 1;
        }
    }
    if (const std::optional<std::string> zip = value(args, "--publish-update")) {
        const std::optional<std::string> version = value(args, "--version");
        const std::optional<std::string> build = value(args, "--build");
        const std::optional<std::int64_t> number = build ? wholeDecimal(*build) : std::nullopt;
        if (zip->starts_with("--") || !version || !number) {
            err << publishUsage;
            return 2;
        }
        const Release release{*version, *number, value(args, "--notes").value_or("")};
        try {
            cloud.publish(*zip, release);
            out << "Published Pelto " << release.version << " (build " << release.build
                << ") as the newest release\n";
            return 0;
        } catch (const std::exception& error) {
            err << "Publishing the update failed: " << reasonOf(error) << '\n';
            return 1;
        }
    }
    if (const std::optional<std::string> lookup = value(args, "--lookup")) {
        out << cloud.lookupReport(*lookup) << '\n';
        return 0;
    }
    if (contains(args, "--whoami")) {
        try {
            out << cloud.whoami() << '\n';
        } catch (const std::exception& error) {
            out << "No sharing account: " << reasonOf(error) << '\n';
        }
        return 0;
    }
    if (contains(args, "--latest-update")) {
        try {
            const std::optional<Release> latest = cloud.latest();
            if (latest)
                out << "Newest release: " << latest->version << " (build " << latest->build << ") \u2013 "
                    << latest->notes << '\n';
            else
                out << "No release published\n";
            return 0;
        } catch (const std::exception& error) {
            out << "Reading the newest release failed: " << reasonOf(error) << '\n';
            return 1;
        }
    }
    return std::nullopt;
}

void settleClientNumber(SettingsStore& settings) {
    std::optional<std::uint64_t> stored;
    if (const std::optional<SettingValue> v = settings.value(clientKey)) {
        if (const std::int64_t* number = v->as<std::int64_t>(); number && *number >= 0)
            stored = static_cast<std::uint64_t>(*number);
    }
    if (const std::optional<std::uint32_t> keep = settleDefaultClient(stored))
        settings.set(clientKey, static_cast<std::int64_t>(*keep));

    const std::string place = placeOf(settings);
    const std::optional<SettingValue> recorded = settings.value(placeKey);
    const std::string* settledAt = recorded ? recorded->as<std::string>() : nullptr;
    if (settledAt && *settledAt == place && !installationID(settings).empty())
        return;
    if (settledAt && *settledAt != place) {
        // Copied from another place, where the number goes on: two writers under it would make the
        // same layer ids and batch names, and the store and every copy would keep only one of each.
        const std::uint32_t old = NodeID::defaultClient();
        std::uint32_t fresh = old;
        while (fresh == old)
            fresh = NodeID::randomClient();
        NodeID::setDefaultClient(fresh);
        settings.set(clientKey, static_cast<std::int64_t>(fresh));
        settings.remove(besideKey);
        std::fprintf(stderr,
                     "Pelto: these settings were copied from another computer or home; this installation "
                     "runs under the client number %u instead of %u\n",
                     fresh, old);
    }
    // Settings of a version that recorded no place keep their number: the store tells the
    // installations apart by their identities.
    settings.set(placeKey, place);
    settings.set(installationKey, QUuid::createUuid().toString(QUuid::Id128).toStdString());
    settings.sync();
}

std::string installationID(const SettingsStore& settings) {
    const std::optional<SettingValue> value = settings.value(installationKey);
    const std::string* id = value ? value->as<std::string>() : nullptr;
    return id ? *id : std::string();
}

} // namespace pelto::AppLaunch
