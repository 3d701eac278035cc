#include "services/InviteServerAddress.h"

#include <QUrl>

#include <cstdlib>

namespace pelto {

std::string inviteServerAddress(const std::optional<std::string>& setting) {
    if (const char* env = std::getenv("PELTO_INVITE_SERVER");
        env && QUrl(env, QUrl::StrictMode).isValid() && !QUrl(env).scheme().isEmpty())
        return env;
    if (setting && QUrl(QString::fromStdString(*setting)).isValid())
        return *setting;
    return defaultInviteServer;
}

std::string inviteServerLink(const std::optional<std::string>& setting, const std::string& path) {
    QUrl url(QString::fromStdString(inviteServerAddress(setting)));
    QString base = url.path();
    while (base.endsWith('/'))
        base.chop(1);
    url.setPath(base + QString::fromStdString(path));
    return url.toString().toStdString();
}

} // namespace pelto
