#include "moodboards/MoodboardWebFetcher.h"

#include "moodboards/MoodboardFolder.h"
#include "moodboards/MoodboardPhotos.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace pelto {

namespace {

// Runs `work` on the worker pool and hands its result to `done` on the main thread, unless `context`
// went away meanwhile. The context is only looked at on the main thread.
template <class T, class Work>
void offMain(QObject* context, Work work, std::function<void(MoodboardResult<T>)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<MoodboardResult<T>>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, done = std::move(done)] {
                if (guard)
                    done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

template <class T>
void answer(QObject* context, std::function<void(MoodboardResult<T>)> done, MoodboardError error) {
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done = std::move(done), error] {
            if (guard)
                done(error);
        },
        Qt::QueuedConnection);
}

} // namespace

MoodboardWebFetcher::MoodboardWebFetcher(Settings settings, QNetworkAccessManager* network)
    : settings_(std::move(settings)), own_(network ? nullptr : std::make_unique<QNetworkAccessManager>()),
      network_(network ? network : own_.get()) {}

MoodboardWebFetcher::~MoodboardWebFetcher() = default;

void MoodboardWebFetcher::board(const MoodboardLink& link, QObject* context,
                                std::function<void(MoodboardResult<MoodboardBoard>)> done) {
    if (link.shortLink) {
        // A short link is followed to the board it stands for, which the board then carries.
        QPointer<QObject> guard(context);
        MoodboardWeb::resolveShortLink(
            *network_, settings_.pinterest, *link.shortLink, context,
            [this, guard, done = std::move(done)](MoodboardResult<MoodboardLink> resolved) {
                if (!guard)
                    return;
                if (const auto* error = std::get_if<MoodboardError>(&resolved)) {
                    done(*error);
                    return;
                }
                board(std::get<MoodboardLink>(resolved), guard, done);
            });
        return;
    }
    switch (link.service) {
    case MoodboardService::folder:
        offMain<MoodboardBoard>(
            context, [link] { return MoodboardFolder::board(link); }, std::move(done));
        return;
    case MoodboardService::photos:
        offMain<MoodboardBoard>(
            context, [link, root = settings_.picturesFolder] { return MoodboardPhotos::board(link, root); },
            std::move(done));
        return;
    case MoodboardService::arena:
        MoodboardWeb::arena(*network_, settings_.arena, link, context, std::move(done));
        return;
    case MoodboardService::pinterest:
        if (link.board.empty()) {
            answer<MoodboardBoard>(context, std::move(done), MoodboardError::notABoard);
            return;
        }
        MoodboardWeb::pinterest(*network_, settings_.pinterest, link, context, std::move(done));
        return;
    }
    answer<MoodboardBoard>(context, std::move(done), MoodboardError::notFound);
}

void MoodboardWebFetcher::image(const std::string& imageURL, const MoodboardLink& board, QObject* context,
                                std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    // A local address is read only for an item of a local board, inside that board's folder.
    if (MoodboardFolder::pathOfFileURL(imageURL)) {
        offMain<MoodboardBytes>(
            context, [imageURL, board] { return MoodboardFolder::image(imageURL, board); }, std::move(done));
        return;
    }
    if (MoodboardPhotos::asset(imageURL)) {
        offMain<MoodboardBytes>(
            context,
            [imageURL, board, root = settings_.picturesFolder] {
                return MoodboardPhotos::image(imageURL, board, root);
            },
            std::move(done));
        return;
    }
    if (MoodboardWeb::isWebAddress(imageURL)) {
        MoodboardWeb::get(*network_,
                          {imageURL, MoodboardWeb::imageTimeout, std::string(MoodboardWeb::imageAccept),
                           MoodboardWeb::maxImageBytes},
                          context, std::move(done));
        return;
    }
    answer<MoodboardBytes>(context, std::move(done), MoodboardError::unreadable);
}

} // namespace pelto

namespace pelto {

void MoodboardWebFetcher::favicon(MoodboardService service, QObject* context,
                                  std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    switch (service) {
    case MoodboardService::arena:
        MoodboardWeb::favicon(*network_, settings_.arena.site + "/", context, std::move(done));
        return;
    case MoodboardService::pinterest:
        MoodboardWeb::favicon(*network_, settings_.pinterest.site + "/", context, std::move(done));
        return;
    case MoodboardService::folder:
    case MoodboardService::photos:
        break;
    }
    answer<MoodboardBytes>(context, std::move(done), MoodboardError::notFound);
}

} // namespace pelto
