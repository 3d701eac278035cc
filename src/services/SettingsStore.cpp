#include "services/SettingsStore.h"

#include "base/Nesting.h"

#include <QByteArray>
#include <QDebug>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string_view>

namespace pelto {

namespace {

using Json = nlohmann::json;

Json toJson(const SettingValue& value);

struct ToJson {
    Json operator()(bool v) const { return {{"bool", v}}; }
    Json operator()(std::int64_t v) const { return {{"int", v}}; }
    Json operator()(double v) const {
        // JSON has no infinities; keep them as text so a stored value reads back as it was written.
        if (std::isnan(v))
            return {{"real", "nan"}};
        if (std::isinf(v))
            return {{"real", v > 0 ? "inf" : "-inf"}};
        return {{"real", v}};
    }
    Json operator()(const std::string& v) const { return {{"text", v}}; }
    Json operator()(const SettingDate& v) const { return {{"date", v.seconds}}; }
    Json operator()(const SettingData& v) const {
        const QByteArray bytes(v.bytes.data(), static_cast<qsizetype>(v.bytes.size()));
        return {{"data", bytes.toBase64().toStdString()}};
    }
    Json operator()(const SettingArray& v) const {
        Json out = Json::array();
        for (const SettingValue& element : v)
            out.push_back(toJson(element));
        return {{"array", out}};
    }
    Json operator()(const SettingDictionary& v) const {
        Json out = Json::object();
        for (const auto& [key, element] : v)
            out[key] = toJson(element);
        return {{"dict", out}};
    }
};

Json toJson(const SettingValue& value) {
    return std::visit(ToJson{}, value.value);
}

// Arrays and dictionaries nest a few levels in every value the application writes; the bound keeps a
// damaged or hostile value from overflowing the stack of this recursive reader.
constexpr int maxValueNesting = 64;

struct TooDeep {};

std::optional<SettingValue> fromJson(const Json& json, int depth = 0) {
    if (depth > maxValueNesting)
        throw TooDeep{};
    if (!json.is_object() || json.size() != 1)
        return std::nullopt;
    // The items view yields proxies by value: they must not outlive the statement.
    const auto first = json.begin();
    const std::string& tag = first.key();
    const Json& body = first.value();
    if (tag == "bool" && body.is_boolean())
        return SettingValue(body.get<bool>());
    if (tag == "int" && body.is_number_integer())
        return SettingValue(body.get<std::int64_t>());
    if (tag == "real" && body.is_number())
        return SettingValue(body.get<double>());
    if (tag == "real" && body.is_string()) {
        const std::string text = body.get<std::string>();
        if (text == "nan")
            return SettingValue(std::numeric_limits<double>::quiet_NaN());
        if (text == "inf" || text == "-inf")
            return SettingValue(text == "inf" ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (tag == "text" && body.is_string())
        return SettingValue(body.get<std::string>());
    if (tag == "date" && body.is_number())
        return SettingValue(SettingDate{body.get<double>()});
    if (tag == "data" && body.is_string()) {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(body.get<std::string>()));
        return SettingValue(SettingData{bytes.toStdString()});
    }
    if (tag == "array" && body.is_array()) {
        SettingArray out;
        for (const Json& element : body) {
            std::optional<SettingValue> value = fromJson(element, depth + 1);
            if (!value)
                return std::nullopt;
            out.push_back(std::move(*value));
        }
        return SettingValue(std::move(out));
    }
    if (tag == "dict" && body.is_object()) {
        SettingDictionary out;
        for (const auto& [key, element] : body.items()) {
            std::optional<SettingValue> value = fromJson(element, depth + 1);
            if (!value)
                return std::nullopt;
            out.emplace(key, std::move(*value));
        }
        return SettingValue(std::move(out));
    }
    return std::nullopt;
}

template <class T> std::optional<T> typed(const std::optional<SettingValue>& value) {
    if (value)
        if (const T* v = value->as<T>())
            return *v;
    return std::nullopt;
}

/// Whether `text` may hold one of `texts`. They are found only as their own bytes: a text with any
/// escape in it (JSON may spell "/" as "\\/" or any letter as "\\u....") counts as holding one.
bool mayHoldBytes(std::string_view text, const std::vector<std::string>& texts) {
    if (text.find('\\') != std::string_view::npos)
        return true;
    for (const std::string& wanted : texts)
        if (!wanted.empty() && text.find(wanted) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QStringLiteral("Pelto"), QStringLiteral("Pelto"))) {}

SettingsStore::SettingsStore(const std::string& path, QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::encode(const SettingValue& value) {
    return toJson(value).dump();
}

std::string SettingsStore::fileName() const {
    return settings_->fileName().toStdString();
}

std::optional<SettingValue> SettingsStore::decode(const std::string& text) {
    // Each level of a value is two of JSON (its tag's object and its body).
    if (!jsonNestsWithin(text, 2 * maxValueNesting + 2))
        return std::nullopt;
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    try {
        return fromJson(json);
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

std::optional<SettingValue> SettingsStore::value(const std::string& key) const {
    const QVariant stored = settings_->value(QString::fromStdString(key));
    if (!stored.isValid())
        return std::nullopt;
    const std::string text = stored.toString().toStdString();
    try {
        // Too deep to become a tree (each level of a value is two of JSON): refused like too deep a value.
        if (!jsonNestsWithin(text, 2 * maxValueNesting + 2))
            throw TooDeep{};
        const Json json = Json::parse(text, nullptr, false);
        if (json.is_discarded())
            return SettingValue(text); // written in a plain form by someone else
        if (std::optional<SettingValue> decoded = fromJson(json))
            return decoded;
    } catch (const TooDeep&) {
        // No value the application writes nests this deep: the entry is damaged, and left in place
        // it would fail every start the same way.
        qWarning(
            "Pelto settings: removed the damaged value of \u201c%s\u201d (nested more than %d levels deep)",
            key.c_str(), maxValueNesting);
        settings_->remove(QString::fromStdString(key));
        return std::nullopt;
    }
    return SettingValue(text);
}

std::optional<std::string> SettingsStore::storedText(const std::string& key) const {
    const QVariant stored = settings_->value(QString::fromStdString(key));
    if (!stored.isValid())
        return std::nullopt;
    return stored.toString().toStdString();
}

bool SettingsStore::mayHold(const std::string& key, const std::vector<std::string>& texts) const {
    for (const std::string& wanted : texts)
        for (const unsigned char c : wanted)
            if (c < 0x20 || c == '"' || c == '\\')
                return true; // stored escaped, so not as its own bytes
    const std::optional<std::string> stored = storedText(key);
    if (!stored)
        return false;
    // Data alone is its tagged base64 text, as `encode` writes it: decoded, its bytes are looked at.
    // Data inside a list or a dictionary is not looked into.
    constexpr std::string_view dataOpen = "{\"data\":\"";
    constexpr std::string_view dataClose = "\"}";
    const std::string_view text = *stored;
    if (text.starts_with(dataOpen) && text.ends_with(dataClose) &&
        text.find('"', dataOpen.size()) == text.size() - dataClose.size()) {
        const std::string_view base64 =
            text.substr(dataOpen.size(), text.size() - dataOpen.size() - dataClose.size());
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromRawData(base64.data(), qsizetype(base64.size())));
        return mayHoldBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())), texts);
    }
    if (text.find("{\"data\":") != std::string_view::npos)
        return true;
    return mayHoldBytes(text, texts);
}

void SettingsStore::set(const std::string& key, const SettingValue& value) {
    settings_->setValue(QString::fromStdString(key), QString::fromStdString(encode(value)));
    Q_EMIT changed(QString::fromStdString(key));
}

void SettingsStore::remove(const std::string& key) {
    settings_->remove(QString::fromStdString(key));
    Q_EMIT changed(QString::fromStdString(key));
}

bool SettingsStore::contains(const std::string& key) const {
    return settings_->contains(QString::fromStdString(key));
}

std::vector<std::string> SettingsStore::keys() const {
    std::vector<std::string> out;
    for (const QString& key : settings_->allKeys())
        out.push_back(key.toStdString());
    return out;
}

void SettingsStore::sync() {
    settings_->sync();
}

std::optional<bool> SettingsStore::boolean(const std::string& key) const {
    return typed<bool>(value(key));
}

std::optional<std::int64_t> SettingsStore::integer(const std::string& key) const {
    const std::optional<SettingValue> stored = value(key);
    if (auto v = typed<std::int64_t>(stored))
        return v;
    if (auto v = typed<double>(stored);
        v && std::isfinite(*v) && std::trunc(*v) == *v && std::fabs(*v) < 9.0e18)
        return static_cast<std::int64_t>(*v);
    return std::nullopt;
}

std::optional<double> SettingsStore::number(const std::string& key) const {
    const std::optional<SettingValue> stored = value(key);
    if (auto v = typed<std::int64_t>(stored))
        return static_cast<double>(*v);
    if (auto v = typed<double>(stored); v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

std::optional<std::string> SettingsStore::string(const std::string& key) const {
    return typed<std::string>(value(key));
}
std::optional<SettingDate> SettingsStore::date(const std::string& key) const {
    return typed<SettingDate>(value(key));
}
std::optional<SettingData> SettingsStore::data(const std::string& key) const {
    return typed<SettingData>(value(key));
}
std::optional<SettingArray> SettingsStore::array(const std::string& key) const {
    return typed<SettingArray>(value(key));
}
std::optional<SettingDictionary> SettingsStore::dictionary(const std::string& key) const {
    return typed<SettingDictionary>(value(key));
}

} // namespace pelto
