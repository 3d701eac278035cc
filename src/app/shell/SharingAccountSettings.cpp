#include "app/shell/SharingAccountSettings.h"

#include "cloud/CloudSharing.h"
#include "cloud/SharingSecrets.h"
#include "cloud/livelink/LiveLink.h"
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

/// Whether the session's store is the embedded one in the user's data folder (the choice of the
/// environment, else the saved one; none at all chooses it).
bool keptHere(const SettingsStore& settings) {
    const QByteArray environment = qgetenv("PELTO_CLOUD");
    const std::string choice = !environment.isEmpty()
                                   ? environment.toStdString()
                                   : settings.string(accountStoreKey).value_or(std::string());
    return choice.empty() || choice == "sqlite";
}

} // namespace

SharingAccountSheet::Account SharingAccountSettings::current(const SettingsStore& settings,
                                                             SecretKeeper& secrets, Store store) {
    SharingAccountSheet::Account account;
    account.storeOpen = store == Store::open;
    account.overridden = !qEnvironmentVariableIsEmpty("PELTO_CLOUD");
    account.stunServer = QString::fromStdString(stunServer(settings));
    // The account in use is the session's: what the environment chose, else what is saved.
    const std::optional<std::string> conninfo = CloudSharing::postgresConninfo(settings);
    const auto inUse = conninfo ? cloud::PostgresBackend::signIn(*conninfo) : std::nullopt;
    // What the sheet says of the session's store is what became of it, not only what was chosen.
    if (inUse) {
        const QString login = QString::fromStdString(inUse->login);
        const QString server = QString::fromStdString(inUse->server);
        switch (store) {
        case Store::open:
            account.inUse = QStringLiteral("In use: %1 on %2.").arg(login, server);
            break;
        case Store::refused:
            account.inUse = QStringLiteral("Not signed in: %1 refused %2.").arg(server, login);
            break;
        case Store::notReached:
            account.inUse = QStringLiteral("Not signed in yet: %1 has not answered.").arg(server);
            break;
        }
    } else if (!conninfo && keptHere(settings)) {
        switch (store) {
        case Store::open:
            account.inUse = QStringLiteral("In use: the store in your own data folder on this computer.");
            break;
        case Store::refused:
            account.inUse =
                QStringLiteral("Not in use: the store in your own data folder could not be read.");
            break;
        case Store::notReached:
            account.inUse =
                QStringLiteral("Not open yet: another program holds the store in your own data folder.");
            break;
        }
    }
    std::string choice = settings.string(accountStoreKey).value_or(std::string());
    // Signed in through the environment with nothing saved: the fields show the account in use.
    if (account.overridden && !choice.starts_with(accountPostgresPrefix) && conninfo)
        choice = std::string(accountPostgresPrefix) + *conninfo;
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

std::optional<QString> SharingAccountSettings::save(SettingsStore& settings, SecretKeeper& secrets,
                                                    const SharingAccountSheet::Choice& choice) {
    const QString stun = choice.stunServer.trimmed();
    if (!stun.isEmpty() && !LiveLink::stunServerFrom(stun.toStdString()))
        return QStringLiteral(
            "The STUN server is not a host name with a port, such as stun.example.org:3478.");
    if (const std::optional<QString> problem =
            save(settings, secrets, choice.server, choice.login, choice.password))
        return problem;
    settings.set(stunServerKey, stun.toStdString());
    settings.sync();
    return std::nullopt;
}

std::string SharingAccountSettings::stunServer(const SettingsStore& settings) {
    return settings.string(stunServerKey).value_or(std::string());
}

void SharingAccountSettings::present(QWidget& window, SettingsStore& settings,
                                     const std::filesystem::path& dataHome, Store store) {
    std::shared_ptr<SecretKeeper> secrets = SharingSecrets::keeper(dataHome);
    auto* sheet = new SharingAccountSheet(
        current(settings, *secrets, store),
        [&settings, secrets](const SharingAccountSheet::Choice& choice) {
            return save(settings, *secrets, choice);
        },
        &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace pelto
