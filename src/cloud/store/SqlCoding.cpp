#include "cloud/store/SqlBackend.h"

#include "base/Nesting.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cstdint>

namespace pelto::cloud {

const char* toString(CloudErrorCode code) {
    switch (code) {
    case CloudErrorCode::internalError:
        return "internalError";
    case CloudErrorCode::partialFailure:
        return "partialFailure";
    case CloudErrorCode::networkUnavailable:
        return "networkUnavailable";
    case CloudErrorCode::networkFailure:
        return "networkFailure";
    case CloudErrorCode::serviceUnavailable:
        return "serviceUnavailable";
    case CloudErrorCode::requestRateLimited:
        return "requestRateLimited";
    case CloudErrorCode::zoneBusy:
        return "zoneBusy";
    case CloudErrorCode::notAuthenticated:
        return "notAuthenticated";
    case CloudErrorCode::permissionFailure:
        return "permissionFailure";
    case CloudErrorCode::unknownItem:
        return "unknownItem";
    case CloudErrorCode::invalidArguments:
        return "invalidArguments";
    case CloudErrorCode::serverRecordChanged:
        return "serverRecordChanged";
    case CloudErrorCode::changeTokenExpired:
        return "changeTokenExpired";
    case CloudErrorCode::zoneNotFound:
        return "zoneNotFound";
    case CloudErrorCode::userDeletedZone:
        return "userDeletedZone";
    case CloudErrorCode::quotaExceeded:
        return "quotaExceeded";
    case CloudErrorCode::limitExceeded:
        return "limitExceeded";
    case CloudErrorCode::assetFileNotFound:
        return "assetFileNotFound";
    }
    return "internalError";
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw Error("The system's random source failed.");
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : buffer) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// ---- field coding

std::string encodeFields(const std::map<std::string, FieldValue>& fields) {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [key, value] : fields) {
        nlohmann::json entry = nlohmann::json::array();
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    entry = {0, v};
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    entry = {1, v};
                else if constexpr (std::is_same_v<T, double>)
                    entry = {2, v};
                else if constexpr (std::is_same_v<T, Bytes>)
                    entry = {3,
                             nlohmann::json::binary(std::vector<std::uint8_t>(v.data.begin(), v.data.end()))};
                else if constexpr (std::is_same_v<T, Date>)
                    entry = {4, v.seconds};
                else
                    entry = {5, v.file.string()}; // the content hash, once stored
            },
            value);
        map[key] = std::move(entry);
    }
    auto cbor = nlohmann::json::to_cbor(map);
    return std::string(cbor.begin(), cbor.end());
}

std::optional<std::map<std::string, FieldValue>> decodeFields(std::string_view blob) {
    // The form is a map of [kind, value], two levels: anything deeper is refused before the library,
    // whose reader recurses once a level, builds a tree of it.
    if (!cborNestsWithin(blob, 2))
        return std::nullopt;
    const nlohmann::json map = nlohmann::json::from_cbor(blob.begin(), blob.end(), /*strict=*/true,
                                                         /*allow_exceptions=*/false);
    if (!map.is_object())
        return std::nullopt;
    std::map<std::string, FieldValue> out;
    for (const auto& [key, entry] : map.items()) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_unsigned())
            return std::nullopt;
        const nlohmann::json& value = entry[1];
        switch (entry[0].get<std::uint64_t>()) {
        case 0:
            if (!value.is_string())
                return std::nullopt;
            out[key] = value.get<std::string>();
            break;
        case 1:
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                return std::nullopt;
            if (!value.is_number_integer())
                return std::nullopt;
            out[key] = value.get<std::int64_t>();
            break;
        case 2:
            if (!value.is_number())
                return std::nullopt;
            out[key] = value.get<double>();
            break;
        case 3: {
            if (!value.is_binary())
                return std::nullopt;
            const auto& bin = value.get_binary();
            out[key] = Bytes{std::string(bin.begin(), bin.end())};
            break;
        }
        case 4:
            if (!value.is_number())
                return std::nullopt;
            out[key] = Date{value.get<double>()};
            break;
        case 5:
            if (!value.is_string())
                return std::nullopt;
            out[key] = Asset{value.get<std::string>()};
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// ---- rows and transactions

std::int64_t sql::Row::integer(std::size_t i) const {
    const Value& v = values.at(i);
    if (auto* n = std::get_if<std::int64_t>(&v))
        return *n;
    if (auto* d = std::get_if<double>(&v))
        return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v))
        return std::stoll(*s);
    return 0;
}

double sql::Row::real(std::size_t i) const {
    const Value& v = values.at(i);
    if (auto* d = std::get_if<double>(&v))
        return *d;
    if (auto* n = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*n);
    if (auto* s = std::get_if<std::string>(&v))
        return std::stod(*s);
    return 0;
}

std::string sql::Row::text(std::size_t i) const {
    return optText(i).value_or("");
}

std::optional<std::string> sql::Row::optText(std::size_t i) const {
    const Value& v = values.at(i);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* b = std::get_if<Bytes>(&v))
        return b->data;
    if (auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    return std::nullopt;
}

std::string sql::Row::blob(std::size_t i) const {
    return text(i);
}

sql::Transaction::Transaction(Connection& db, bool write) : db_(db) {
    db_.script(db_.beginStatement(write));
}

sql::Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.script("ROLLBACK");
        } catch (...) {
        }
    }
}

void sql::Transaction::commit() {
    db_.script("COMMIT");
    done_ = true;
}

sql::Savepoint::Savepoint(Connection& db) : db_(db) {
    db_.script("SAVEPOINT item");
}

sql::Savepoint::~Savepoint() {
    if (!done_) {
        try {
            db_.script("ROLLBACK TO SAVEPOINT item");
            db_.script("RELEASE SAVEPOINT item");
        } catch (...) {
        }
    }
}

void sql::Savepoint::release() {
    db_.script("RELEASE SAVEPOINT item");
    done_ = true;
}

} // namespace pelto::cloud
