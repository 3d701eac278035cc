#include "services/PathRewrite.h"

#include "services/SettingTexts.h"
#include "services/SettingsStore.h"

#include <QString>
#include <QUrl>

namespace pelto {

namespace {

std::string withoutTrailingSlash(std::string text) {
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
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
    std::vector<std::string> olds;
    for (const auto& [old, now] : all)
        olds.push_back(old);
    for (const std::string& key : store.keys()) {
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Most values name none of the moved paths; seeing that in the stored text spares decoding
        // them, which after every item of a long move was most of its time (a large map of shared
        // files is decoded whole each time).
        if (!store.mayHold(key, olds))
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
