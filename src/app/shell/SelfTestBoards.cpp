#include "app/shell/SelfTestBoards.h"

#include <QBuffer>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace pelto {

namespace {

constexpr std::array<std::array<int, 2>, 6> webSizes{
    {{300, 200}, {200, 300}, {400, 300}, {300, 300}, {500, 300}, {240, 320}}};
constexpr std::array<std::array<int, 2>, 5> albumSizes{
    {{300, 200}, {200, 300}, {300, 300}, {400, 300}, {240, 320}}};
/// Big enough for every size the boards hand out; a larger address draws nothing.
constexpr int largestSide = 4096;

std::string fakeAddress(int seed, int width, int height) {
    return std::string(SelfTestBoards::imageBase) + std::to_string(seed) + "/" + std::to_string(width) + "/" +
           std::to_string(height);
}

/// Runs `answer` later on the thread of `context`, unless `context` is gone by then.
void answerLater(QObject* context, int delay, std::function<void()> answer) {
    QTimer::singleShot(delay, context, std::move(answer));
}

} // namespace

MoodboardResult<MoodboardBoard> SelfTestBoards::listing(const MoodboardLink& link, bool missingAlbum) {
    MoodboardBoard board;
    board.link = link;
    board.complete = true;
    switch (link.service) {
    case MoodboardService::folder:
        board.title = "Holiday photos";
        for (int i = 0; i < 6; ++i) {
            const std::string name = "IMG_" + std::to_string(4810 + i);
            board.items.push_back({"f" + std::to_string(i), name,
                                   "file:///Users/selftest/Holiday%20photos/" + name + ".jpg",
                                   fakeAddress(i + 6, 300, 200)});
        }
        break;
    case MoodboardService::photos:
        if (missingAlbum)
            return MoodboardError::albumMissing;
        board.title = "Travel 2026";
        for (int i = 0; i < 5; ++i) {
            const auto [w, h] = albumSizes[static_cast<std::size_t>(i)];
            board.items.push_back(
                {"p" + std::to_string(i), "IMG_" + std::to_string(5120 + i), "", fakeAddress(i + 3, w, h)});
        }
        break;
    case MoodboardService::arena:
    case MoodboardService::pinterest:
        board.title = "Interior references";
        for (int i = 0; i < 12; ++i) {
            const auto [w, h] = webSizes[static_cast<std::size_t>(i % 6)];
            board.items.push_back({std::to_string(i), "Reference " + std::to_string(i + 1),
                                   "https://www.are.na/block/" + std::to_string(i), fakeAddress(i, w, h)});
        }
        break;
    }
    return board;
}

std::optional<std::array<int, 3>> SelfTestBoards::pictureNumbers(const std::string& imageURL) {
    const QStringList parts = QUrl(QString::fromStdString(imageURL)).path().split(u'/', Qt::SkipEmptyParts);
    std::vector<int> numbers;
    for (qsizetype i = std::max<qsizetype>(0, parts.size() - 3); i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.startsWith(u'+'))
            part.remove(0, 1);
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (ok && !part.isEmpty() && (part[0].isDigit() || part[0] == u'-'))
            numbers.push_back(value);
    }
    if (numbers.size() < 3)
        return std::nullopt;
    return std::array<int, 3>{numbers[0], numbers[1], numbers[2]};
}

QImage SelfTestBoards::picture(int seed, int width, int height) {
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Seeds past 11 go round the wheel again.
    const double hue = std::fmod(std::fmod(seed / 12.0, 1.0) + 1.0, 1.0);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsvF(static_cast<float>(hue), 0.35f, 0.9f));
    gradient.setColorAt(1, QColor::fromHsvF(static_cast<float>(hue), 0.6f, 0.55f));
    gradient.setSpread(QGradient::PadSpread);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    return image;
}

MoodboardBytes SelfTestBoards::png(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        return {};
    return MoodboardBytes(bytes.begin(), bytes.end());
}

void SelfTestBoards::board(const MoodboardLink& link, QObject* context,
                           std::function<void(MoodboardResult<MoodboardBoard>)> done) {
    answerLater(context, 0,
                [result = listing(link, missingAlbum_), done = std::move(done)] { done(result); });
}

void SelfTestBoards::image(const std::string& imageURL, const MoodboardLink&, QObject* context,
                           std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    answerLater(context, pictureDelay, [imageURL, done = std::move(done)] {
        const std::optional<std::array<int, 3>> numbers = pictureNumbers(imageURL);
        if (!numbers) {
            done(MoodboardError::notFound);
            return;
        }
        const QImage drawn = picture((*numbers)[0], (*numbers)[1], (*numbers)[2]);
        if (drawn.isNull()) {
            done(MoodboardError::unreadable);
            return;
        }
        done(png(drawn));
    });
}

void SelfTestBoards::favicon(MoodboardService, QObject* context,
                             std::function<void(MoodboardResult<MoodboardBytes>)> done) {
    answerLater(context, pictureDelay, [done = std::move(done)] { done(png(picture(0, 64, 64))); });
}

} // namespace pelto
