#include "moodboards/MoodboardWeb.h"

#include "core/coding/Json.h"

#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <memory>

namespace pelto::MoodboardWeb {

namespace {

MoodboardError transportError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out cancels the reply
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return MoodboardError::offline;
    default:
        return MoodboardError::unreadable;
    }
}

std::string encodedSlug(const std::string& board) {
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(board))).toStdString();
}

struct ArenaRun {
    QNetworkAccessManager* network = nullptr;
    ArenaSettings settings;
    MoodboardLink link;
    QPointer<QObject> context;
    std::function<void(MoodboardResult<MoodboardBoard>)> done;
    MoodboardBoard board;
    int page = 1;
};

void arenaPage(const std::shared_ptr<ArenaRun>& run) {
    Request request;
    request.url = run->settings.api + "/v3/channels/" + encodedSlug(run->link.board) +
                  "/contents?per=100&page=" + std::to_string(run->page);
    if (!QUrl(QString::fromStdString(request.url), QUrl::StrictMode).isValid()) {
        run->done(MoodboardError::notFound);
        return;
    }
    get(*run->network, request, run->context, [run](MoodboardResult<MoodboardBytes> reply) {
        if (const auto* error = std::get_if<MoodboardError>(&reply)) {
            run->done(*error);
            return;
        }
        const std::optional<nlohmann::json> page = parseObject(std::get<MoodboardBytes>(reply));
        if (!page) {
            run->done(MoodboardError::unreadable);
            return;
        }
        const auto data = page->find("data");
        bool empty = true;
        if (data != page->end() && data->is_array()) {
            empty = data->empty();
            for (const nlohmann::json& block : *data)
                if (std::optional<MoodboardRemoteItem> item = arenaItem(block, run->settings.site))
                    run->board.items.push_back(std::move(*item));
        }
        // More pages only when this one said so in so many words; a page without a usable "meta",
        // or an empty page announcing more, ends the listing without claiming it whole.
        std::optional<bool> more;
        if (const auto meta = page->find("meta"); meta != page->end() && meta->is_object())
            if (const auto has = meta->find("has_more_pages"); has != meta->end() && has->is_boolean())
                more = has->get<bool>();
        const bool tooMany = run->board.items.size() >= moodboardItemLimit;
        if (more == true && !empty && !tooMany) {
            ++run->page;
            arenaPage(run);
            return;
        }
        run->board.complete = more == false && run->board.items.size() <= moodboardItemLimit;
        if (run->board.items.size() > moodboardItemLimit)
            run->board.items.resize(moodboardItemLimit);
        run->done(std::move(run->board));
    });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The quoted value of attribute `name` in a tag: double quotes first, then single ones.
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
    const std::string lower = lowered(tag);
    for (const char quote : {'"', '\''}) {
        const std::string key = std::string(name) + "=" + quote;
        const std::size_t at = lower.find(key);
        if (at == std::string::npos)
            continue;
        const std::size_t start = at + key.size();
        const std::size_t end = tag.find(quote, start);
        if (end == std::string_view::npos)
            continue;
        return std::string(tag.substr(start, end - start));
    }
    return std::nullopt;
}

void tryCandidates(QNetworkAccessManager* network, std::shared_ptr<std::vector<std::string>> candidates,
                   std::size_t index, QPointer<QObject> context,
                   std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    if (!context)
        return;
    if (index >= candidates->size()) {
        done(MoodboardError::notFound);
        return;
    }
    get(*network, {(*candidates)[index], imageTimeout, std::nullopt, maxIconBytes}, context,
        [network, candidates, index, context, done](MoodboardResult<MoodboardBytes> reply) {
            if (const auto* data = std::get_if<MoodboardBytes>(&reply); data && !data->empty()) {
                done(std::move(*data));
                return;
            }
            tryCandidates(network, candidates, index + 1, context, done);
        });
}

} // namespace

std::vector<std::string> iconLinks(std::string_view html, const std::string& base) {
    const QUrl baseURL(QString::fromStdString(base));
    std::vector<std::pair<int, std::string>> ranked;
    // Lowered once: the page may be megabytes of tags, each looked at once.
    const std::string lower = lowered(html);
    for (std::size_t from = 0;;) {
        const std::size_t open = lower.find("<link", from);
        if (open == std::string::npos)
            break;
        const std::size_t close = html.find('>', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = html.substr(open, close - open);
        from = close;
        const std::optional<std::string> rel = attr(tag, "rel");
        const std::optional<std::string> href = attr(tag, "href");
        if (!rel || !href)
            continue;
        const std::string relLower = lowered(*rel);
        if (relLower.find("icon") == std::string::npos || relLower.find("mask") != std::string::npos)
            continue;
        if (lowered(*href).ends_with(".svg"))
            continue;
        if (const std::optional<std::string> type = attr(tag, "type");
            type && type->find("svg") != std::string::npos)
            continue;
        const QUrl resolved = baseURL.resolved(QUrl(QString::fromStdString(*href)));
        const std::string candidate = resolved.toString(QUrl::FullyEncoded).toStdString();
        if (!resolved.isValid() || !isWebAddress(candidate))
            continue;
        bool large = false;
        if (const std::optional<std::string> sizes = attr(tag, "sizes")) {
            const std::string first = sizes->substr(0, sizes->find('x'));
            const bool number =
                !first.empty() && first.size() < 10 && std::all_of(first.begin(), first.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c)) != 0;
                });
            large = number && std::stol(first) > 31;
        }
        const int rank = relLower.find("apple-touch-icon") != std::string::npos ? 0
                         : large || href->find("48x48") != std::string::npos    ? 1
                                                                                : 2;
        ranked.emplace_back(rank, candidate);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [rank, url] : ranked)
        out.push_back(std::move(url));
    return out;
}

