#include "cloud/InviteService.h"

#include "cloud/CloudCrypto.h"
#include "cloud/EmailInvites.h"
#include "services/InviteServerAddress.h"
#include "core/coding/Json.h"
#include "services/SettingsStore.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace pelto {

namespace {

const char* kOffline =
    "No connection to the invitation service. Check the internet connection and try again.";
const char* kNotUnderstood =
    "The invitation service answered something Pelto does not understand. Update Pelto and try again.";

// Whatever a caller passes, only a token goes into a request: nothing else reaches the service.
void requireToken(const std::string& token) {
    if (!InviteService::isToken(token))
        throw InviteService::Problem("invalid", "This invitation link is not complete. Ask for a new one.");
}

bool isLoopback(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

using Json = nlohmann::json;

Json parseAnswer(const std::string& body) {
    auto j = parseJsonBounded(body).value_or(Json(Json::value_t::discarded));
    if (j.is_discarded() || !j.is_object())
        throw InviteService::Problem("server", kNotUnderstood);
    return j;
}

std::string requiredString(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        throw InviteService::Problem("server", kNotUnderstood);
    return it->get<std::string>();
}

std::optional<std::string> optionalString(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw InviteService::Problem("server", kNotUnderstood);
    return it->get<std::string>();
}

InviteService::Status statusFrom(const std::string& body) {
    Json j = parseAnswer(body);
    return {requiredString(j, "state"), requiredString(j, "file"),     requiredString(j, "inviter"),
            optionalString(j, "role"),  optionalString(j, "shareURL"), optionalString(j, "message")};
}

std::string base64url(const std::string& bytes) {
    std::string s = QByteArray::fromStdString(bytes).toBase64().toStdString();
    for (auto& c : s) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    std::erase(s, '=');
    return s;
}

} // namespace

InviteService::InviteService(SettingsStore& settings, std::filesystem::path keyFile)
    : settings_(settings), keyFile_(std::move(keyFile)),
      serverSetting_(settings.string("PeltoInviteServer")) {
    // Writes to the settings happen on the main thread, and so does this copy's update.
    settingWatch_ =
        QObject::connect(&settings_, &SettingsStore::changed, &settings_, [this](const QString& key) {
            if (key != QLatin1String("PeltoInviteServer"))
                return;
            auto value = settings_.string("PeltoInviteServer");
            std::lock_guard lock(mutex_);
            serverSetting_ = std::move(value);
        });
}

InviteService::~InviteService() {
    QObject::disconnect(settingWatch_);
}

std::string InviteService::server() const {
    const std::string candidate = inviteServerAddress([this] {
        std::lock_guard lock(mutex_);
        return serverSetting_;
    }());
    const QUrl url(QString::fromStdString(candidate));
    const bool secure = url.scheme() == "https" || (url.scheme() == "http" && isLoopback(url.host()));
    if (!secure || url.host().isEmpty())
        throw Problem("insecure", "The invitation service must be reached over https.");
    return candidate;
}

std::string InviteService::ownerKey() {
    // Held across the read and the making: two first uses at once must not make two keys.
    std::lock_guard lock(mutex_);
    if (!cached_)
        cached_ = readOrMakeKey();
    return *cached_;
}

std::string InviteService::readOrMakeKey() {
    auto read = [this]() -> std::optional<std::string> {
        std::ifstream in(keyFile_);
        std::string key;
        if (in && std::getline(in, key) && key.size() == 43)
            return key;
        return std::nullopt;
    };
    if (auto key = read())
        return *key;
    // A failing random source ends here with an error, never with a weaker key.
    const std::string key = base64url(CloudCrypto::randomBytes(32));
    std::filesystem::create_directories(keyFile_.parent_path());
    const std::string temp = keyFile_.string() + "." + CloudCrypto::hex(CloudCrypto::randomBytes(8)) + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Error("The invitation key could not be stored.");
    ::fchmod(fd, 0600);
    const std::string line = key + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A link, unlike a rename, never replaces a key that another copy of the program made meanwhile:
    // the one that lost reads the winner's key back.
    bool kept = written && ::link(temp.c_str(), keyFile_.c_str()) == 0;
    if (!kept && written && errno == EEXIST) {
        if (auto existing = read()) {
            std::remove(temp.c_str());
            return *existing;
        }
        // What is there is no key (a damaged file): this one replaces it.
        kept = std::rename(temp.c_str(), keyFile_.c_str()) == 0;
    }
    std::remove(temp.c_str());
    if (!kept)
        throw Error("The invitation key could not be stored.");
    return key;
}

std::string InviteService::call(const char* method, const std::string& path,
                                const std::optional<std::string>& body, bool owner) {
    QUrl url(QString::fromStdString(server()));
    QString basePath = url.path();
    while (basePath.endsWith('/'))
        basePath.chop(1);
    url.setPath(basePath + QString::fromStdString(path));
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    // A redirect could carry the bearer key to another host: none is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (owner)
        request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(ownerKey()));

