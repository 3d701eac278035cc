#pragma once

// The fetcher of the running application: are.na and Pinterest links go to their readers, folder links and
// file addresses go to the folder source, picture-folder links and "pelto-photos:" addresses to the picture
// folders, and other picture addresses are fetched when they are http(s). Local work runs on the worker pool;
// every answer comes back on the main thread.

#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardWeb.h"
#include "moodboards/PinterestFeed.h"

#include <memory>
#include <string>

class QNetworkAccessManager;

namespace pelto {

class MoodboardWebFetcher final : public MoodboardFetching {
public:
    struct Settings {
        /// The folder whose sub-folders are the picture albums.
        std::string picturesFolder;
        MoodboardWeb::ArenaSettings arena;
        PinterestSettings pinterest;
    };

    /// Requests go through `network` (shared, not owned), or through a manager of its own when none.
    explicit MoodboardWebFetcher(Settings settings, QNetworkAccessManager* network = nullptr);
    ~MoodboardWebFetcher() override;

    void board(const MoodboardLink& link, QObject* context,
               std::function<void(MoodboardResult<MoodboardBoard>)> done) override;
    void image(const std::string& imageURL, const MoodboardLink& board, QObject* context,
               std::function<void(MoodboardResult<MoodboardBytes>)> done) override;
    void favicon(MoodboardService service, QObject* context,
                 std::function<void(MoodboardResult<MoodboardBytes>)> done) override;

    [[nodiscard]] const Settings& settings() const { return settings_; }

private:
    Settings settings_;
    std::unique_ptr<QNetworkAccessManager> own_;
    QNetworkAccessManager* network_;
};

} // namespace pelto
