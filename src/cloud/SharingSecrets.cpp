#include "cloud/SharingSecrets.h"

#include "base/Nesting.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

namespace pelto {

namespace {

using SecretAttributes = QMap<QString, QString>;

/// The entries of the secret file; none when it is missing, unreadable, not the user's alone, or not
/// an object.
std::optional<QJsonObject> secretFileEntries(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? std::optional<QJsonObject>(QJsonObject{}) : std::nullopt;
    struct stat info {};
    QByteArray bytes;
    const bool trusted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                         (info.st_mode & 077) == 0 && info.st_size < 1024 * 1024;
    if (trusted) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ::close(fd);
                return std::nullopt;
            }
            bytes.append(buffer, n);
        }
    }
    ::close(fd);
    if (!trusted ||
        !jsonNestsWithin(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

bool secretFileStore(const std::filesystem::path& file, const QJsonObject& entries) {
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder, error);
    if (error || ::chmod(folder.c_str(), 0700) != 0)
        return false;
    const std::filesystem::path temporary = file.string() + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool ok = written == bytes.size() && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

constexpr const char* secretsService = "org.freedesktop.secrets";
constexpr const char* secretsPath = "/org/freedesktop/secrets";
constexpr const char* secretsServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* secretsItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* secretsCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr int secretsTimeoutMs = 5000;

QDBusMessage secretsCall(const QString& path, const char* interface, const char* method,
                         const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(secretsService), path,
                                                          QString::fromLatin1(interface),
                                                          QString::fromLatin1(method));
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, secretsTimeoutMs);
}

SecretAttributes secretAttributes(const std::string& account) {
    SecretAttributes attributes;
    attributes.insert(QStringLiteral("application"), QStringLiteral("Pelto"));
    attributes.insert(QStringLiteral("account"), QString::fromStdString(account));
    return attributes;
}

/// The unlocked items for `account`.
QList<QDBusObjectPath> secretItems(const std::string& account) {
    const QDBusMessage reply = secretsCall(QString::fromLatin1(secretsPath), secretsServiceInterface,
                                           "SearchItems", {QVariant::fromValue(secretAttributes(account))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
}

bool secretsNoPrompt(const QDBusMessage& reply, int index) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() <= index)
        return false;
    return qdbus_cast<QDBusObjectPath>(reply.arguments().at(index)).path() == QLatin1String("/");
}

} // namespace

// ---- the file

std::optional<std::string> SecretFile::read(const std::string& account) {
    const std::optional<QJsonObject> entries = secretFileEntries(file_);
    if (!entries)
        return std::nullopt;
    const QJsonValue value = entries->value(QString::fromStdString(account));
    if (!value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

bool SecretFile::write(const std::string& account, const std::string& secret) {
    // An untrusted or unreadable file is replaced rather than added to.
    QJsonObject entries = secretFileEntries(file_).value_or(QJsonObject{});
    entries.insert(QString::fromStdString(account), QString::fromStdString(secret));
    return secretFileStore(file_, entries);
}

bool SecretFile::remove(const std::string& account) {
    std::optional<QJsonObject> entries = secretFileEntries(file_);
    if (!entries)
        return ::unlink(file_.c_str()) == 0;
    if (!entries->contains(QString::fromStdString(account)))
        return true;
    entries->remove(QString::fromStdString(account));
    return secretFileStore(file_, *entries);
}

// ---- the Secret Service

std::unique_ptr<SecretService> SecretService::connect() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    // Only one already running: asking would start a keyring daemon that may then prompt.
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(secretsService)).value())
        return nullptr;
    qDBusRegisterMetaType<SecretAttributes>();
    const QDBusMessage reply =
        secretsCall(QString::fromLatin1(secretsPath), secretsServiceInterface, "OpenSession",
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return nullptr;
    const QString session = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    if (session.isEmpty())
        return nullptr;
    return std::unique_ptr<SecretService>(new SecretService(session.toStdString()));
}

SecretService::~SecretService() {
    (void)secretsCall(QString::fromStdString(session_), "org.freedesktop.Secret.Session", "Close", {});
}

std::optional<std::string> SecretService::read(const std::string& account) {
    for (const QDBusObjectPath& item : secretItems(account)) {
        const QDBusMessage reply = secretsCall(item.path(), secretsItemInterface, "GetSecret",
                                               {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(session_)))});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QDBusArgument secret = qvariant_cast<QDBusArgument>(reply.arguments().at(0));
        QDBusObjectPath session;
        QByteArray parameters, value;
        QString contentType;
        secret.beginStructure();
        secret >> session >> parameters >> value >> contentType;
        secret.endStructure();
        return value.toStdString();
    }
    return std::nullopt;
}

bool SecretService::write(const std::string& account, const std::string& secret) {
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                      QStringLiteral("Pelto sharing account ") + QString::fromStdString(account));
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(secretAttributes(account)));
    QDBusArgument value;
    value.beginStructure();
    value << QDBusObjectPath(QString::fromStdString(session_)) << QByteArray()
          << QByteArray::fromStdString(secret) << QStringLiteral("text/plain");
    value.endStructure();
    const QDBusMessage reply =
        secretsCall(QStringLiteral("/org/freedesktop/secrets/aliases/default"), secretsCollectionInterface,
                    "CreateItem", {properties, QVariant::fromValue(value), true});
    return secretsNoPrompt(reply, 1) &&
           qdbus_cast<QDBusObjectPath>(reply.arguments().at(0)).path() != QLatin1String("/");
}

bool SecretService::remove(const std::string& account) {
    bool ok = true;
    for (const QDBusObjectPath& item : secretItems(account))
        ok = secretsNoPrompt(secretsCall(item.path(), secretsItemInterface, "Delete", {}), 0) && ok;
    return ok;
}

// ---- both

std::optional<std::string> SecretChain::read(const std::string& account) {
    if (first_)
        if (auto secret = first_->read(account))
            return secret;
    return fallback_->read(account);
}

bool SecretChain::write(const std::string& account, const std::string& secret) {
    if (first_ && first_->write(account, secret)) {
        // No copy stays behind in the file once the service holds it.
        (void)fallback_->remove(account);
        return true;
    }
    return fallback_->write(account, secret);
}

bool SecretChain::remove(const std::string& account) {
    const bool first = !first_ || first_->remove(account);
    return fallback_->remove(account) && first;
}

std::filesystem::path SharingSecrets::fileIn(const std::filesystem::path& dataHome) {
    return dataHome / "pelto" / "secrets" / "sharing-passwords.json";
}

std::unique_ptr<SecretKeeper> SharingSecrets::keeper(const std::filesystem::path& dataHome) {
    return std::make_unique<SecretChain>(SecretService::connect(),
                                         std::make_unique<SecretFile>(fileIn(dataHome)));
}

} // namespace pelto
