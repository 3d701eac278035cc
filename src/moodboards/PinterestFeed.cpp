#include "moodboards/PinterestFeed.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

#include <array>

namespace pelto {

namespace {

// Replacement text one feed may take in from entities, in characters.
constexpr int entityLimit = 1 << 16;

struct Raw {
    std::string title;
    std::string link;
    std::string guid;
    std::string description;
};

std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::optional<MoodboardRemoteItem> convert(const Raw& raw, const std::string& imageHost) {
    const std::size_t src = raw.description.find("src=\"");
    if (src == std::string::npos)
        return std::nullopt;
    const std::size_t start = src + 5;
    const std::size_t end = raw.description.find('"', start);
    if (end == std::string::npos)
        return std::nullopt;
    std::string address = raw.description.substr(start, end - start);
    replaceAll(address, "&amp;", "&");
    if (!imageHost.empty() && address.find(imageHost + "/") != std::string::npos) {
        for (const char* size : {"/236x/", "/170x/", "/75x75_RS/", "/150x150/", "/474x/"}) {
            if (address.find(size) != std::string::npos) {
                replaceAll(address, size, "/736x/");
                break;
            }
        }
    }
    if (!MoodboardWeb::isWebAddress(address))
        return std::nullopt;
    const std::string& source = raw.link.empty() ? raw.guid : raw.link;
    const std::string id = PinterestFeed::pinID(source);
    if (id.empty())
        return std::nullopt;
    return MoodboardRemoteItem{id, raw.title, source, address};
}

} // namespace

std::string PinterestFeed::pinID(const std::string& link) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= link.size()) {
        const std::size_t end = std::min(link.find('/', start), link.size());
        if (end > start)
            pieces.push_back(link.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == "pin")
            return i + 1 < pieces.size() ? pieces[i + 1] : link;
    }
    return link;
}

namespace {

// The feed's bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, when the feed is UTF-8
// (it declares no other encoding): one bad byte in one pin's text must not cost the whole board, and
// the XML reader refuses the whole document for it.
QByteArray readableText(const MoodboardBytes& data) {
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const QByteArray head = bytes.left(200).toLower();
    if (head.startsWith("<?xml")) {
        const qsizetype end = head.indexOf("?>");
        const QByteArray declaration = head.left(end < 0 ? head.size() : end);
        const qsizetype at = declaration.indexOf("encoding");
        if (at >= 0) {
            const QByteArray rest = declaration.mid(at);
            if (!rest.contains("utf-8") && !rest.contains("utf8"))
                return bytes;
        }
    }
    return QString::fromUtf8(bytes).toUtf8();
}

} // namespace

std::optional<PinterestFeed> PinterestFeed::parse(const MoodboardBytes& data, const std::string& imageHost) {
    QXmlStreamReader reader(readableText(data));
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(entityLimit);
    std::string channelTitle;
    std::vector<Raw> items;
    std::optional<Raw> current;
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.qualifiedName() == QStringLiteral("item"))
                current = Raw{};
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = reader.qualifiedName();
            const std::string value = trimmed(text);
            if (name == QStringLiteral("item") && current) {
                items.push_back(std::move(*current));
                current.reset();
            } else if (current) {
                if (name == QStringLiteral("title"))
                    current->title = value;
                else if (name == QStringLiteral("link"))
                    current->link = value;
                else if (name == QStringLiteral("guid"))
                    current->guid = value;
                else if (name == QStringLiteral("description"))
                    current->description = value;
            } else if (name == QStringLiteral("title") && channelTitle.empty()) {
                channelTitle = value;
            }
            text.clear();
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    PinterestFeed feed;
    feed.title = trimmed(QString::fromStdString(channelTitle));
    for (const Raw& raw : items)
        if (std::optional<MoodboardRemoteItem> item = convert(raw, imageHost))
            feed.items.push_back(std::move(*item));
    return feed;
}

namespace MoodboardWeb {

std::string pinterestFeedURL(const PinterestSettings& settings, const std::string& board) {
    std::string path;
    std::size_t start = 0;
    while (start <= board.size()) {
        const std::size_t end = std::min(board.find('/', start), board.size());
        if (end > start) {
            if (!path.empty())
                path += "/";
            path += QUrl::toPercentEncoding(QString::fromStdString(board.substr(start, end - start)))
                        .toStdString();
        }
        start = end + 1;
    }
    return settings.site + "/" + path + ".rss";
}

void pinterest(QNetworkAccessManager& network, const PinterestSettings& settings, const MoodboardLink& link,
               QObject* context, std::function<void(MoodboardResult<MoodboardBoard>)> done) {
    get(network, {pinterestFeedURL(settings, link.board), pageTimeout, std::nullopt, maxPageBytes}, context,
        [link, host = settings.imageHost, done = std::move(done)](MoodboardResult<MoodboardBytes> reply) {
            if (const auto* error = std::get_if<MoodboardError>(&reply)) {
                done(*error);
                return;
            }
            const std::optional<PinterestFeed> feed =
                PinterestFeed::parse(std::get<MoodboardBytes>(reply), host);
            if (!feed) {
                done(MoodboardError::unreadable);
                return;
            }
            MoodboardBoard board;
            board.link = link;
            board.title = feed->title.empty() ? link.board : feed->title;
            board.items = feed->items;
            board.complete = false;
            done(std::move(board));
        });
}

void resolveShortLink(QNetworkAccessManager& network, const PinterestSettings& settings,
                      const std::string& shortLink, QObject* context,
                      std::function<void(MoodboardResult<MoodboardLink>)> done) {
    const QUrl given(QString::fromStdString(shortLink), QUrl::StrictMode);
    QUrl target(QString::fromStdString(settings.shortLinks), QUrl::StrictMode);
    if (!given.isValid() || !target.isValid() || !isWebAddress(shortLink)) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(MoodboardError::notABoard); }, Qt::QueuedConnection);
        return;
    }
    target.setPath(given.path());
    QNetworkRequest request(target);
    request.setTransferTimeout(imageTimeout * 1000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    QNetworkReply* reply = network.head(request);
    auto answered = std::make_shared<bool>(false);
    auto finish = std::make_shared<std::function<void(MoodboardResult<MoodboardLink>)>>(std::move(done));
    const auto board = [](const QUrl& url) -> std::optional<MoodboardLink> {
        std::optional<MoodboardLink> link =
            MoodboardLink::parse(url.toString(QUrl::FullyEncoded).toStdString());
        if (link && link->service == MoodboardService::pinterest && !link->shortLink)
            return link;
        return std::nullopt;
    };
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, answered, finish, board, guard](const QUrl& to) {
                         if (std::optional<MoodboardLink> link = board(to)) {
                             *answered = true;
                             reply->abort();
                             if (guard)
                                 (*finish)(*link);
                             return;
                         }
                         if (to.scheme() == QStringLiteral("https") || to.scheme() == QStringLiteral("http"))
                             Q_EMIT reply->redirectAllowed();
                         else
                             reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, answered, finish, board] {
        reply->deleteLater();
        if (*answered)
            return;
        if (std::optional<MoodboardLink> link = board(reply->url())) {
            (*finish)(*link);
            return;
        }
        const bool transport = reply->error() != QNetworkReply::NoError &&
                               !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        (*finish)(transport && reply->error() != QNetworkReply::OperationCanceledError
                      ? MoodboardError::offline
                      : MoodboardError::notABoard);
    });
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
}

} // namespace MoodboardWeb
} // namespace pelto
