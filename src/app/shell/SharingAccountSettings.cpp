#include "app/shell/SharingAccountSettings.h"

#include "cloud/CloudSharing.h"
#include "cloud/SharingSecrets.h"
#include "cloud/store/PostgresBackend.h"
#include "services/SettingsStore.h"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

namespace pelto {

namespace {

constexpr std::string_view accountPostgresPrefix = "postgresql:";
constexpr const char* accountStoreKey = "PeltoCloud";

bool accountHasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

} // namespace

SharingAccountSheet::Account SharingAccountSettings::current(const SettingsStore& settings,
                                                             SecretKeeper& secrets) {
    SharingAccountSheet::Account account;
    account.overridden = !qEnvironmentVariableIsEmpty("PELTO_CLOUD");
    const std::string choice = settings.string(accountStoreKey).value_or(std::string());
    if (!choice.starts_with(accountPostgresPrefix))
        return account;
    const auto signIn = cloud::PostgresBackend::signIn(choice.substr(accountPostgresPrefix.size()));
    if (!signIn)
        return account;
    account.server = QString::fromStdString(signIn->server);
    account.login = QString::fromStdString(signIn->login);
    account.passwordKept =
        signIn->hasPassword ||
        secrets.read(CloudSharing::secretAccount(signIn->server, signIn->login)).has_value();
    return account;
}

std::optional<QString> SharingAccountSettings::save(SettingsStore& settings, SecretKeeper& secrets,
                                                    const QString& server, const QString& login,
                                                    const std::optional<QString>& password) {
    if (server.isEmpty()) {
        settings.set(accountStoreKey, std::string("sqlite"));
        settings.sync();
        return std::nullopt;
    }
    if (accountHasControl(server) || server.contains(QLatin1Char(' ')) || accountHasControl(login))
        return QStringLiteral("The server or account name contains characters that cannot be used.");
    if (login.isEmpty())
        return QStringLiteral("Enter the name of your sharing account.");
    const std::string conninfo = cloud::PostgresBackend::conninfo(server.toStdString(), login.toStdString());
    // The secret's name comes from what the store will read back, so the two always meet.
    const auto signIn = cloud::PostgresBackend::signIn(conninfo);
    if (!signIn)
        return QStringLiteral("The server or account name contains characters that cannot be used.");
    if (password && !secrets.write(CloudSharing::secretAccount(signIn->server, signIn->login),
                                   password->toStdString()))
        return QStringLiteral("The password could not be kept. Nothing was changed.");
    settings.set(accountStoreKey, std::string(accountPostgresPrefix) + conninfo);
    settings.sync();
    return std::nullopt;
}

void SharingAccountSettings::present(QWidget& window, SettingsStore& settings,
                                     const std::filesystem::path& dataHome) {
    std::shared_ptr<SecretKeeper> secrets = SharingSecrets::keeper(dataHome);
    auto* sheet = new SharingAccountSheet(
        current(settings, *secrets),
        [&settings, secrets](const QString& server, const QString& login, const std::optional<QString>& password) {
            return save(settings, *secrets, server, login, password);
        },
        &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace pelto
