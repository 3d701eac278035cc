#pragma once

// A fake board source for the self-test: every board link gets a fixed, made-up board of a few items
// whose pictures are gradients drawn on the spot, so moodboards can be shown loading, loaded, filtered
// by colour and failing with no network, folder or photo library. Boards answer at once; pictures and
// icons after 0.5 s, as a slow web would. Picture addresses lie on a reserved domain that never
// resolves and are never requested: a picture is made from the seed, width and height at the end of
// its address.
//
//     syncer.setFetcher(std::make_shared<SelfTestBoards>(false));

#include "moodboards/MoodboardFetching.h"

#include <QImage>

#include <array>
#include <optional>

namespace pelto {

class SelfTestBoards final : public MoodboardFetching {
public:
    /// Where the fake pictures seem to live (secure scheme, reserved domain, trailing slash).
    static constexpr const char* imageBase = "https://selftest.invalid/";
    /// The wait before a picture or an icon arrives, in milliseconds.
    static constexpr int pictureDelay = 500;

    /// With `missingAlbum`, Photos albums are reported missing.
    explicit SelfTestBoards(bool missingAlbum) : missingAlbum_(missingAlbum) {}

    void board(const MoodboardLink& link, QObject* context,
               std::function<void(MoodboardResult<MoodboardBoard>)> done) override;
    void image(const std::string& imageURL, const MoodboardLink& board, QObject* context,
               std::function<void(MoodboardResult<MoodboardBytes>)> done) override;
    void favicon(MoodboardService service, QObject* context,
                 std::function<void(MoodboardResult<MoodboardBytes>)> done) override;

    /// The board `board` answers for `link`, made at once.
    [[nodiscard]] static MoodboardResult<MoodboardBoard> listing(const MoodboardLink& link,
                                                                 bool missingAlbum);
    /// Seed, width and height: the last three whole numbers among the last three path components of
    /// `imageURL`; none when fewer than three read as numbers.
    [[nodiscard]] static std::optional<std::array<int, 3>> pictureNumbers(const std::string& imageURL);
    /// The gradient of `seed` (hue seed / 12, from a light to a deep tone, corner to corner); a null
    /// image when the size cannot make a picture.
    [[nodiscard]] static QImage picture(int seed, int width, int height);
    /// `picture` encoded as PNG; empty when encoding gives nothing.
    [[nodiscard]] static MoodboardBytes png(const QImage& picture);

private:
    bool missingAlbum_ = false;
};

} // namespace pelto
