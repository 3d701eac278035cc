#include "editor/PresenceState.h"

#include "base/Utf8Text.h"
#include "core/coding/CodingError.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"

#include <cmath>
#include <limits>

namespace pelto {

bool PresenceState::sharesView(const PresenceState& other, std::uint32_t me, std::uint32_t them) const {
    return page == other.page || following == them || other.following == me;
}

namespace {

[[noreturn]] void fail(DecodingErrorKind kind, const std::string& path, const std::string& text) {
    throw DecodingError(kind, path, text);
}

const Json& object(const Json& j, const std::string& path) {
    if (!j.is_object())
        fail(DecodingErrorKind::typeMismatch, path,
             "Expected Dictionary, found " + std::string(jsonTypeName(j)));
    return j;
}

// A present, non-null value under `key`, or null when the key is missing or holds null.
const Json* member(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

const Json& required(const Json& obj, const char* key, const std::string& path) {
    const Json* v = member(obj, key);
    if (!v)
        fail(DecodingErrorKind::keyNotFound, path, std::string("No value for \"") + key + "\".");
    return *v;
}

double number(const Json& j, const std::string& path) {
    if (!j.is_number())
        fail(DecodingErrorKind::typeMismatch, path, "Expected Double, found " + std::string(jsonTypeName(j)));
    return j.get<double>();
}

// An integer in [lo, hi]; integral floating-point values (5.0) are accepted, fractions are not.
template <class I> I integer(const Json& j, const std::string& path) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            fail(DecodingErrorKind::dataCorrupted, path, std::to_string(v) + " does not fit the field.");
        return static_cast<I>(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < 0 && std::numeric_limits<I>::min() == 0)
            fail(DecodingErrorKind::dataCorrupted, path, std::to_string(v) + " does not fit the field.");
        if constexpr (sizeof(I) < sizeof(std::int64_t) || std::numeric_limits<I>::is_signed)
            if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
                (v > 0 &&
                 static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())))
                fail(DecodingErrorKind::dataCorrupted, path, std::to_string(v) + " does not fit the field.");
        return static_cast<I>(v);
    }
    if (j.is_number_float()) {
        const double v = j.get<double>();
        if (!std::isfinite(v) || std::trunc(v) != v ||
            v < static_cast<double>(std::numeric_limits<I>::min()) ||
            v >= std::ldexp(1.0, std::numeric_limits<I>::digits))
            fail(DecodingErrorKind::dataCorrupted, path, "The number does not fit the field.");
        return static_cast<I>(v);
    }
    fail(DecodingErrorKind::typeMismatch, path, "Expected Int, found " + std::string(jsonTypeName(j)));
}

std::string string(const Json& j, const std::string& path) {
    if (!j.is_string())
        fail(DecodingErrorKind::typeMismatch, path, "Expected String, found " + std::string(jsonTypeName(j)));
    return j.get<std::string>();
}

std::pair<double, double> pair(const Json& j, const std::string& path) {
    if (!j.is_array())
        fail(DecodingErrorKind::typeMismatch, path, "Expected Array, found " + std::string(jsonTypeName(j)));
    if (j.size() < 2)
        fail(DecodingErrorKind::valueNotFound, path, "Unkeyed container is at end");
    return {number(j[0], path + "/0"), number(j[1], path + "/1")};
}

Json finite(double v, const std::string& path) {
    if (!std::isfinite(v))
        throw EncodingError(path, "The number is not finite.");
    return v;
}

Json encodeView(const ViewState& v) {
    return Json{{"center", {finite(v.center.x, "view"), finite(v.center.y, "view")}},
                {"zoom", finite(v.zoom, "view")},
                {"size", {finite(v.size.width, "view"), finite(v.size.height, "view")}}};
}

ViewState decodeView(const Json& j, const std::string& path) {
    object(j, path);
    const auto [cx, cy] = pair(required(j, "center", path), path + "/center");
    const double zoom = number(required(j, "zoom", path), path + "/zoom");
    const auto [w, h] = pair(required(j, "size", path), path + "/size");
    return {{cx, cy}, zoom, {w, h}};
}

Json encodeEndpoint(const LiveEndpoint& e) {
    Json j{{"key", e.key}, {"candidates", e.candidates}};
    if (e.v)
        j["v"] = *e.v;
    if (e.caps)
        j["caps"] = *e.caps;
    return j;
}

