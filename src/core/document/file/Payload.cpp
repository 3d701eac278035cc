#include "core/document/file/Payload.h"
#include "core/coding/Record.h"
#include "core/document/file/PayloadMigration.h"

#include "core/document/file/FileError.h"
#include "core/document/file/PayloadWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto::DocumentFile {

namespace {

bool hasPhotosBoard(const Node& node) {
    return node.moodboard && (*node.moodboard)->link.service == MoodboardService::photos;
}

} // namespace

std::int64_t payloadVersion(const std::vector<Node>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(), hasPhotosBoard) ? currentVersion : baseVersion;
}

std::int64_t payloadVersion(const std::vector<const Node*>& nodes) {
    const bool any =
        std::any_of(nodes.begin(), nodes.end(), [](const Node* node) { return hasPhotosBoard(*node); });
    return any ? currentVersion : baseVersion;
}

void sortComments(std::vector<CommentThread>& threads) {
    // A NaN date would break the ordering the sort relies on; it sorts first, like no date (the
    // write then fails on it anyway).
    const auto firstDate = [](const CommentThread& t) {
        const double date = t.messages.empty() ? std::numeric_limits<double>::quiet_NaN()
                                               : t.messages.front().date.sinceReferenceDate;
        return std::isnan(date) ? -std::numeric_limits<double>::infinity() : date;
    };
    std::sort(threads.begin(), threads.end(), [&](const CommentThread& a, const CommentThread& b) {
        const double da = firstDate(a);
        const double db = firstDate(b);
        if (da != db)
            return da < db;
        return a.id < b.id;
    });
}

std::string encodePayload(const Payload& payload, bool pretty) {
    if (!pretty)
        return writePayloadText(payload);
    // Objects are ordered maps, so every object comes out with its keys in ascending byte order.
    return writeJson(encodeJson(payload), 2);
}

const std::map<std::int64_t, Migration>& migrations() {
    // Versions 1 to 5 only added keys, which the tolerant reader fills from schema defaults, so each
    // step has nothing to change; the table keeps the place where a real change would go.
    static const std::map<std::int64_t, Migration> table = [] {
        std::map<std::int64_t, Migration> steps;
        for (std::int64_t source = 1; source <= 5; ++source)
            steps.emplace(source, [](Json::object_t&) {});
        return steps;
    }();
    return table;
}

namespace {

/// The "version" of an untyped payload: 0 when missing or not a number; a fraction counts as the
/// whole number below it.
std::int64_t versionOf(const Json::object_t& tree) {
    const auto it = tree.find("version");
    if (it == tree.end())
        return 0;
    const Json& v = it->second;
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned())
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    if (v.is_number_float()) {
        const double x = std::floor(v.get<double>());
        if (std::isnan(x))
            return 0;
        if (x >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (x <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(x);
    }
    return 0;
}

} // namespace

void migrate(Json::object_t& tree) {
    const std::int64_t version = versionOf(tree);
    if (version > currentVersion)
        throw FileError::newerVersion(version);
    if (version < currentVersion) {
        for (const auto& [source, step] : migrations()) {
            if (source >= version)
                step(tree);
        }
    }
    tree["version"] = currentVersion;
}

} // namespace pelto::DocumentFile