void favicon(QNetworkAccessManager& network, const std::string& home, QObject* context,
             std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    QPointer<QObject> guard(context);
    QNetworkAccessManager* manager = &network;
    get(network, {home, pageTimeout, std::nullopt, maxPageBytes}, context,
        [manager, home, guard, done = std::move(done)](MoodboardResult<MoodboardBytes> page) {
            auto candidates = std::make_shared<std::vector<std::string>>();
            if (const auto* data = std::get_if<MoodboardBytes>(&page)) {
                const QString text =
                    QString::fromUtf8(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
                *candidates = iconLinks(text.toStdString(), home);
            }
            candidates->push_back(QUrl(QString::fromStdString(home))
                                      .resolved(QUrl(QStringLiteral("/favicon.ico")))
                                      .toString(QUrl::FullyEncoded)
                                      .toStdString());
            tryCandidates(manager, candidates, 0, guard, done);
        });
}

MoodboardError errorForStatus(int status) {
    switch (status) {
    case 401:
    case 403:
    case 404:
    case 410:
        return MoodboardError::notFound;
    case 429:
        return MoodboardError::rateLimited;
    default:
        return MoodboardError::unreadable;
    }
}

bool isWebAddress(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (parsed.scheme() == QStringLiteral("https") || parsed.scheme() == QStringLiteral("http"));
}

std::optional<nlohmann::json> parseObject(const MoodboardBytes& data) {
    std::optional<Json> parsed = parseJsonBounded(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), maxJSONDepth);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

void get(QNetworkAccessManager& network, const Request& request, QObject* context,
         std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || !isWebAddress(request.url)) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(MoodboardError::notFound); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(request.timeoutSeconds * 1000);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::UserVerifiedRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(maxRedirects);
    if (request.accept)
        networkRequest.setRawHeader("Accept", QByteArray::fromStdString(*request.accept));
    QNetworkReply* reply = network.get(networkRequest);
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = request.maxBytes;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (to.scheme() == QStringLiteral("https") || to.scheme() == QStringLiteral("http"))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, limit](qint64 received, qint64 total) {
                         if (received > limit || total > limit) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    const QMetaObject::Connection finished =
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, tooLarge, done = std::move(done)] {
            reply->deleteLater();
            if (*tooLarge) {
                done(MoodboardError::unreadable);
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
                done(errorForStatus(status.toInt()));
                return;
            }
            if (reply->error() != QNetworkReply::NoError) {
                done(transportError(reply->error()));
                return;
            }
            const QByteArray body = reply->readAll();
            done(MoodboardBytes(body.begin(), body.end()));
        });
    // A reply whose context goes first is cancelled with it, and never answers: the context's
    // destroyed signal comes from its base destructor, after the state `done` reads is gone, and an
    // abort finishes the reply at once, while the context's connections still stand.
    QObject::connect(context, &QObject::destroyed, reply, [reply, finished] {
        QObject::disconnect(finished);
        reply->abort();
        reply->deleteLater();
    });
}

std::optional<MoodboardRemoteItem> arenaItem(const nlohmann::json& block, const std::string& site) {
    if (!block.is_object())
        return std::nullopt;
    const auto id = block.find("id");
    const auto image = block.find("image");
    if (id == block.end() || image == block.end() || !image->is_object())
        return std::nullopt;
    std::optional<std::string> src;
    if (const auto large = image->find("large"); large != image->end() && large->is_object())
        if (const auto s = large->find("src"); s != large->end() && s->is_string())
            src = s->get<std::string>();
    if (!src)
        if (const auto s = image->find("src"); s != image->end() && s->is_string())
            src = s->get<std::string>();
    // Only web pictures: an address of this computer's files must never come from a remote board.
    if (!src || !isWebAddress(*src))
        return std::nullopt;
    MoodboardRemoteItem item;
    item.id = id->is_string() ? id->get<std::string>() : id->dump();
    if (const auto title = block.find("title"); title != block.end() && title->is_string())
        item.title = title->get<std::string>();
    item.link = site + "/block/" +
                QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(item.id))).toStdString();
    item.imageURL = *src;
    return item;
}

void arena(QNetworkAccessManager& network, const ArenaSettings& settings, const MoodboardLink& link,
           QObject* context, std::function<void(MoodboardResult<MoodboardBoard>)> done) {
    auto run = std::make_shared<ArenaRun>();
    run->network = &network;
    run->settings = settings;
    run->link = link;
    run->context = context;
    run->done = std::move(done);
    run->board.link = link;
    Request request;
    request.url = settings.api + "/v3/channels/" + encodedSlug(link.board);
    get(network, request, context, [run](MoodboardResult<MoodboardBytes> reply) {
        if (const auto* error = std::get_if<MoodboardError>(&reply)) {
            run->done(*error);
            return;
        }
        const std::optional<nlohmann::json> channel = parseObject(std::get<MoodboardBytes>(reply));
        if (!channel) {
            run->done(MoodboardError::unreadable);
            return;
        }
        const auto title = channel->find("title");
        run->board.title =
            title != channel->end() && title->is_string() ? title->get<std::string>() : run->link.board;
        arenaPage(run);
    });
}

} // namespace pelto::MoodboardWeb