LiveEndpoint decodeEndpoint(const Json& j, const std::string& path) {
    object(j, path);
    LiveEndpoint e;
    e.key = string(required(j, "key", path), path + "/key");
    const Json& list = required(j, "candidates", path);
    if (!list.is_array())
        fail(DecodingErrorKind::typeMismatch, path + "/candidates",
             "Expected Array, found " + std::string(jsonTypeName(list)));
    for (const Json& c : list)
        e.candidates.push_back(string(c, path + "/candidates"));
    if (const Json* v = member(j, "v"))
        e.v = integer<std::int64_t>(*v, path + "/v");
    if (const Json* caps = member(j, "caps"))
        e.caps = integer<std::int64_t>(*caps, path + "/caps");
    return e;
}

Json encodePresenceJson(const PresenceState& s) {
    Json j{{"name", s.name}, {"selection", Json::array()}};
    for (NodeID id : s.selection)
        j["selection"].push_back(id.raw);
    if (s.page)
        j["page"] = s.page->raw;
    if (s.cursor)
        j["cursor"] = {finite(s.cursor->x, "cursor"), finite(s.cursor->y, "cursor")};
    if (s.view)
        j["view"] = encodeView(*s.view);
    if (s.live)
        j["live"] = encodeEndpoint(*s.live);
    if (s.following)
        j["following"] = *s.following;
    if (s.user)
        j["user"] = *s.user;
    if (s.profile)
        j["profile"] = *s.profile;
    return j;
}

PresenceState decodePresenceJson(const Json& j) {
    const std::string path;
    object(j, path);
    PresenceState s;
    // Another participant wrote it: every reader after this one keeps no more of it than this.
    s.name = std::string(utf8Prefix(string(required(j, "name", path), "name"), kReadTextCodePoints));
    const Json& selection = required(j, "selection", path);
    if (!selection.is_array())
        fail(DecodingErrorKind::typeMismatch, "selection",
             "Expected Array, found " + std::string(jsonTypeName(selection)));
    for (const Json& id : selection)
        s.selection.emplace_back(integer<std::uint64_t>(id, "selection"));
    if (const Json* page = member(j, "page"))
        s.page = NodeID(integer<std::uint64_t>(*page, "page"));
    if (const Json* cursor = member(j, "cursor")) {
        const auto [x, y] = pair(*cursor, "cursor");
        s.cursor = Point{x, y};
    }
    if (const Json* view = member(j, "view"))
        s.view = decodeView(*view, "view");
    if (const Json* live = member(j, "live"))
        s.live = decodeEndpoint(*live, "live");
    if (const Json* following = member(j, "following"))
        s.following = integer<std::uint32_t>(*following, "following");
    if (const Json* user = member(j, "user"))
        s.user = string(*user, "user");
    if (const Json* profile = member(j, "profile"))
        s.profile = integer<std::int64_t>(*profile, "profile");
    return s;
}

Json parse(std::string_view text) {
    try {
        return parseJson(text);
    } catch (const DecodingError&) {
        throw;
    } catch (const std::exception& e) {
        fail(DecodingErrorKind::dataCorrupted, "", "The given data was not valid JSON.");
    }
}

} // namespace

std::string encodePresence(const PresenceState& state) {
    return writeJson(encodePresenceJson(state));
}

PresenceState decodePresence(std::string_view json) {
    return decodePresenceJson(parse(json));
}

std::string encodeLiveEvent(const LiveEvent& event) {
    Json j;
    if (const auto* batch = std::get_if<SyncBatch>(&event.value)) {
        j["batch"] = Json{{"_0", encodeJson(*batch)}};
    } else {
        const auto& end = std::get<LiveEvent::PreviewEnd>(event.value);
        j["previewEnd"] = end.stamp ? Json{{"_0", encodeJson(*end.stamp)}} : Json::object();
    }
    return writeJson(j);
}

LiveEvent decodeLiveEvent(std::string_view json) {
    const Json j = parse(json);
    object(j, "");
    const bool hasBatch = j.contains("batch");
    const bool hasEnd = j.contains("previewEnd");
    if (hasBatch == hasEnd)
        fail(DecodingErrorKind::typeMismatch, "", "Invalid number of keys found, expected one.");
    if (hasBatch) {
        const Json& payload = object(j["batch"], "batch");
        return {decodeJson<SyncBatch>(required(payload, "_0", "batch"))};
    }
    const Json& payload = object(j["previewEnd"], "previewEnd");
    LiveEvent::PreviewEnd end;
    if (const Json* stamp = member(payload, "_0"))
        end.stamp = decodeJson<SyncStamp>(*stamp);
    return {end};
}

} // namespace pelto
