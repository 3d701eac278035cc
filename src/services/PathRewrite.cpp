#include "services/PathRewrite.h"

#include "services/SettingTexts.h"
#include "services/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string_view>

namespace pelto {

namespace {

std::string withoutTrailingSlash(std::string text) {
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/// Whether `text` may hold one of the old paths. A path is found only as its own bytes: a text with
/// any escape in it (JSON may spell "/" as "\\/" or any letter as "\\u....") counts as holding one.
bool mayHold(std::string_view text, const PathRewrite::Pairs& pairs) {
    if (text.find('\\') != std::string_view::npos)
        return true;
    for (const auto& [old, now] : pairs)
        if (!old.empty() && text.find(old) != std::string_view::npos)
            return true;
    return false;
}

/// Whether a stored value (its text as the store keeps it) may name one of the old paths; false only
/// when it certainly names none. Stored data is base64 inside the tagged text, so a value that is data
/// alone is decoded and looked at; data inside a list or dictionary is not looked into.
bool mayName(const std::string& stored, const PathRewrite::Pairs& pairs) {
    for (const auto& [old, now] : pairs)
        for (const unsigned char c : old)
            if (c < 0x20 || c == '"' || c == '\\')
                return true; // stored escaped, so not as its own bytes
    constexpr std::string_view dataOpen = "{\"data\":\"";
    constexpr std::string_view dataClose = "\"}";
    const std::string_view text = stored;
    if (text.starts_with(dataOpen) && text.ends_with(dataClose) &&
        text.find('"', dataOpen.size()) == text.size() - dataClose.size()) {
        const std::string_view base64 =
            text.substr(dataOpen.size(), text.size() - dataOpen.size() - dataClose.size());
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromRawData(base64.data(), qsizetype(base64.size())));
        return mayHold(std::string_view(bytes.constData(), std::size_t(bytes.size())), pairs);
    }
    if (text.find("{\"data\":") != std::string_view::npos)
        return true;
    return mayHold(text, pairs);
}

} // namespace

PathRewrite::Pairs PathRewrite::pairs(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto standard = [](const std::filesystem::path& p) {
        return withoutTrailingSlash(p.lexically_normal().string());
    };
    auto url = [&](const std::filesystem::path& p) {
        return withoutTrailingSlash(QUrl::fromLocalFile(QString::fromStdString(standard(p)))
                                        .toString(QUrl::FullyEncoded)
                                        .toStdString());
    };
    return {{url(from), url(to)}, {standard(from), standard(to)}};
}

std::string PathRewrite::replace(const std::string& text, const Pairs& pairs) {
    for (const auto& [old, now] : pairs) {
        if (old.empty())
            continue;
        if (text == old)
            return now;
        if (text.size() > old.size() && text.compare(0, old.size(), old) == 0 && text[old.size()] == '/')
            return now + text.substr(old.size());
    }
    return text;
}

SettingValue PathRewrite::rewrite(const SettingValue& value, const Pairs& pairs) {
    return mapSettingTexts(
        value, [&](const std::string& text) { return replace(text, pairs); }, SettingTexts{.keys = true});
}

SettingValue PathRewrite::rewrite(const SettingValue& value, const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
    return rewrite(value, pairs(from, to));
}

void PathRewrite::rewriteSettings(SettingsStore& store, const std::string& prefix,
                                  const std::filesystem::path& from, const std::filesystem::path& to) {
    rewriteSettings(store, prefix, Moves{{from, to}});
}

void PathRewrite::rewriteSettings(SettingsStore& store, const std::string& prefix, const Moves& moves) {
    if (moves.empty())
        return;
    Pairs all;
    for (const auto& [from, to] : moves)
        for (auto& pair : pairs(from, to))
            all.push_back(std::move(pair));
    for (const std::string& key : store.keys()) {
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Most values name none of the moved paths; seeing that in the stored text spares decoding
        // them, which after every item of a long move was most of its time (a large map of shared
        // files is decoded whole each time).
        if (const std::optional<std::string> stored = store.storedText(key);
            !stored || !mayName(*stored, all))
            continue;
        const std::optional<SettingValue> old = store.value(key);
        if (!old)
            continue;
        SettingValue now = rewrite(*old, all);
        if (!(now == *old))
            store.set(key, now);
    }
}

} // namespace pelto