    QNetworkAccessManager manager;
    QNetworkReply* reply = body ? manager.sendCustomRequest(request, method, QByteArray::fromStdString(*body))
                                : manager.sendCustomRequest(request, method);
    QEventLoop loop;
    QByteArray answer;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        answer += reply->readAll();
        if (static_cast<std::size_t>(answer.size()) > maxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (!tooLarge)
        answer += reply->readAll();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const auto error = reply->error();
    reply->deleteLater();
    if (tooLarge)
        throw Problem("server", kNotUnderstood);
    if (status == 0 && error != QNetworkReply::NoError)
        throw Problem("offline", kOffline);
    if (status >= 200 && status <= 299)
        return answer.toStdString();
    auto failure = parseJsonBounded(answer.toStdString()).value_or(Json());
    if (failure.is_object() && failure.contains("error") && failure["error"].is_string() &&
        failure.contains("message") && failure["message"].is_string())
        throw Problem(failure["error"].get<std::string>(), failure["message"].get<std::string>());
    throw Problem("server", "The invitation service did not answer properly (" + std::to_string(status) +
                                "). Try again later.");
}

InviteService::Sent InviteService::send(const std::string& email, const std::string& inviter,
                                        const std::string& file, bool canEdit, const std::string& project,
                                        const std::optional<std::string>& shareURL) {
    Json body{{"email", email},
              {"inviter", inviter},
              {"file", file},
              {"role", canEdit ? "edit" : "view"},
              {"project", project}};
    if (shareURL)
        body["shareURL"] = withoutTitle(*shareURL);
    Json answer = parseAnswer(call("POST", "/v1/invites", body.dump(), true));
    Sent sent{requiredString(answer, "id"), std::nullopt};
    if (auto link = answer.find("link"); link != answer.end() && link->is_string()) {
        const QUrl parsed(QString::fromStdString(link->get<std::string>()), QUrl::StrictMode);
        if (parsed.isValid() && !parsed.scheme().isEmpty())
            sent.link = link->get<std::string>();
    }
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The settings are the main thread's: the moment is recorded there (at once when this is it).
    QMetaObject::invokeMethod(&settings_,
                              [&settings = settings_, now] { EmailInvites::markSent(now, settings); });
    return sent;
}

std::vector<InviteService::Redeemed> InviteService::redeemed() {
    Json answer = parseAnswer(call("GET", "/v1/pending", std::nullopt, true));
    auto invites = answer.find("invites");
    if (invites == answer.end() || !invites->is_array())
        throw Problem("server", kNotUnderstood);
    std::vector<Redeemed> out;
    for (const auto& i : *invites) {
        if (!i.is_object())
            throw Problem("server", kNotUnderstood);
        out.push_back({requiredString(i, "id"), requiredString(i, "email"), requiredString(i, "role"),
                       requiredString(i, "project"), requiredString(i, "user")});
    }
    return out;
}

void InviteService::done(const std::string& id, const std::string& shareURL) {
    Json body{{"id", id}, {"shareURL", withoutTitle(shareURL)}};
    requiredString(parseAnswer(call("POST", "/v1/done", body.dump(), true)), "state");
}

void InviteService::cancel(const std::string& id, const std::optional<std::string>& reason) {
    Json body{{"id", id}};
    if (reason)
        body["reason"] = *reason;
    requiredString(parseAnswer(call("POST", "/v1/cancel", body.dump(), true)), "state");
}

InviteService::Status InviteService::redeem(const std::string& token, const std::string& user) {
    requireToken(token);
    return statusFrom(call("POST", "/v1/redeem", Json{{"token", token}, {"user", user}}.dump(), false));
}

InviteService::Status InviteService::status(const std::string& token) {
    requireToken(token);
    return statusFrom(call("POST", "/v1/status", Json{{"token", token}}.dump(), false));
}

bool InviteService::isToken(std::string_view text) {
    if (text.size() < 16 || text.size() > 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::optional<std::string> InviteService::token(const std::string& text) {
    // The token is the link's whole path as written. A parsed path would decode escapes first, so
    // "%2e%2e%2f" or a further segment in front would leave a well-formed last segment behind it.
    constexpr std::string_view prefix = "pelto://invite/";
    if (text.size() < prefix.size())
        return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return std::nullopt;
    std::string_view rest = std::string_view(text).substr(prefix.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!isToken(rest))
        return std::nullopt;
    return std::string(rest);
}

std::string InviteService::withoutTitle(const std::string& text) {
    QUrl url(QString::fromStdString(text));
    if (!url.isValid())
        return text;
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace pelto
